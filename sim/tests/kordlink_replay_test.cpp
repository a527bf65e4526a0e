// kordlink against talvix-sim, then against talvix-sim replaying that run's
// wire log, and again replaying kordlink's own trace (KORDLINK_TRACE): each
// replay gives the recorded session again, byte for byte. A replay met by
// another command reports the first host byte that differs, once. A line
// dropped mid-read is dropped again by the replay of kordlink's trace, and a
// trace that several runs appended to replays the run asked for.
#include "linux_face.hpp"
#include "simulator.hpp"
#include "temp_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <thread>

#include "wire_log.hpp"

namespace kord::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

RecordedSession session(const std::string& name)
{
    for (RecordedSession& s : sessionsIn(GOLDEN_DIR))
        if (s.name == name)
            return s;
    throw std::runtime_error("no recorded session " + name);
}

void expectAsRecorded(const RecordedSession& s, const Outcome& o, const char* run)
{
    for (const std::string& difference : differences(s, o))
        ADD_FAILURE() << run << ": " << difference;
}

class Replay : public ::testing::TestWithParam<const char*> {};

TEST_P(Replay, GivesTheSessionAgain)
{
    const RecordedSession s = session(GetParam());
    LinuxFace face;
    testkit::TempDir recorded, replayed, traced;
    const std::string trace = recorded.file("trace.log");
    const Outcome live =
        runSession(s, face, recorded.path(), RunChanges{{}, {}, {"KORDLINK_TRACE=" + trace}});
    expectAsRecorded(s, live, "recorded");
    EXPECT_EQ(testkit::transcriptOf(trace), live.transcript) << "kordlink's trace and the clock's log differ";

    expectAsRecorded(s, runSession(s, face, replayed.path(), RunChanges{{}, recorded.file("sim.log"), {}}),
                     "replayed");
    expectAsRecorded(s, runSession(s, face, traced.path(), RunChanges{{}, trace, {}}),
                     "replayed from the trace");
}

INSTANTIATE_TEST_SUITE_P(Sessions, Replay, ::testing::Values("gs-ready", "gr", "gv", "sr", "rr"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(Replay, AnotherCommandIsReportedAtItsFirstByte)
{
    LinuxFace face;
    testkit::TempDir gv, gr;
    runSession(session("gv"), face, gv.path());
    // GR played the GV recording: the command code is the eighth host byte.
    testkit::Simulator sim("talvix-sim", gr.path().string(), "", {"--replay", gv.file("sim.log")});
    testkit::Console console;
    testkit::Process kordlink(testkit::Launch{{testkit::binary("kordlink"), "1", "GR", "out.txt"},
                                              {"KORDLINK_COM1=" + sim.link()},
                                              &console,
                                              {},
                                              {},
                                              {},
                                              gr.path().string()});
    std::vector<std::string> reports;
    // Escape until kordlink ends: a record stream drops the first, and the
    // end of the run shows that one was taken. Each a lone key: two 0x1B
    // closer than a terminal's sequence gap read as one other key.
    auto lastEscape = std::chrono::steady_clock::now() - 1s;
    const testkit::Exit exit = kordlink.wait(30s, [&] {
        const auto notes = sim.notes();
        reports.clear();
        std::copy_if(notes.begin(), notes.end(), std::back_inserter(reports),
                     [](const std::string& n) { return n.find("replay differs") != std::string::npos; });
        if (!reports.empty() && std::chrono::steady_clock::now() - lastEscape > 200ms) {
            console.type("\x1b");
            lastEscape = std::chrono::steady_clock::now();
        }
    });
    EXPECT_FALSE(exit.timedOut) << "kordlink did not end";
    ASSERT_EQ(reports.size(), 1u) << "the first difference only";
    EXPECT_TRUE(reports[0].starts_with("replay differs at host byte 8 (recording line ")) << reports[0];
    EXPECT_TRUE(reports[0].ends_with("): expected 76, got 72")) << reports[0];
}

// kordlink in folder against a simulator there (a scenario, or a replay with
// its options), the trace appended to when one is named.
struct KordlinkRun {
    testkit::Finished finished;
    std::string file;
    std::vector<std::string> simNotes;
};

KordlinkRun runAgainst(const testkit::TempDir& folder, const std::string& scenario,
                       const std::vector<std::string>& simOptions, const std::vector<std::string>& words,
                       const std::string& trace = {}, const std::string& timeout = "2")
{
    KordlinkRun run;
    {
        testkit::Simulator sim("talvix-sim", folder.path().string(), scenario, simOptions);
        std::vector<std::string> argv{testkit::binary("kordlink")};
        argv.insert(argv.end(), words.begin(), words.end());
        std::vector<std::string> environment{"KORDLINK_COM1=" + sim.link(), "KORDLINK_TIMEOUT=" + timeout};
        if (!trace.empty())
            environment.push_back("KORDLINK_TRACE=" + trace);
        run.finished = testkit::runToEnd(
            testkit::Launch{argv, environment, nullptr, {}, {}, {}, folder.path().string()}, 30s);
        run.simNotes = sim.notes();
    }
    run.file = testkit::readFile(folder.file("out.txt"));
    fs::remove(folder.file("out.txt"));
    return run;
}

// The clock drops the line halfway through GR's rings: live, kordlink says
// the line went ("hung up"); its trace replayed must make it say the same,
// with the same exit code and the same "Error" file.
TEST(Replay, ALineDroppedMidReadIsDroppedAgain)
{
    testkit::TempDir dir;
    const std::string scenario = dir.file("drop.scn");
    testkit::writeFile(scenario, "frame\nrings 5\nbyte-delay-ms 5\nhangup-after 40\n");
    const std::string trace = dir.file("trace.log");
    // The replay keeps the pauses between the clock's bytes as the trace saw
    // them: on a busy machine a pause kordlink saw late, played again late,
    // must still fall inside the time kordlink waits for the clock.
    const std::string timeout = "5";
    const KordlinkRun live = runAgainst(dir, scenario, {}, {"1", "GR", "out.txt"}, trace, timeout);
    ASSERT_FALSE(live.finished.exit.timedOut);
    EXPECT_EQ(live.finished.exit.code, 6 /* "Error" written */);
    EXPECT_NE(live.finished.error.find("lost the line to COM1 (" + dir.file("com1") + "): hung up"),
              std::string::npos)
        << live.finished.error;
    EXPECT_EQ(live.file, "Error");

    // A replay whose simulator was woken so late that the line went down
    // after kordlink's 2 s hint instead of before it says nothing of the
    // replay: it is played again.
    KordlinkRun replayed;
    for (int attempt = 1;; ++attempt) {
        replayed = runAgainst(dir, "", {"--replay", trace}, {"1", "GR", "out.txt"}, {}, timeout);
        const std::int64_t late = testkit::latestWriteMs(replayed.simNotes);
        if (replayed.finished.error == live.finished.error || late < 1000 || attempt == 3)
            break;
        std::cout << "AGAIN: the replay's clock went " << late << " ms late\n";
    }
    ASSERT_FALSE(replayed.finished.exit.timedOut);
    EXPECT_EQ(replayed.finished.exit.code, live.finished.exit.code);
    EXPECT_EQ(replayed.finished.error, live.finished.error)
        << "the replay's notes:\n"
        << [&] {
               std::string notes;
               for (const std::string& note : replayed.simNotes)
                   notes += "  " + note + "\n";
               return notes;
           }();
    EXPECT_EQ(replayed.file, live.file);
    EXPECT_NE(std::find(replayed.simNotes.begin(), replayed.simNotes.end(), "hangup"),
              replayed.simNotes.end());
}

// A club's trace: GS, then GR, appended. Each run starts with its header;
// the second replays with --run 2, and without a choice the simulator says
// which run it plays.
TEST(Replay, ARunOfAClubsTraceReplaysAlone)
{
    testkit::TempDir dir;
    const std::string trace = dir.file("club.log");
    const KordlinkRun gs = runAgainst(dir, "", {}, {"1", "GS", "out.txt"}, trace);
    const KordlinkRun gr = runAgainst(dir, "", {}, {"1", "GR", "out.txt"}, trace);
    ASSERT_EQ(gs.finished.exit.code, 0);
    ASSERT_EQ(gr.finished.exit.code, 0);

    const std::vector<wire::Run> runs = wire::runs(wire::parse(testkit::readFile(trace)).entries);
    ASSERT_EQ(runs.size(), 2u);
    const std::vector<wire::Entry> entries = wire::parse(testkit::readFile(trace)).entries;
    for (const wire::Run& run : runs) {
        // The header first: date and time with the offset, who, where, the words.
        EXPECT_TRUE(entries[run.first].note.starts_with("run ")) << entries[run.first].note;
        EXPECT_EQ(run.started.size(), 25u) << run.started;
        EXPECT_TRUE(run.program.starts_with("kordlink " CLOCKS_VERSION " on Linux ")) << run.program;
        EXPECT_EQ(run.ending, "exit 0");
    }
    EXPECT_EQ(runs[0].command, testkit::binary("kordlink") + " 1 GS out.txt");
    EXPECT_EQ(runs[1].command, testkit::binary("kordlink") + " 1 GR out.txt");

    const KordlinkRun second = runAgainst(dir, "", {"--replay", trace, "--run", "2"}, {"1", "GR", "out.txt"});
    EXPECT_EQ(second.finished.exit.code, 0);
    EXPECT_EQ(second.file, gr.file);

    const KordlinkRun unasked = runAgainst(dir, "", {"--replay", trace}, {"1", "GS", "out.txt"});
    EXPECT_EQ(unasked.finished.exit.code, 0);
    EXPECT_EQ(unasked.file, gs.file);
    EXPECT_NE(std::find(unasked.simNotes.begin(), unasked.simNotes.end(),
                        trace +
                            " holds 2 runs; replaying run 1 (--run N plays run N, --run all each in turn; "
                            "wire-log runs lists them)"),
              unasked.simNotes.end());
}

} // namespace
} // namespace kord::test

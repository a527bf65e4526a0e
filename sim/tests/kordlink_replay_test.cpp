// kordlink against talvix-sim, then against talvix-sim replaying that run's
// wire log, and again replaying kordlink's own trace (KORDLINK_TRACE): each
// replay gives the recorded session again, byte for byte. A replay met by
// another command reports the first host byte that differs, once.
#include "linux_face.hpp"
#include "simulator.hpp"
#include "temp_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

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
    bool pressed = false;
    const testkit::Exit exit = kordlink.wait(30s, [&] {
        const auto notes = sim.notes();
        reports.clear();
        std::copy_if(notes.begin(), notes.end(), std::back_inserter(reports),
                     [](const std::string& n) { return n.find("replay differs") != std::string::npos; });
        if (!reports.empty() && !pressed) {
            console.type("\x1b");
            std::this_thread::sleep_for(600ms);
            console.type("\x1b"); // a record stream drops the first
            pressed = true;
        }
    });
    EXPECT_FALSE(exit.timedOut) << "kordlink did not end";
    ASSERT_EQ(reports.size(), 1u) << "the first difference only";
    EXPECT_TRUE(reports[0].starts_with("replay differs at host byte 8 (recording line ")) << reports[0];
    EXPECT_TRUE(reports[0].ends_with("): expected 76, got 72")) << reports[0];
}

} // namespace
} // namespace kord::test

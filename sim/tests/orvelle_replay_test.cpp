// A race read through orvelle's window against fenmar-sim, then against
// fenmar-sim replaying the first run's wire log, and again replaying
// orvelle's own trace (ORVELLE_TRACE): each replayed read leaves the same
// FEN4X.TXT, ends with the same status and puts the same bytes on the wire.
// A recording that expects other bytes than orvelle sends reports the first
// that differs. The window is driven as a person does, by drive-window.
#include "simulator.hpp"
#include "temp_files.hpp"
#include "wire_log.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Read {
    int status = -1;
    fs::path folder;
    std::string fen4x() const { return testkit::readFile(folder / "drive_c/RACE1/FEN4X.TXT"); }
    std::string transcript() const { return testkit::transcriptOf((folder / "sim.log").string()); }
    // The simulator's reports of a host byte the recording did not hold.
    std::vector<std::string> replayDifferences() const
    {
        std::vector<std::string> found;
        for (const std::string& note : testkit::notesOf((folder / "sim.log").string()))
            if (note.find("replay differs") != std::string::npos)
                found.push_back(note);
        return found;
    }
};

// One race read with "Ler Prova" pressed, in work/name; `options` go to the
// driver (a scenario, or a replay).
Read drive(const testkit::TempDir& work, const std::string& name, std::vector<std::string> options,
           std::vector<std::string> environment = {})
{
    Read read{-1, work.path() / name};
    std::vector<std::string> argv{testkit::binary("drive-window"),
                                  "--work",
                                  read.folder.string(),
                                  "--arg",
                                  "P1100RACE1",
                                  "--press",
                                  "read",
                                  "--timeout",
                                  "40"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(testkit::binary(""));
    testkit::Process driver(testkit::Launch{argv, std::move(environment), nullptr, {}, {}, {}, {}});
    const testkit::Exit exit = driver.wait(120s);
    EXPECT_FALSE(exit.timedOut) << name << ": the driver did not end";
    EXPECT_NE(exit.code, 125) << name << ": the driver could not do its part";
    read.status = exit.code;
    return read;
}

void expectSameRead(const Read& recorded, const Read& replayed, const char* label)
{
    EXPECT_EQ(replayed.status, recorded.status) << label;
    EXPECT_FALSE(recorded.fen4x().empty()) << label << ": the recorded read left no FEN4X.TXT";
    EXPECT_EQ(replayed.fen4x(), recorded.fen4x()) << label;
    EXPECT_EQ(replayed.transcript(), recorded.transcript()) << label << ": the bytes on the wire differ";
    EXPECT_EQ(replayed.replayDifferences(), std::vector<std::string>{}) << label;
}

TEST(OrvelleReplay, ReadsTheSameRaceFromTheLogAndFromTheTrace)
{
    testkit::TempDir work("orvelle-replay");
    // The race of the other read tests, its second record sent in two
    // pieces 45 ms apart: still one record, whose pause a replay keeps. (A
    // pause long enough to cut a record puts the clock out of step with
    // orvelle, and no two runs of that are alike.)
    std::string scenario = "split-pause 45\n" + testkit::readFile(RACE_DIR "/scenario");
    const std::string whole = "record \"0002\" 00 0D \"X\" D8";
    ASSERT_NE(scenario.find(whole), std::string::npos);
    scenario.replace(scenario.find(whole), whole.size(), "record \"0002\" 00 0D \"X\" | D8");
    testkit::writeFile(work.path() / "scenario", scenario);
    const std::string trace = work.file("trace.log");
    const Read recorded =
        drive(work, "recorded", {"--scenario", work.file("scenario")}, {"ORVELLE_TRACE=" + trace});
    EXPECT_EQ(recorded.status, 0);
    EXPECT_EQ(testkit::transcriptOf(trace), recorded.transcript())
        << "orvelle's trace and the clock's log differ";
    expectSameRead(recorded, drive(work, "replayed", {"--replay", (recorded.folder / "sim.log").string()}),
                   "replayed");
    expectSameRead(recorded, drive(work, "traced", {"--replay", trace}), "replayed from the trace");

    // A second read into the same folder keeps the first FEN4X.TXT aside and
    // appends to the trace: each run starts with its header, and what the
    // program notes before its line (Qt's remarks, the file kept aside)
    // comes after it.
    const Read again =
        drive(work, "recorded", {"--scenario", work.file("scenario")}, {"ORVELLE_TRACE=" + trace});
    EXPECT_EQ(again.status, 0);
    const std::vector<wire::Entry> traced = wire::parse(testkit::readFile(trace)).entries;
    const std::vector<wire::Run> runs = wire::runs(traced);
    ASSERT_EQ(runs.size(), 2u);
    for (const wire::Run& run : runs) {
        ASSERT_GE(run.end - run.first, 4u);
        EXPECT_TRUE(traced[run.first].note.starts_with("run ")) << traced[run.first].note;
        EXPECT_TRUE(run.program.starts_with("orvelle " CLOCKS_VERSION " on Linux ")) << run.program;
        EXPECT_EQ(run.command, testkit::binary("orvelle") + " P1100RACE1");
        EXPECT_EQ(run.ending, "exit 0");
    }
    const auto kept =
        std::find_if(traced.begin() + static_cast<std::ptrdiff_t>(runs[1].first), traced.end(),
                     [](const wire::Entry& e) { return e.note.find("are kept in") != std::string::npos; });
    EXPECT_NE(kept, traced.end()) << "the second read kept the first one's file aside";

    // The recording's first ACK turned into a NAK: orvelle's ACK, the 13th
    // host byte after two commands, is not what the recording holds.
    std::vector<wire::Entry> entries = wire::parse(testkit::readFile(recorded.folder / "sim.log")).entries;
    const auto ack = std::find_if(entries.begin(), entries.end(), [](const wire::Entry& e) {
        return e.tag == wire::Tag::Host && e.bytes == wire::Bytes{0x06};
    });
    ASSERT_NE(ack, entries.end()) << "the recording holds no ACK";
    ack->bytes = {0x15};
    const std::string line = std::to_string(ack - entries.begin() + 1);
    {
        wire::Writer altered;
        ASSERT_TRUE(altered.open(work.file("altered.log")));
        for (const wire::Entry& e : entries)
            altered.put(e);
    }
    const Read other = drive(work, "other", {"--replay", work.file("altered.log")});
    const std::string report =
        "replay differs at host byte 13 (recording line " + line + "): expected 15, got 06";
    EXPECT_EQ(other.replayDifferences(), std::vector<std::string>{report}) << "the first difference, once";
    EXPECT_NE(testkit::readFile(other.folder / "sim.err").find("fenmar-sim: " + report + "\n"),
              std::string::npos)
        << testkit::readFile(other.folder / "sim.err");
}

} // namespace

// KORDLINK_TRACE on the in-memory line: what the trace holds, and that the
// line sees the same run with the trace on or off.
#include "clock_reply.hpp"
#include "command_run.hpp"
#include "exit_codes.hpp"
#include "wire_trace.hpp"

namespace kord::test {
namespace {

// One entry a line: "H 41", "C 4F", "# escape"; times left out.
std::vector<std::string> traceLines(const std::string& path)
{
    // The test expects badLine 0, so any trace line the parser rejects fails the test here before
    // the entries are compared.
    const wire::Parsed parsed = wire::parse(readFile(path));
    EXPECT_EQ(parsed.badLine, 0);
    std::vector<std::string> lines;
    // Each entry becomes its tag character, a blank, then the note text for a Note entry or the
    // bytes in hex otherwise; a host entry holding byte 0x41 gives "H 41".
    for (const wire::Entry& e : parsed.entries)
        lines.push_back(std::string(1, static_cast<char>(e.tag)) + " " +
                        (e.tag == wire::Tag::Note ? e.note : wire::hex(e.bytes)));
    return lines;
}

// A run's header as main would make it, with a date of the test's own.
const wire::RunHeader kHeader{
    "2026-12-13 09:15:02 +0000", "kordlink 1.0", "Linux 6.1.0", {"kordlink", "1", "GF"}};

// The fixture keeps the trace file in the test's own folder, so every run of one test writes to
// the same file.
struct Traced : CommandRun {
    std::string tracePath = dir.file("trace.log");

    int runTraced(FakeLine& line, const std::string& command, const std::string& trace)
    {
        // WireTrace wraps the given line and is handed to runKordlink as the line itself; finish
        // takes the run's exit code only after the run has returned.
        WireTrace traced(line, trace, kHeader);
        const int code = runKordlink(traced, {"1", command, out});
        traced.finish(code);
        return code;
    }
};

TEST_F(Traced, EveryEventOfARunInTheSimulatorsFormat)
{
    // The script drives one exchange through a reply, a silence, a second reply and a lost byte,
    // so the trace must show bytes, time-outs and the escape in the order they happened.
    fake.clockSends({'O'});
    fake.clockSilentFor(200);
    fake.clockSends({'O'});
    fake.clockLosesAByte();
    EXPECT_EQ(runTraced(fake, "GF", tracePath), kExchangeFailed);
    const std::vector<std::string> expected = {
        "# run 2026-12-13 09:15:02 +0000",
        "# program kordlink 1.0 on Linux 6.1.0",
        "# command kordlink 1 GF",
        "# line /dev/fake1 9600 8N2 raw, kordlink",
        "# open /dev/fake1 9600 8N2 raw",
        "# close /dev/fake1", // the command opens the line afresh
        "# open /dev/fake1 9600 8N2 raw",
        "H 41",
        "H 44",
        "H 47",
        "H 53",
        "C 4F",
        "H 41",
        "H 44",
        "H 47",
        "H 6C",
        "H 38",
        "# read time-out",
        "C 4F",
        "# read time-out",
        "# escape",
        "# close /dev/fake1",
        "# exit 6",
    };
    // The whole list is compared in order: the header's four notes come before the first open, and
    // the exit note comes last.
    EXPECT_EQ(traceLines(tracePath), expected);
    EXPECT_EQ(fake.errors, "kordlink: Escape pressed while waiting for the clock on COM1 (/dev/fake1)\n");
}

TEST_F(Traced, TheLineSeesTheSameRunWithOrWithoutTheTrace)
{
    auto script = [](FakeLine& line) {
        line.clockSends(ClockReply()
                            .data({0,   1,   'A', 'B', 'C', 'D', '0', '1', '2', '3', '4',
                                   '5', '6', '7', '8', '9', 'm', 1,   2,   3,   4,   5})
                            .bytes());
    };
    // Both lines get the same script, so any difference between their recorded events comes from
    // the trace alone.
    FakeLine plain, traced;
    script(plain);
    script(traced);
    EXPECT_EQ(runKordlink(plain, {"1", "GR", out}), kOk);
    const std::string first = output();
    EXPECT_EQ(runTraced(traced, "GR", tracePath), kOk);
    EXPECT_EQ(output(), first);
    // Kind, time and value are checked at each index, and the index is printed with a failure.
    ASSERT_EQ(plain.events.size(), traced.events.size() - 1); // the trace's own close at the end
    for (std::size_t i = 0; i < plain.events.size(); ++i) {
        EXPECT_EQ(plain.events[i].kind, traced.events[i].kind) << i;
        EXPECT_EQ(plain.events[i].at, traced.events[i].at) << i;
        EXPECT_EQ(plain.events[i].value, traced.events[i].value) << i;
    }
}

// A run that ends before it opens a line still says who ran it and how it ended.
TEST_F(Traced, ARunWithoutALineHasItsHeaderAndItsEnd)
{
    // The header's command is the fixed kHeader's, not the "G" the run was given, so the expected
    // trace shows "kordlink 1 GF".
    EXPECT_EQ(runTraced(fake, "G", tracePath), kUsage);
    EXPECT_EQ(traceLines(tracePath), (std::vector<std::string>{"# run 2026-12-13 09:15:02 +0000",
                                                               "# program kordlink 1.0 on Linux 6.1.0",
                                                               "# command kordlink 1 GF", "# exit 1"}));
}

TEST_F(Traced, ATraceThatCannotBeWrittenIsSaidOnceAndTheRunGoesOn)
{
    fake.clockSends({'O'});
    // The folder does not exist, so opening the trace fails.
    const std::string nowhere = dir.file("no/such/trace.log");
    EXPECT_EQ(runTraced(fake, "GS", nowhere), kOk);
    EXPECT_EQ(output(), "OK");
    EXPECT_EQ(fake.errors, "kordlink: cannot open the trace " + nowhere +
                               ": No such file or directory; the run goes on untraced\n");
    // The clock still got the command bytes: the failed trace did not stop the run.
    EXPECT_EQ(text(fake.written), "ADGS");
}

TEST_F(Traced, RunsAppendToTheTraceEachFromItsHeader)
{
    fake.clockSends({'O'});
    EXPECT_EQ(runTraced(fake, "GS", tracePath), kOk);
    // The second run cannot open its port, so its trace shows a failed open between its header and
    // its exit note.
    FakeLine second;
    second.portExists = false;
    second.userHoldsEscapeWhenSpent = true;
    EXPECT_EQ(runTraced(second, "GS", tracePath), kExchangeFailed);
    const std::vector<std::string> lines = traceLines(tracePath);
    ASSERT_FALSE(lines.empty());
    // Each run writes its own line note, so the appended file holds two.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "# line /dev/fake1 9600 8N2 raw, kordlink"), 2);
    // wire::runs splits the parsed entries at each header, which makes the second run's start and
    // ending readable on their own.
    const std::vector<wire::Run> runs = wire::runs(wire::parse(readFile(tracePath)).entries);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].started, "2026-12-13 09:15:02 +0000");
    EXPECT_EQ(runs[1].ending, "exit 6");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "# open /dev/fake1 failed: No such file or directory"),
              lines.end());
    EXPECT_EQ(lines.back(), "# exit 6");
}

} // namespace
} // namespace kord::test

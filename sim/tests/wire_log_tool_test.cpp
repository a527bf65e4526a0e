// wire-log, the scripts' one way into a wire log: each question asked of one
// small log, and what it does with a log it cannot read.
#include "process.hpp"
#include "temp_files.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Runs the wire-log program with the given words before them and waits up to 10 s. runToEnd fills
// in temporary files for its output and error.
testkit::Finished ask(std::vector<std::string> words)
{
    words.insert(words.begin(), testkit::binary("wire-log"));
    // No console, so standard input comes from the null device.
    return testkit::runToEnd(testkit::Launch{words, {}, nullptr, {}, {}, {}, {}}, 10s);
}

TEST(WireLogTool, AnswersEachQuestionFromOneLog)
{
    testkit::TempDir dir;
    const std::string log = dir.file("sim.log");
    // Each line is the time in microseconds, a tag (H, C, or # for a note), then hex bytes or the
    // note text. The last line has no newline, and every answer below leaves it out: C counts 1
    // byte, not 3.
    testkit::writeFile(log, "0 # line /dev/pts/3 scenario race\n"
                            "100 H 47 53\n"
                            "150 H 0D\n"
                            "400 C 4F\n"
                            "900 # replay differs at byte 3\n"
                            "1000 H 06 06\n"
                            "1200 C 4F 4B"); // still being written: left out
    struct Case {
        std::vector<std::string> words;
        std::string output;
    };
    const Case cases[] = {
        {{"transcript", log}, "H 47 53 0D\nC 4F\nH 06 06\n"},
        {{"transcript", "--per-line", "2", log}, "H 47 53\nH 0D\nC 4F\nH 06 06\n"},
        {{"bytes", "H", log}, "5\n"},
        {{"bytes", "C", log}, "1\n"},
        {{"count", "H", "06", log}, "2\n"},
        {{"count", "H", "53", "0D", log}, "1\n"},
        {{"writes", "H", log}, "47 53\n0D\n06 06\n"},
        {{"gaps", "H", log}, "0\n50\n"},
        {{"notes", log}, "line /dev/pts/3 scenario race\nreplay differs at byte 3\n"},
    };
    for (const Case& c : cases) {
        // Names the question asked, so a failing case can be told apart.
        SCOPED_TRACE(c.words.front());
        const testkit::Finished a = ask(c.words);
        EXPECT_EQ(a.exit.code, 0);
        EXPECT_EQ(a.output, c.output);
    }
}

// A club's trace over three runs: a simulator-style run without a header, a
// run that lost its line, one cut short (killed, or still going).
TEST(WireLogTool, ListsTheRunsOfATrace)
{
    testkit::TempDir dir;
    const std::string log = dir.file("trace.log");
    // The time restarts at 0 where a run's header begins. The first run has no header lines, so
    // its date, program and command come out as "-".
    testkit::writeFile(log, "0 # line /dev/pts/3 built-in clock\n"
                            "10 H 41 44\n"
                            "20 C 4F\n"
                            "30 # exit stop signal\n"
                            "0 # run 2026-12-13 09:15:02 +0000\n"
                            "0 # program kordlink 1.0 on Linux 6.1.0\n"
                            "0 # command kordlink 1 GR \"race day.txt\"\n"
                            "5 # line /dev/ttyUSB0 9600 8N2 raw, kordlink\n"
                            "9 H 41 44 47 53\n"
                            "12 C 4F 4F 00\n"
                            "15 # read failed: hung up\n"
                            "20 # exit 6\n"
                            "0 # run 2026-12-13 09:20:44 +0000\n"
                            "0 # program orvelle 1.0 on Windows 10.0.19045\n"
                            "0 # command orvelle P1100RACE1\n"
                            "3 # qt: a remark\n"
                            "8 # line COM1 9600,n,8,1 handshaking 0, orvelle\n"
                            "9 H 02 81 57 D8 80 03\n");
    const testkit::Finished a = ask({"runs", log});
    EXPECT_EQ(a.exit.code, 0);
    // Columns: run number, date, program, command, host and clock byte counts, then the exit note,
    // or "no end" when a run has none. Run 2 counts H 41 44 47 53 as 4 and C 4F 4F 00 as 3.
    EXPECT_EQ(a.output, "1\t-\t-\t-\tH 2 C 1\texit stop signal\n"
                        "2\t2026-12-13 09:15:02 +0000\tkordlink 1.0 on Linux 6.1.0\t"
                        "kordlink 1 GR \"race day.txt\"\tH 4 C 3\texit 6\n"
                        "3\t2026-12-13 09:20:44 +0000\torvelle 1.0 on Windows 10.0.19045\t"
                        "orvelle P1100RACE1\tH 6 C 0\tno end\n");
    // Notes such as "read failed" or "qt: a remark" are listed data, not complaints.
    EXPECT_EQ(a.error, "");
}

// Exit code 1 means a log that cannot be read, whether a bad line or a missing file. Exit code 2
// means a wrong command line: no log named, or a byte not written as two hex digits.
TEST(WireLogTool, RefusesWhatItCannotRead)
{
    testkit::TempDir dir;
    const std::string log = dir.file("sim.log");
    testkit::writeFile(log, "100 H 47\nnot a line\n200 C 4F\n");
    const testkit::Finished bad = ask({"notes", log});
    EXPECT_EQ(bad.exit.code, 1);
    // The message names the file and the one-based line that failed.
    EXPECT_EQ(bad.error, "wire-log: " + log + " line 2 is not a wire log line\n");
    EXPECT_EQ(ask({"notes", dir.file("missing.log")}).exit.code, 1);
    EXPECT_EQ(ask({"notes"}).exit.code, 2);
    EXPECT_EQ(ask({"count", "H", "6", log}).exit.code, 2);
}

} // namespace

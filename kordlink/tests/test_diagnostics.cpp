// What kordlink says on standard error when something fails: one line for
// each failure, naming the port and the reason, and nothing on success.
#include "clock_reply.hpp"
#include "command_run.hpp"
#include "diagnostics.hpp"
#include "exit_codes.hpp"
#include "hex_text.hpp"

#include <functional>

namespace kord::test {
namespace {

// One ring in the ring-list layout that RingListFile traces: a two-byte count of 1, fifteen bytes
// of ring text, then five further bytes. The checksum case below only needs it for a frame that
// has a known sum.
const std::vector<std::uint8_t> kOneRing{0,   1,   'A', 'B', 'C', 'D', '0', '1', '2', '3', '4',
                                         '5', '6', '7', '8', '9', 'm', 1,   2,   3,   4,   5};

// One row of the table: what the fake line is set up to do, the two-letter command, the expected
// exit code, and the exact standard-error text, which is empty when nothing failed.
struct Case {
    const char* name;
    std::function<void(FakeLine&)> arrange;
    const char* command;
    int code;
    std::string errors;
};

using FailureLines = CommandRun;

TEST_F(FailureLines, EachFailureIsOneLineNamingThePortAndTheReason)
{
    // Every message names the port as "COM1 (<device>)", where the device is the path behind port
    // 1 on the fake line.
    const std::string port = "COM1 (/dev/fake1)";
    // Only a wait that the user ends with Escape adds this line, so it appears solely in the cases
    // whose script runs out or loses bytes.
    const std::string escape = "kordlink: Escape pressed while waiting for the clock on " + port + "\n";
    const Case cases[] = {
        {"success says nothing", [](FakeLine& r) { r.clockSends({'O'}); }, "GS", kOk, ""},
        // A port that does not open ends the command: no wait, so no Escape line.
        {"missing port", [](FakeLine& r) { r.portExists = false; }, "GV", kExchangeFailed,
         "kordlink: cannot open " + port + ": No such file or directory\n"},
        {"no permission: the group to join",
         [](FakeLine& r) {
             r.portExists = false;
             r.openTrouble = {LineFault::NoPermission, "Permission denied",
                              "the user must be in the group owning the device: uucp"};
         },
         "GS", kExchangeFailed,
         "kordlink: cannot open " + port +
             ": Permission denied; the user must be in the group owning the device: uucp\n"},
        {"not a line: refused as a missing port is",
         [](FakeLine& r) {
             r.portExists = false;
             r.openTrouble = {LineFault::NotALine, "a regular file, not a serial line", {}};
         },
         "GS", kExchangeFailed, "kordlink: cannot open " + port + ": a regular file, not a serial line\n"},
        {"held by another program",
         [](FakeLine& r) {
             r.portExists = false;
             r.openTrouble = {LineFault::Busy, "held by another program", {}};
         },
         "RR", kExchangeFailed, "kordlink: cannot open " + port + ": held by another program\n"},
        {"not a terminal",
         [](FakeLine& r) {
             // The line refuses its settings but still carries bytes, so the run ends in kOk with
             // the warning as its only output.
             r.settingsRefused = true;
             r.openTrouble = {LineFault::Unsettled, "Inappropriate ioctl for device", {}};
             r.clockSends({'O'});
         },
         "GS", kOk, "kordlink: " + port + " is not a serial line: Inappropriate ioctl for device\n"},
        {"clock not ready", [](FakeLine& r) { r.clockSends({'B'}); }, "GS", kExchangeFailed,
         "kordlink: the clock on " + port + " is not ready: it answered 0x42 to the status query\n"},
        {"refused command", [](FakeLine& r) { r.clockSends(ClockReply('C').bytes()); }, "GV", kAnswerC,
         "kordlink: the clock on " + port + " refused the command: it answered 0x43 instead of 0x4F\n"},
        {"checksum mismatch", [](FakeLine& r) { r.clockSends(ClockReply().data(kOneRing).bytes(+1)); }, "GR",
         kExchangeFailed,
         "kordlink: checksum mismatch from the clock on " + port + ": expected " +
             hex_text::byte(ClockReply().data(kOneRing).checksum()) + ", received " +
             hex_text::byte(static_cast<std::uint8_t>(ClockReply().data(kOneRing).checksum() + 1)) + "\n"},
        {"over-large count",
         [](FakeLine& r) {
             // The count is big-endian: 0x0A * 256 + 0x29 = 2601, one more than the table holds.
             r.clockSends(ClockReply().data({0x0A, 0x29}).bytes());
         },
         "GR", kExchangeFailed,
         "kordlink: the clock on " + port + " announced 2601 rings, more than the 2600 the table holds\n"},
        {"line lost",
         [](FakeLine& r) {
             r.clockSends({'O', 'O'});
             r.lineVanishesAfterScript();
             // The hang-up is reported first. The wait that follows ends with the user's Escape,
             // so both lines appear in that order.
             r.userHoldsEscapeWhenSpent = true;
         },
         "GF", kExchangeFailed, "kordlink: lost the line to " + port + ": hung up\n" + escape},
        {"one Escape at a record start is no failure",
         [](FakeLine& r) {
             r.clockSends({'O', 'O'});
             // At a record start in a GV stream, one lost byte is dropped as a filler rather than
             // ending the stream, and the command still succeeds.
             r.clockLosesAByte();
             r.clockSends(record(86, 'X', 0));
             r.clockSendsChecksum(1); // the lost byte counts as a filler
         },
         "GV", kOk, ""},
        {"two Escapes at a record start are one failure",
         [](FakeLine& r) {
             r.clockSends({'O', 'O'});
             r.clockLosesAByte();
             // Two lost bytes in a row at the same record start end the stream, and only the
             // Escape line is said.
             r.clockLosesAByte();
         },
         "GV", kExchangeFailed, escape},
        {"escape during a wait",
         [](FakeLine& r) {
             r.clockSends({'O', 'O'});
             // In GF, a lost byte during the wait ends the command at once. Compare the GV case,
             // where a single loss at a record start is tolerated.
             r.clockLosesAByte();
         },
         "GF", kExchangeFailed, escape},
    };
    // Each case gets a fresh FakeLine, so no bytes or flags leak from one row into the next.
    for (const Case& c : cases) {
        FakeLine line;
        c.arrange(line);
        EXPECT_EQ(runKordlink(line, {"1", c.command, out}), c.code) << c.name;
        EXPECT_EQ(line.errors, c.errors) << c.name;
        // Failures go only to standard error: nothing is ever written to the console, in any case.
        EXPECT_EQ(line.console, "") << c.name;
    }
}

TEST_F(FailureLines, TheTimeLimitEndingAWaitIsSaid)
{
    // The clock stays silent for 5000 while the limit is 0.25 s, so the limit ends the wait first.
    fake.clockSilentFor(5000);
    const char* argv[] = {"kordlink", "1", "GS", out.c_str()};
    // With argc 4 and "0.25" as the time limit, the message must quote that same value back.
    EXPECT_EQ(RunKordlink(fake, 4, argv, "0.25"), kExchangeFailed);
    EXPECT_EQ(fake.errors,
              "kordlink: no answer from the clock on COM1 (/dev/fake1) within KORDLINK_TIMEOUT (0.25 s)\n");
}

// 4 is also an upload refused before anything was sent: an output file that
// fails after the clock took the upload says that the clock has it.
TEST_F(FailureLines, AnOutputFileLostAfterTheClockTookAnUploadSaysTheClockHasIt)
{
    const std::string lost = "kordlink: cannot write the output file /dev/full: No space left on device";
    const struct {
        const char* name;
        std::string command;
        std::vector<std::uint8_t> clock;
        std::string errors;
    } cases[] = {
        {"SF taken",
         "SF",
         {'O', 'O', 0x4F},
         lost + "; the clock took the upload (its answer was \"O\"), only the verdict \"OK\" is missing from "
                "the file\n"},
        {"SR taken",
         "SR",
         {'O', 'O', 0x4F},
         lost + "; the clock took the upload (its answer was \"O\"), only the verdict \"OK\" is missing from "
                "the file\n"},
        {"SF, no port",
         "SF",
         {},
         "kordlink: cannot open COM1 (/dev/fake1): No such file or directory\n" + lost + "\n"},
        {"SF's closing byte damaged",
         "SF",
         {'O', 'O', 0x50},
         "kordlink: checksum mismatch from the clock on COM1 (/dev/fake1): expected 0x4F, received 0x50\n" +
             lost + "\n"},
    };
    for (const auto& c : cases) {
        FakeLine line;
        line.clockSends(c.clock);
        // A case with no clock bytes stands for a port that does not open at all.
        line.portExists = !c.clock.empty();
        // SF is fed a 104-character file, the size of a fancier file. SR is fed a ring list with a
        // count of zero.
        writeFile(in, c.command == "SF" ? std::string(104, 'f') : "0000\r\n");
        // Writing to /dev/full fails with ENOSPC, so the file error comes only after the exchange
        // has ended.
        EXPECT_EQ(runKordlink(line, {"1", c.command, "/dev/full", in}), kFileFailed) << c.name;
        EXPECT_EQ(line.errors, c.errors) << c.name;
    }
}

TEST_F(FailureLines, FilesThatCannotBeUsedAreNamedWithTheReason)
{
    const std::string folder = dir.path().string();
    const std::string nowhere = dir.file("no/such/out.txt");
    const struct {
        const char* name;
        std::vector<std::string> words;
        std::string errors;
    } cases[] = {
        {"output in a missing folder",
         {"1", "GS", nowhere},
         "kordlink: cannot create the output file " + nowhere + ": No such file or directory\n"},
        {"input missing",
         {"1", "SR", out, in},
         "kordlink: cannot read the input file " + in + ": No such file or directory\n"},
        {"input a folder",
         {"1", "SR", out, folder},
         "kordlink: the input file " + folder + " is not a regular file\n"},
        {"input is the output",
         {"1", "SR", out, out},
         "kordlink: the input file " + out + " is the output file\n"},
    };
    // The output file must already exist, so that "input is the output" is checked against a real
    // path.
    writeFile(out, "");
    for (const auto& c : cases) {
        FakeLine line;
        EXPECT_EQ(runKordlink(line, c.words), kFileFailed) << c.name;
        EXPECT_EQ(line.errors, c.errors) << c.name;
        // Each file problem is caught before any byte reaches the line.
        EXPECT_TRUE(line.written.empty()) << c.name;
    }
}

} // namespace
} // namespace kord::test

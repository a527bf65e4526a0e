// The command line: its tests, the usage text and the dispatch.
#include "clock_reply.hpp"
#include "command_run.hpp"
#include "exit_codes.hpp"

#include <filesystem>

namespace kord::test {
namespace {

// The usage text byte for byte, as the recorded session of a bad port keeps it.
const std::string kUsageText = readFile(GOLDEN_DIR "/usage-bad-port/expected.console");

// Runs kordlink once, in its constructor, on a fresh FakeLine; the tests then check `code` and
// what the fake recorded.
struct Kordlink {
    FakeLine fake;
    int code = -1;

    explicit Kordlink(const std::vector<std::string>& words, bool helpAndVersion = true)
    {
        // False models a system where --help and --version are words like any other.
        fake.helpAndVersion = helpAndVersion;
        fake.clockSends({'O'}); // a ready clock for GS
        code = runKordlink(fake, words);
    }
};

TEST(CommandLine, WordsCommandAndPortTests)
{
    // Each case gets a fresh fake and expects both the exit code and either the full usage text or
    // an empty console.
    TempDir dir;
    const std::string out = dir.file("out.txt");
    // case.txt exists, so the SX case is not refused for its input file and reaches the unknown
    // command.
    writeFile(dir.file("case.txt"), "an input file");
    struct Case {
        std::vector<std::string> words;
        int code;
        bool usage;
        bool helpAndVersion = true; // false: a system where they are words like any other
    };
    // Per the table, a lowercase command with three words is a usage error but with four an
    // unknown command, and a fourth word after GS is ignored.
    const Case cases[] = {
        {{}, kUsage, true},
        {{"1"}, kUsage, true},
        {{"1", "GS", out, "in", "extra"}, kUsage, true},
        {{"1x", "GS", out}, kOk, false},
        {{"3", "GS", out}, kBadPort, true},
        {{"1", "GS", out, "ignored"}, kOk, false},
        {{"1", "SF", out}, kUsage, true},
        {{"1", "gs", out}, kUsage, true},
        {{"1", "gs", out, "in"}, kUnknownCommand, true},
        {{"1", "TX"}, kUnknownCommand, true},
        {{"3", "TX"}, kBadPort, true},
        {{"1", "GS"}, kUsage, true},
        {{"5", "XY", out}, kUsage, true},
        {{"1", "G", out}, kUsage, true},
        {{"1", "GSX", out}, kUsage, true},
        {{"1", "RX", out}, kUnknownCommand, true},
        {{"1", "GX", out}, kUnknownCommand, false},
        {{"1", "SX", out, dir.file("case.txt")}, kUnknownCommand, false},
        // Only the word alone asks for help; elsewhere it is a port like any other.
        {{"--help"}, kOk, true},
        {{"-h"}, kUsage, true},
        {{"--help", "GS", out}, kBadPort, true},
        {{"--version", "GS"}, kUsage, true},
        {{"--help"}, kUsage, true, false},
        {{"--version"}, kUsage, true, false},
    };
    for (const auto& c : cases) {
        Kordlink run(c.words, c.helpAndVersion);
        std::string call;
        // The call's words, joined, name the failing case in the report.
        for (const auto& w : c.words)
            call += w + ' ';
        EXPECT_EQ(run.code, c.code) << call;
        EXPECT_EQ(run.fake.console, c.usage ? kUsageText : "") << call;
    }
}

// Each call has a bad first word, the empty string included, and the error line must quote it
// exactly.
TEST(CommandLine, ABadPortSaysWhichWordWasWrong)
{
    TempDir dir;
    const std::string out = dir.file("out.txt");
    const std::vector<std::string> calls[] = {
        {"COM1", "GS", out},
        {"3", "TX"},
        {"0", "GR", out},
        {"", "SF", out, dir.file("in.txt")},
    };
    for (const auto& words : calls) {
        Kordlink run(words);
        EXPECT_EQ(run.code, kBadPort) << words[0];
        EXPECT_EQ(run.fake.console, kUsageText) << words[0];
        EXPECT_EQ(run.fake.errors,
                  "kordlink: the first word is the port and must be 1 (COM1) or 2 (COM2), not \"" + words[0] +
                      "\"\n");
        // No port is opened and no output file created for a bad port; all calls share `out`, so
        // any of them creating it would fail the check.
        EXPECT_TRUE(run.fake.openedDigits.empty()) << words[0];
        EXPECT_FALSE(std::filesystem::exists(out)) << words[0];
    }
}

TEST(CommandLine, VersionAloneShowsTheVersionAndOpensNothing)
{
    Kordlink run({"--version"});
    EXPECT_EQ(run.code, kOk);
    // Only the start and the final newline are fixed, so the version number itself can change.
    EXPECT_TRUE(run.fake.console.starts_with("kordlink 1.")) << run.fake.console;
    EXPECT_TRUE(run.fake.console.ends_with("\n"));
    EXPECT_TRUE(run.fake.openedDigits.empty());
}

TEST(CommandLine, SecondPortDigitSelectsCom2)
{
    TempDir dir;
    Kordlink run({"2", "GS", dir.file("out.txt")});
    EXPECT_EQ(run.code, kOk);
    // ASSERT stops the test before front() could be called on an empty vector.
    ASSERT_FALSE(run.fake.openedDigits.empty());
    EXPECT_EQ(run.fake.openedDigits.front(), '2');
}

TEST(CommandLine, UnknownDownloadLetterEmptiesTheFileAndOpensThePort)
{
    TempDir dir;
    const std::string out = dir.file("out.txt");
    writeFile(out, "old contents");
    Kordlink run({"1", "GX", out});
    EXPECT_EQ(run.code, kUnknownCommand);
    // The old contents are gone although the command is unknown: the output is truncated, and the
    // port opened once, before the letter is refused, while nothing is written to the port.
    EXPECT_EQ(readFile(out), "");
    EXPECT_EQ(run.fake.openedDigits.size(), 1u);
    EXPECT_TRUE(run.fake.written.empty());
}

TEST(CommandLine, MissingInputFileTouchesNeitherTheOutputNorThePort)
{
    TempDir dir;
    const std::string out = dir.file("out.txt");
    writeFile(out, "kept");
    Kordlink run({"1", "SF", out, dir.file("missing.txt")});
    EXPECT_EQ(run.code, kFileFailed);
    // The input is checked before the output is truncated and before the port is opened.
    EXPECT_EQ(readFile(out), "kept");
    EXPECT_TRUE(run.fake.openedDigits.empty());
}

TEST(CommandLine, OutputFileThatCannotBeCreatedGives4WithoutThePort)
{
    TempDir dir;
    const std::string out = dir.file("no-such-folder/out.txt");
    // Both a download and RR give kFileFailed for an output in a missing folder, and neither opens
    // the port.
    for (const char* command : {"GS", "RR"}) {
        Kordlink run({"1", command, out});
        EXPECT_EQ(run.code, kFileFailed) << command;
        EXPECT_TRUE(run.fake.openedDigits.empty()) << command;
    }
    // A readable 104-byte input, so SF's failure can come only from the output.
    writeFile(dir.file("in.txt"), std::string(104, 'f'));
    Kordlink upload({"1", "SF", out, dir.file("in.txt")});
    EXPECT_EQ(upload.code, kFileFailed);
}

// A port that does not open ends every command at once with "Error": no
// byte sent, no wait, nothing asked of the user, one line saying why.
TEST(CommandLine, APortThatDoesNotOpenEndsEveryCommandAtOnce)
{
    TempDir dir;
    const std::string out = dir.file("out.txt");
    const std::string in = dir.file("in.txt");
    // These inputs let every S command get past reading its file; the port is what fails each row.
    const std::string fancier = std::string(56, 'N') + "\r\n" + std::string(46, 'p');
    const std::pair<const char*, std::string> cases[] = {
        {"GS", ""},
        {"GF", ""},
        {"GR", ""},
        {"GV", ""},
        {"GC", ""},
        {"GH", ""},
        {"GD", ""},
        {"GE", ""},
        {"SF", fancier},
        {"SR", "0000\r\n"},
        {"SD", fancier + "\r\n0000\r\n"},
        {"RR", ""},
    };
    for (const auto& [command, input] : cases) {
        FakeLine f;
        f.portExists = false;
        std::vector<std::string> words{"1", command, out};
        // Only the S commands take the input file as a fourth word.
        if (command[0] == 'S') {
            writeFile(in, input);
            words.push_back(in);
        }
        EXPECT_EQ(runKordlink(f, words), kExchangeFailed) << command;
        EXPECT_EQ(readFile(out), "Error") << command;
        EXPECT_TRUE(f.written.empty()) << command;
        // The fake's clock never moved, so no command waited.
        EXPECT_EQ(f.now, 0u) << command << ": waited";
        EXPECT_EQ(f.console, "") << command;
        EXPECT_EQ(f.errors, "kordlink: cannot open COM1 (/dev/fake1): No such file or directory\n")
            << command;
    }
}

// The port gone between two frames (the adapter pulled) ends the command at
// the next frame, keeping what the earlier ones wrote.
TEST(CommandLine, APortGoneBetweenFramesEndsTheCommandThere)
{
    TempDir dir;
    const std::string out = dir.file("out.txt");
    // The first frame of GE is this flight record followed by a second one; the file keeps the
    // flight's text, then "\r\nError".
    const auto flight = record(86, 'F', 'f');
    ClockReply ring;
    ring.unsummed({0x01}).restartSumAt(0x4F).data({0xA0, 0, 0, 0, 0x0B});
    const struct {
        const char* command;
        std::vector<std::uint8_t> firstFrame;
        std::string file;
    } cases[] = {
        {"GE", ClockReply().data(flight).data(record(86, 'X', 0)).bytes(), text(flight) + "\r\nError"},
        {"RR", ring.bytes(), "A00000000B\r\nError"},
    };
    for (const auto& c : cases) {
        FakeLine f;
        f.opensBeforePortGoes = 2; // the command's first open and the first frame's
        f.clockSends(c.firstFrame);
        EXPECT_EQ(runKordlink(f, {"1", c.command, out}), kExchangeFailed) << c.command;
        EXPECT_EQ(readFile(out), c.file) << c.command;
        // Three opens: the two that succeed and the one that finds the port gone.
        EXPECT_EQ(f.openedDigits.size(), 3u) << c.command;
        EXPECT_EQ(f.pendingClockBytes(), 0u) << c.command;
        EXPECT_EQ(f.errors, "kordlink: cannot open COM1 (/dev/fake1): No such file or directory\n")
            << c.command;
        // One read per byte of the first frame: nothing is read once the port is gone.
        EXPECT_EQ(f.eventsOf(Event::Read).size(), c.firstFrame.size()) << c.command << ": read on";
    }
}

TEST(CommandLine, KeysWaitingAtStartAreDroppedFirst)
{
    TempDir dir;
    FakeLine fake;
    // 'a', 'b' and Escape are queued before the start and must all be dropped before the 1000 ms
    // of silence.
    fake.keysWaitingAtStart("ab\x1b");
    fake.clockSilentFor(1000); // an Escape typed before the start must not end this wait
    fake.clockSends({'O'});
    const std::string out = dir.file("out.txt");
    EXPECT_EQ(runKordlink(fake, {"1", "GS", out}), kOk);
    // No key is left, so all three were consumed and none counted as a press.
    EXPECT_FALSE(fake.keyWaiting());
    EXPECT_EQ(readFile(out), "OK");
}

} // namespace
} // namespace kord::test

namespace kord::test {
namespace {

TEST(CommandLine, AResultOrVerdictThatCannotBeWrittenGives4)
{
    // Whatever the exchange gave: success, "Error", a refusal, RR's "done".
    TempDir dir;
    // A 104-byte input for SF and a rings file for SR.
    writeFile(dir.file("fancier.txt"), std::string(104, 'f'));
    writeFile(dir.file("rings.txt"), "9999\r\n");
    std::vector<std::uint8_t> records{'O', 'O'}; // a history record, the end record, a wrong checksum
    records.insert(records.end(), 25, 'h');
    records.push_back('X');
    records.insert(records.end(), 24, 0x00);
    records.push_back(0x00);
    // A flight record written, then the next step refused.
    std::vector<std::uint8_t> flightsThenRefused{'O', 'O', 'V'};
    flightsThenRefused.insert(flightsThenRefused.end(), 85, 'v');
    flightsThenRefused.push_back('X');
    flightsThenRefused.insert(flightsThenRefused.end(), 85, 0x00);
    flightsThenRefused.insert(flightsThenRefused.end(), {0x2B, 'O', 'C'});
    struct Case {
        std::vector<std::string> words;
        std::vector<std::uint8_t> clock;
    };
    const Case cases[] = {
        {{"1", "GS", "/dev/full"}, {'O'}},
        {{"1", "GS", "/dev/full"}, {'C'}},
        {{"1", "GF", "/dev/full"}, {'O', 'O'}}, // the clock stalls: "Error"
        {{"1", "GE", "/dev/full"}, flightsThenRefused},
        {{"1", "GH", "/dev/full"}, records},
        {{"1", "RR", "/dev/full"}, {'O', 'O', 0x01, 1, 2, 3, 4, 5, 'O' + 15}}, // one ring, then "done"
        {{"1", "SF", "/dev/full", dir.file("fancier.txt")}, {'O', 'O', 0x4F}},
        {{"1", "SR", "/dev/full", dir.file("rings.txt")}, {}}, // the count refused: "Error"
    };
    for (const auto& c : cases) {
        FakeLine f;
        f.clockSends(c.clock);
        // The Escape after "Ring received" ends RR after its one ring.
        f.typeKeyAfterPrint("Ring received", 27);
        // Set for every command except RR.
        f.userHoldsEscapeWhenSpent = c.words[1] != "RR";
        // The clock's byte count tells apart two rows with the same command, such as the two GS
        // rows.
        EXPECT_EQ(runKordlink(f, c.words), kFileFailed) << c.words[1] << " " << c.clock.size();
    }
}

} // namespace
} // namespace kord::test

namespace kord::test {
namespace {

TEST(WaitLimit, AWaitWithNoByteEndsAsAnEscapePressWould)
{
    TempDir dir;
    const std::string out = dir.file("out.txt");
    std::vector<std::uint8_t> flight{'O', 'O', 'V'};
    flight.insert(flight.end(), 85, 'v');
    struct Case {
        const char* command;
        std::vector<std::uint8_t> clock; // then silence
        int code;
        std::string file;
        std::uint64_t waited; // virtual milliseconds, at least
    };
    std::string twoRecordStarts = "V";
    twoRecordStarts.append(85, 'v').append("\r\nError");
    const Case cases[] = {
        {"GS", {}, kExchangeFailed, "Error", 5000},                   // the status query
        {"GF", {'O'}, kAnswerLost, "", 5000},                         // the answer
        {"GF", {'O', 'O', 'f', 'f'}, kExchangeFailed, "Error", 5000}, // the data
        {"GV", flight, kExchangeFailed, twoRecordStarts, 10000},      // two record starts
        {"RR", {'O', 'O'}, kExchangeFailed, "Error", 5000},           // the ring
    };
    for (const auto& c : cases) {
        FakeLine f;
        f.clockSends(c.clock);
        const std::vector<const char*> argv{"kordlink", "1", c.command, out.c_str()};
        // The last argument is the KORDLINK_TIMEOUT text; "5" parses to 5000 ms, as the Setting
        // table shows.
        EXPECT_EQ(RunKordlink(f, 4, argv.data(), "5"), c.code) << c.command << " " << c.clock.size();
        EXPECT_EQ(readFile(out), c.file) << c.command << " " << c.clock.size();
        EXPECT_GE(f.now, c.waited) << c.command << " " << c.clock.size();
        // The wait must end within 5 s of the expected minimum, so it is neither cut short nor
        // left running on.
        EXPECT_LT(f.now, c.waited + 5000) << c.command << " " << c.clock.size();
    }
    // A port that does not open is no wait: the limit never comes into it.
    FakeLine noPort;
    noPort.portExists = false;
    const char* argv[] = {"kordlink", "1", "GS", out.c_str()};
    // A limit of 0.5 s is set, yet the clock stays at 0 because nothing waits when the port does
    // not open.
    EXPECT_EQ(RunKordlink(noPort, 4, argv, "0.5"), kExchangeFailed);
    EXPECT_EQ(noPort.now, 0u);
}

TEST(WaitLimit, Setting)
{
    struct Case {
        const char* text;
        std::optional<std::uint64_t> ms;
    };
    // Unset or empty text gives 0; positive decimals become milliseconds, with "0.0001" giving 1
    // and "2." giving 2000; zero, negatives, a unit, a leading space, exponents, "inf", a lone dot
    // and two dots give nullopt.
    const Case cases[] = {
        {nullptr, 0}, {"", 0},     {"5", 5000}, {"0.25", 250}, {"2.", 2000}, {"0.0001", 1},
        {"0", {}},    {"0.0", {}}, {"-1", {}},  {"abc", {}},   {"1s", {}},   {" 5", {}},
        {"1e3", {}},  {"inf", {}}, {".", {}},   {"1.2.3", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseWaitLimit(c.text), c.ms) << (c.text ? c.text : "(unset)");
}

TEST(WaitLimit, AnInvalidSettingIsAUsageErrorBeforeAnythingIsOpened)
{
    TempDir dir;
    const std::string out = dir.file("out.txt");
    FakeLine f;
    f.clockSends({'O'});
    const char* argv[] = {"kordlink", "1", "GS", out.c_str()};
    // "ten" is refused with kUsage before anything else happens: one error line quotes it, the
    // console stays empty, no port is opened and no output is created.
    EXPECT_EQ(RunKordlink(f, 4, argv, "ten"), kUsage);
    EXPECT_EQ(f.errors, "kordlink: KORDLINK_TIMEOUT must be a positive number of seconds, not \"ten\"\n");
    EXPECT_EQ(f.console, "");
    EXPECT_TRUE(f.openedDigits.empty());
    EXPECT_FALSE(std::filesystem::exists(out));
}

} // namespace
} // namespace kord::test

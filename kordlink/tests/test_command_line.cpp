// The command line: its tests, the usage text and the dispatch.
#include "command_run.hpp"
#include "exit_codes.hpp"

#include <filesystem>

namespace kord::test {
namespace {

const std::string kUsageText = "\n"
                               "Communication driver for Talvix-System\n"
                               "Syntax : kordlink.exe COMPORT CMD fileout.txt (filein.txt)\n"
                               "COMPORT : number of the comport (1 = COM1, 2 = COM2)\n"
                               "CMD : command to send to talvix :\n"
                               "  GS : Get status\n"
                               "  GF : Get fancierdata\n"
                               "  GD : Get data ( = GV + GC + Serial )\n"
                               "  GE : Get data ( = GV + GC + GF )\n"
                               "  GV : Get flights\n"
                               "  GR : Get rings\n"
                               "  GC : Get clocked pigeons\n"
                               "  GH : Get clocked pigeons - history\n"
                               "  SD : Send data ( = SF + SR )\n"
                               "  SF : Send fancierdata\n"
                               "  SR : Send rings\n"
                               "  RR : Read rings from antenna\n"
                               "fileout.txt : textfile where the received data will be stored in.\n"
                               "filein.txt  : textfile which contains the data to send, only needed with\n"
                               "the send commands.\n"
                               "\n";

struct Kordlink {
    FakeLine fake;
    int code = -1;

    explicit Kordlink(const std::vector<std::string>& words)
    {
        fake.clockSends({'O'}); // a ready clock for GS
        code = runKordlink(fake, words);
    }
};

TEST(CommandLine, WordsCommandAndPortTests)
{
    TempDir dir;
    const std::string out = dir.file("out.txt");
    struct Case {
        std::vector<std::string> words;
        int code;
        bool usage;
    };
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
        {{"1", "SX", out, out}, kUnknownCommand, false},
    };
    for (const auto& c : cases) {
        Kordlink run(c.words);
        std::string call;
        for (const auto& w : c.words)
            call += w + ' ';
        EXPECT_EQ(run.code, c.code) << call;
        EXPECT_EQ(run.fake.console, c.usage ? kUsageText : "") << call;
    }
}

TEST(CommandLine, SecondPortDigitSelectsCom2)
{
    TempDir dir;
    Kordlink run({"2", "GS", dir.file("out.txt")});
    EXPECT_EQ(run.code, kOk);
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
    EXPECT_EQ(readFile(out), "kept");
    EXPECT_TRUE(run.fake.openedDigits.empty());
}

TEST(CommandLine, OutputFileThatCannotBeCreatedGives4WithoutThePort)
{
    TempDir dir;
    const std::string out = dir.file("no-such-folder/out.txt");
    for (const char* command : {"GS", "RR"}) {
        Kordlink run({"1", command, out});
        EXPECT_EQ(run.code, kFileFailed) << command;
        EXPECT_TRUE(run.fake.openedDigits.empty()) << command;
    }
    writeFile(dir.file("in.txt"), "");
    Kordlink upload({"1", "SF", out, dir.file("in.txt")});
    EXPECT_EQ(upload.code, kFileFailed);
}

TEST(CommandLine, KeysWaitingAtStartAreDroppedFirst)
{
    TempDir dir;
    FakeLine fake;
    fake.keysWaitingAtStart("ab\x1b");
    fake.clockSilentFor(1000); // an Escape typed before the start must not end this wait
    fake.clockSends({'O'});
    const std::string out = dir.file("out.txt");
    EXPECT_EQ(runKordlink(fake, {"1", "GS", out}), kOk);
    EXPECT_FALSE(fake.keyWaiting());
    EXPECT_EQ(readFile(out), "OK");
}

} // namespace
} // namespace kord::test

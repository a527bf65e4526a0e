// wire-log, the scripts' one way into a wire log: each question asked of one
// small log, and what it does with a log it cannot read.
#include "process.hpp"
#include "temp_files.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

testkit::Finished ask(std::vector<std::string> words)
{
    words.insert(words.begin(), testkit::binary("wire-log"));
    return testkit::runToEnd(testkit::Launch{words, {}, nullptr, {}, {}, {}, {}}, 10s);
}

TEST(WireLogTool, AnswersEachQuestionFromOneLog)
{
    testkit::TempDir dir;
    const std::string log = dir.file("sim.log");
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
        SCOPED_TRACE(c.words.front());
        const testkit::Finished a = ask(c.words);
        EXPECT_EQ(a.exit.code, 0);
        EXPECT_EQ(a.output, c.output);
    }
}

TEST(WireLogTool, RefusesWhatItCannotRead)
{
    testkit::TempDir dir;
    const std::string log = dir.file("sim.log");
    testkit::writeFile(log, "100 H 47\nnot a line\n200 C 4F\n");
    const testkit::Finished bad = ask({"notes", log});
    EXPECT_EQ(bad.exit.code, 1);
    EXPECT_EQ(bad.error, "wire-log: " + log + " line 2 is not a wire log line\n");
    EXPECT_EQ(ask({"notes", dir.file("missing.log")}).exit.code, 1);
    EXPECT_EQ(ask({"notes"}).exit.code, 2);
    EXPECT_EQ(ask({"count", "H", "6", log}).exit.code, 2);
}

} // namespace

// Scenario texts of fenmar-sim.
#include "fenmar_clock.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace {

std::optional<fenmar::Scenario> parse(const std::string &text, std::string &error)
{
    std::istringstream in(text);
    return fenmar::parseScenario(in, error);
}

} // namespace

TEST(FenmarScenario, EveryStatement)
{
    std::string error;
    // The '#' inside the quotes stays, since a comment is cut only when no quote comes before the
    // '#'; the one after "06" is cut.
    const auto s = parse("# refused once\n"
                         "answer 15\n"
                         "answer 02 41 06   # accepted\n"
                         "answer none\n"
                         "delay 30\n"
                         "split-pause 250\n"
                         "record \"0001 # not a comment\" 00 0D\n"
                         "record \"first\" | \"rest\" 04\n"
                         "silent\n",
                         error);
    ASSERT_TRUE(s) << error;
    ASSERT_EQ(s->answers.size(), 3u);
    EXPECT_EQ(s->answers[0], std::string("\x15"));
    EXPECT_EQ(s->answers[1], std::string("\x02\x41\x06"));
    EXPECT_EQ(s->answers[2], std::nullopt);
    ASSERT_EQ(s->records.size(), 2u);
    // The length 22 keeps the 00 byte, which would otherwise end a plain C string.
    EXPECT_EQ(s->records[0].bytes, std::string("0001 # not a comment\x00\x0D", 22));
    EXPECT_EQ(s->records[0].rest, "");
    EXPECT_EQ(s->records[1].bytes, "first");
    EXPECT_EQ(s->records[1].rest, "rest\x04");
    // Of end, silent and hangup, the last one given decides.
    EXPECT_FALSE(s->endMark);
    EXPECT_EQ(s->replyDelayMs, 30);
    EXPECT_EQ(s->splitPauseMs, 250);
}

TEST(FenmarScenario, EmptyScenarioAcceptsAndEnds)
{
    std::string error;
    const auto s = parse("", error);
    ASSERT_TRUE(s);
    // An empty text still gets one answer, a single ACK, from parseScenario.
    EXPECT_EQ(s->answers, (std::vector<std::optional<std::string>>{std::string("\x06")}));
    EXPECT_TRUE(s->records.empty());
    EXPECT_TRUE(s->endMark);
}

TEST(FenmarScenario, MistakesNameTheirLine)
{
    // In turn: an answer with no bytes, a bad hex pair, a three-digit token, an unknown word on a
    // later line, and a delay that is no whole number.
    for (const char *text : {"answer\n", "answer 1G\n", "record 123\n", "end\nwhatever 1\n", "delay soon\n"}) {
        std::string error;
        EXPECT_FALSE(parse(text, error)) << text;
        // Each error carries the "line N: " prefix that parseScenario adds.
        EXPECT_NE(error.find("line "), std::string::npos) << error;
    }
}

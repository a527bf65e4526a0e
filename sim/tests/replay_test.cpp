// The clock's side of a recording, played against what a host sends.
#include "replay.hpp"

#include <gtest/gtest.h>

namespace {

using sim::Action;
using wire::Bytes;

const char* const kRecording = "0 # line /dev/pts/3 built-in clock\n"
                               "3000 C 55\n"
                               "10000 H 41\n"
                               "11000 H 42\n"
                               "16000 C 4F\n"
                               "18000 C 01 02\n"
                               "30000 H 43\n"
                               "30000 # discarded 3 unread bytes\n"
                               "55000 C 03\n"
                               "60000 # hangup\n";

std::unique_ptr<sim::Replay> replayOf(const char* text)
{
    std::string error;
    auto r = sim::Replay::fromText(text, "rec.log", error);
    EXPECT_TRUE(r) << error;
    return r;
}

// "send 4F after 5", "discard", "hangup hangup after 5", "alert ..."; notes left out.
std::vector<std::string> shown(const std::vector<Action>& actions)
{
    std::vector<std::string> out;
    for (const Action& a : actions) {
        switch (a.kind) {
        case Action::Kind::Send:
            out.push_back("send " + wire::hex(a.bytes) + " after " + std::to_string(a.delayMs));
            break;
        case Action::Kind::Hangup: out.push_back(a.text + " after " + std::to_string(a.delayMs)); break;
        case Action::Kind::DiscardInput: out.push_back("discard"); break;
        case Action::Kind::Alert: out.push_back("alert " + a.text); break;
        default: break;
        }
    }
    return out;
}

std::vector<std::string> feed(sim::Replay& r, const Bytes& bytes)
{
    std::vector<Action> out;
    for (std::uint8_t b : bytes)
        r.feed(b, out);
    return shown(out);
}

TEST(Replay, EachClockWriteFollowsTheHostBytesBeforeItWithItsPause)
{
    auto r = replayOf(kRecording);
    std::vector<Action> started;
    r->start(started);
    EXPECT_EQ(shown(started), (std::vector<std::string>{"send 55 after 3"}));
    EXPECT_TRUE(feed(*r, {0x41}).empty());
    EXPECT_EQ(feed(*r, {0x42}), (std::vector<std::string>{"send 4F after 5", "send 01 02 after 2"}));
    EXPECT_EQ(feed(*r, {0x43}), (std::vector<std::string>{"discard", "send 03 after 25", "hangup after 5"}));
    EXPECT_FALSE(r->diverged());
}

// A gap of more than 2^32 ms (a time mistyped in a trace) waits the longest
// pause there is, not what is left over past 2^32.
TEST(Replay, AGapPastTheLongestPauseWaitsTheLongest)
{
    auto r = replayOf("0 # line /dev/pts/3\n"
                      "4294967296000000 C 4F\n"
                      "4294967296001000 C 01\n");
    std::vector<Action> started;
    r->start(started);
    EXPECT_EQ(shown(started), (std::vector<std::string>{"send 4F after 4294967295", "send 01 after 1"}));
}

// A log that two runs appended to: the second run's times start again.
TEST(Replay, RunsAppendedToOneLogPlayOneAfterTheOther)
{
    auto r = replayOf("0 # line /dev/pts/3 built-in clock\n"
                      "900000 H 41\n"
                      "905000 C 4F\n"
                      "0 # line /dev/pts/4 built-in clock\n"
                      "800000 H 41\n"
                      "807000 C 4F\n");
    std::vector<Action> ignored;
    r->start(ignored);
    EXPECT_EQ(feed(*r, {0x41}), (std::vector<std::string>{"send 4F after 5"}));
    EXPECT_EQ(feed(*r, {0x41}), (std::vector<std::string>{"send 4F after 7"}));
}

TEST(Replay, TheFirstDifferentHostByteIsReportedAndTheClockFallsSilent)
{
    const struct {
        Bytes sent;
        std::string alert;
    } cases[] = {
        {{0x41, 0x58}, "alert replay differs at host byte 2 (recording line 4): expected 42, got 58"},
        {{0x00}, "alert replay differs at host byte 1 (recording line 3): expected 41, got 00"},
        {{0x41, 0x42, 0x43, 0x44}, "alert replay differs at host byte 4: the recording has no more, got 44"},
    };
    for (const auto& c : cases) {
        auto r = replayOf(kRecording);
        std::vector<Action> ignored;
        r->start(ignored);
        const auto out = feed(*r, c.sent);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back(), c.alert);
        EXPECT_TRUE(r->diverged());
        EXPECT_TRUE(feed(*r, {0x41, 0x42, 0x43}).empty()) << c.alert;
    }
}

TEST(Replay, ARecordingThatIsNotAWireLogIsRefusedWithItsLine)
{
    std::string error;
    EXPECT_FALSE(sim::Replay::fromText("1 H 41\n2 C 4F\nH 41\n", "rec.log", error));
    EXPECT_EQ(error, "rec.log:3: not a wire-log line");
    EXPECT_FALSE(sim::Replay::load("/nonexistent/rec.log", error));
    EXPECT_EQ(error, "cannot read /nonexistent/rec.log");
}

} // namespace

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

// Loads `text` under the name "rec.log", which is the name later error and alert texts carry. An
// empty `run` leaves the choice of run to the replay, and "all" plays every run in turn. A failed
// load is reported with its error, but the null pointer is still returned, so the caller's next
// dereference fails the test.
std::unique_ptr<sim::Replay> replayOf(const char* text, const std::string& run = {})
{
    std::string error;
    auto r = sim::Replay::fromText(text, "rec.log", error, run);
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
        // The hangup's own text comes from the action, so a recorded "# hangup" shows as "hangup
        // after 5".
        case Action::Kind::Hangup: out.push_back(a.text + " after " + std::to_string(a.delayMs)); break;
        case Action::Kind::DiscardInput: out.push_back("discard"); break;
        case Action::Kind::Alert: out.push_back("alert " + a.text); break;
        default: break;
        }
    }
    return out;
}

// Feeds the bytes one at a time into one shared action list, so a multi-byte call shows everything
// the replay emitted across all of them, in order.
std::vector<std::string> feed(sim::Replay& r, const Bytes& bytes)
{
    std::vector<Action> out;
    for (std::uint8_t b : bytes)
        r.feed(b, out);
    return shown(out);
}

// Times in the recording are microseconds and pauses are milliseconds. Each clock write waits for
// the gap since the entry before it: 3000-0 gives "after 3".
TEST(Replay, EachClockWriteFollowsTheHostBytesBeforeItWithItsPause)
{
    auto r = replayOf(kRecording);
    std::vector<Action> started;
    r->start(started);
    EXPECT_EQ(shown(started), (std::vector<std::string>{"send 55 after 3"}));
    // The recording's next entry after H 41 is H 42, another host byte, so 41 alone triggers
    // nothing.
    EXPECT_TRUE(feed(*r, {0x41}).empty());
    // C 4F follows H 42 by 16000-11000, so it waits 5 ms. C 01 02 follows C 4F by 18000-16000, so
    // it waits 2 ms.
    EXPECT_EQ(feed(*r, {0x42}), (std::vector<std::string>{"send 4F after 5", "send 01 02 after 2"}));
    // The "discarded" note becomes a DiscardInput action. C 03 then waits 55000-30000 = 25 ms, and
    // the recorded hangup waits 60000-55000 = 5 ms after it.
    EXPECT_EQ(feed(*r, {0x43}), (std::vector<std::string>{"discard", "send 03 after 25", "hangup after 5"}));
    EXPECT_FALSE(r->diverged());
}

// A gap of more than 2^32 ms (a time mistyped in a trace) waits the longest
// pause there is, not what is left over past 2^32.
TEST(Replay, AGapPastTheLongestPauseWaitsTheLongest)
{
    // Here the first gap is 4294967296000000 µs, which is far above 4294967295 ms, the largest
    // 32-bit pause. So the pause is clamped to that value, while the second gap of 1000 µs still
    // gives 1 ms.
    auto r = replayOf("0 # line /dev/pts/3\n"
                      "4294967296000000 C 4F\n"
                      "4294967296001000 C 01\n");
    std::vector<Action> started;
    r->start(started);
    EXPECT_EQ(shown(started), (std::vector<std::string>{"send 4F after 4294967295", "send 01 after 1"}));
}

// A log that two runs appended to, played whole: the second run's times start again.
TEST(Replay, RunsAppendedToOneLogPlayOneAfterTheOther)
{
    // With "all", the second "0 # line" entry starts a new run. Its gaps are measured from 800000,
    // not from the first run's 905000: 905000-900000 = 5 and 807000-800000 = 7.
    auto r = replayOf("0 # line /dev/pts/3 built-in clock\n"
                      "900000 H 41\n"
                      "905000 C 4F\n"
                      "0 # line /dev/pts/4 built-in clock\n"
                      "800000 H 41\n"
                      "807000 C 4F\n",
                      "all");
    std::vector<Action> ignored;
    r->start(ignored);
    EXPECT_EQ(feed(*r, {0x41}), (std::vector<std::string>{"send 4F after 5"}));
    EXPECT_EQ(feed(*r, {0x41}), (std::vector<std::string>{"send 4F after 7"}));
}

// A club's trace over three runs: GS, GR, then a run that never got a line.
const char* const kClubTrace = "0 # run 2026-12-13 09:15:02 +0000\n"
                               "0 # program kordlink 1.0 on Linux 6.1.0\n"
                               "0 # command kordlink 1 GS out.txt\n"
                               "10 # line /dev/ttyUSB0 9600 8N2 raw, kordlink\n"
                               "1000 H 41 44 47 53\n"
                               "4000 C 4F\n"
                               "5000 # exit 0\n"
                               "0 # run 2026-12-13 09:16:40 +0000\n"
                               "0 # program kordlink 1.0 on Linux 6.1.0\n"
                               "0 # command kordlink 1 GR out.txt\n"
                               "0 # qt: a remark before the line\n"
                               "10 # line /dev/ttyUSB0 9600 8N2 raw, kordlink\n"
                               "2000 H 41 44 47 53\n"
                               "9000 C 4F\n"
                               "9000 H 41 44 47 72\n"
                               "17000 C 4F 00 00\n"
                               "20000 # exit 0\n"
                               "0 # run 2026-12-13 09:17:00 +0000\n"
                               "0 # program kordlink 1.0 on Linux 6.1.0\n"
                               "0 # command kordlink 1 GX out.txt\n"
                               "5 # exit 2\n";

// Each run asked for plays alone; none asked for plays the first and says so.
TEST(Replay, ARunOfATraceIsPlayedAloneAndAnUnaskedChoiceIsSaid)
{
    // Run 1 answers after 4000-1000 = 3 ms. Run 2 answers after 9000-2000 = 7 ms, then after
    // 17000-9000 = 8 ms. Run 3 has no H or C entries, so its first host byte already has nothing
    // to match. In the last case the byte number (8) counts within run 2, but the line number (15)
    // counts from the top of the whole file.
    const struct {
        std::string run;
        Bytes sent;
        std::vector<std::string> started, answered;
    } cases[] = {
        {"",
         {0x41, 0x44, 0x47, 0x53},
         {"alert rec.log holds 3 runs; replaying run 1 (--run N plays run N, --run all each in turn; "
          "wire-log runs lists them)"},
         {"send 4F after 3"}},
        {"1", {0x41, 0x44, 0x47, 0x53}, {}, {"send 4F after 3"}},
        {"2",
         {0x41, 0x44, 0x47, 0x53, 0x41, 0x44, 0x47, 0x72},
         {},
         {"send 4F after 7", "send 4F 00 00 after 8"}},
        {"3",
         {0x41},
         {},
         {"alert replay differs at host byte 1 of run 3: the recording has no more, got 41"}},
        {"2",
         {0x41, 0x44, 0x47, 0x53, 0x41, 0x44, 0x47, 0x76},
         {},
         {"send 4F after 7",
          "alert replay differs at host byte 8 of run 2 (recording line 15): expected 72, got 76"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("--run " + c.run);
        auto r = replayOf(kClubTrace, c.run);
        std::vector<Action> started;
        r->start(started);
        EXPECT_EQ(shown(started), c.started);
        EXPECT_EQ(feed(*r, c.sent), c.answered);
    }
    std::string error;
    // A run number past the last run is refused at load time, with a null result and a message.
    EXPECT_FALSE(sim::Replay::fromText(kClubTrace, "rec.log", error, "4"));
    EXPECT_EQ(error, "rec.log holds 3 runs: there is no run 4 (wire-log runs lists them)");
}

// A host's trace that lost its line: the replay hangs up where it was lost
// (once, and only a line that was open), the recorded pause after the last byte.
TEST(Replay, ALineTheHostLostIsHungUpWhereItWasLost)
{
    // The first two cases show two note forms, "read failed: hung up" and "line failed: hung up",
    // that both produce a hangup. In the kordlink case the first such note comes 250000-3000 µs
    // after the last write, giving 247 ms, and the second note adds nothing. In the orvelle case
    // no write follows H 41, so the pause is 21000-1000, giving 20 ms. A port whose open failed,
    // or one closed before the failure note, gets no hangup at all.
    const struct {
        const char* name;
        const char* trace;
        std::vector<std::string> answered;
    } cases[] = {
        {"kordlink",
         "0 # line /dev/ttyUSB0 9600 8N2 raw, kordlink\n"
         "0 # open /dev/ttyUSB0 9600 8N2 raw\n"
         "1000 H 41\n"
         "3000 C 4F 4F\n"
         "250000 # read failed: hung up\n"
         "260000 # read failed: hung up\n"
         "900000 # exit 6\n",
         {"send 4F 4F after 2", "hangup after 247"}},
        {"orvelle",
         "0 # line /dev/ttyS0 9600,n,8,1 handshaking 0, orvelle\n"
         "0 # open /dev/ttyS0 9600,n,8,1 handshaking 0\n"
         "1000 H 41\n"
         "21000 # line failed: hung up\n",
         {"hangup after 20"}},
        {"a port that never opened",
         "0 # line /dev/ttyUSB0 9600 8N2 raw, kordlink\n"
         "0 # open /dev/ttyUSB0 failed: No such file or directory\n"
         "1000 # read failed: No such file or directory\n"
         "2000 H 41\n",
         {}},
        {"closed before",
         "0 # line /dev/ttyS0 9600,n,8,1 handshaking 0, orvelle\n"
         "0 # open /dev/ttyS0 9600,n,8,1 handshaking 0\n"
         "1000 H 41\n"
         "2000 # close /dev/ttyS0\n"
         "3000 # line failed: not open\n",
         {}},
    };
    for (const auto& c : cases) {
        auto r = replayOf(c.trace);
        std::vector<Action> ignored;
        r->start(ignored);
        EXPECT_EQ(feed(*r, {0x41}), c.answered) << c.name;
    }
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

// Scenario texts of fenmar-sim.
#include "fenmar_clock.hpp"
#include "wait.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

namespace {

// Wraps the literal text in a stream so each test can hand parseScenario a string; on failure the
// result is empty and `error` holds the message.
std::optional<fenmar::Scenario> parse(const std::string& text, std::string& error)
{
    std::istringstream in(text);
    return fenmar::parseScenario(in, error);
}

} // namespace

TEST(FenmarScenario, EveryStatement)
{
    std::string error;
    // Exercises each statement once. Hex pairs become raw bytes, "answer none" becomes an empty
    // answer, and "#" starts a comment only outside quotes. "|" splits a record into what is sent
    // first and what follows after the split pause. "silent" turns off the end mark that a
    // scenario has by default.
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
    // The explicit length 22 is needed because the expected value holds a NUL byte. The quoted
    // text is 20 characters, then 00 and 0D follow.
    EXPECT_EQ(s->records[0].bytes, std::string("0001 # not a comment\x00\x0D", 22));
    EXPECT_EQ(s->records[0].rest, "");
    EXPECT_EQ(s->records[1].bytes, "first");
    // After the "|", the quoted "rest" and the hex 04 join into one string.
    EXPECT_EQ(s->records[1].rest, "rest\x04");
    EXPECT_FALSE(s->endMark);
    EXPECT_EQ(s->replyDelayMs, 30);
    EXPECT_EQ(s->splitPauseMs, 250);
}

// With no statements the parser supplies one ACK (0x06) answer and keeps the end mark on.
TEST(FenmarScenario, EmptyScenarioAcceptsAndEnds)
{
    std::string error;
    const auto s = parse("", error);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->answers, (std::vector<std::optional<std::string>>{std::string("\x06")}));
    EXPECT_TRUE(s->records.empty());
    EXPECT_TRUE(s->endMark);
}

TEST(FenmarScenario, LineFaults)
{
    struct Case {
        const char* text;
        bool endMark, hangUp;
        int recordDelay, dribble;
    };
    // Of "hangup", "end" and "silent", the one read last decides both flags. For example, "hangup"
    // then "end" gives endMark true and hangUp false. Unset recordDelayMs stays -1 and dribbleMs
    // stays 0.
    for (const Case& c : {Case{"hangup\n", false, true, -1, 0}, Case{"hangup\nend\n", true, false, -1, 0},
                          Case{"hangup\nsilent\n", false, false, -1, 0},
                          Case{"record-delay 1500\ndribble 150\n", true, false, 1500, 150}}) {
        std::string error;
        const auto s = parse(c.text, error);
        ASSERT_TRUE(s) << c.text << error;
        EXPECT_EQ(s->endMark, c.endMark) << c.text;
        EXPECT_EQ(s->hangUp, c.hangUp) << c.text;
        EXPECT_EQ(s->recordDelayMs, c.recordDelay) << c.text;
        EXPECT_EQ(s->dribbleMs, c.dribble) << c.text;
    }
}

// Each text is malformed: a missing operand, a non-hex or non-digit value (letter O in "5O0"), an
// unknown statement, or an unclosed quote. Every rejection must name a line in its message.
TEST(FenmarScenario, MistakesNameTheirLine)
{
    for (const char* text :
         {"answer\n", "answer 1G\n", "record 123\n", "end\nwhatever 1\n", "delay soon\n", "dribble often\n",
          "record-delay\n", "delay 5O0\n", "record \"0001\n", "answer 06 \"x\n"}) {
        std::string error;
        EXPECT_FALSE(parse(text, error)) << text;
        EXPECT_NE(error.find("line "), std::string::npos) << error;
    }
}

namespace {

// The clock on one end of a socket pair, the host on the other.
struct HostSide {
    // fds[0] is the clock's end, served by `run`; fds[1] is the host's end, written by send().
    int fds[2] = {-1, -1};
    std::atomic<bool> stop{false};
    fenmar::Clock clock;
    std::future<void> served;

    // Members are built in order, so `served` starts last, after the clock and the socket pair
    // exist.
    explicit HostSide(fenmar::Scenario s) : clock(std::move(s))
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
            throw std::runtime_error("socketpair");
        served = std::async(std::launch::async, [this] { clock.run(fds[0], stop); });
    }
    // `stop` must be set before waiting, or a clock still serving would keep `served` from ever
    // finishing. The descriptors close only after that thread has ended.
    ~HostSide()
    {
        stop = true;
        served.wait();
        ::close(fds[0]);
        ::close(fds[1]);
    }
    void send(const std::string& bytes)
    {
        ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // Keeps only what the clock wrote, dropping the host's bytes, in event order.
    std::vector<std::string> fromClock() const
    {
        std::vector<std::string> out;
        for (const fenmar::Event& e : clock.events())
            if (!e.fromHost)
                out.push_back(e.bytes);
        return out;
    }
};

// Polls `done` every 10 ms for up to 5 s and reports whether it became true.
bool waitFor(const std::function<bool()>& done)
{
    return testkit::waitFor(std::chrono::seconds(5), done, std::chrono::milliseconds(10));
}

} // namespace

// A dribbling clock sends every byte on its own, records and end mark in
// order, even when two ACKs come in one read.
TEST(FenmarClock, DribbleSendsOneByteAtATime)
{
    fenmar::Scenario s;
    s.records = {{"AB", "C"}, {"DE", {}}};
    s.dribbleMs = 20;
    s.splitPauseMs = 30;
    HostSide host(s);
    // The command gets the default answer, a single ACK byte, before any record is sent.
    host.send(fenmar::raceReadCommand);
    ASSERT_TRUE(waitFor([&] { return host.fromClock().size() == 1; }));
    // Both ACKs arrive in one read, yet each one counts and asks for its own record.
    host.send("\x06\x06");
    ASSERT_TRUE(waitFor([&] { return host.clock.acksReceived() == 2; }));
    host.send("\x06");
    // Seven single bytes: the ACK, A B C from record one, D E from record two, then the end mark
    // 0x04.
    ASSERT_TRUE(waitFor([&] { return host.fromClock().size() == 7; }));
    EXPECT_EQ(host.fromClock(), (std::vector<std::string>{"\x06", "A", "B", "C", "D", "E", "\x04"}));
}

// With hangup the clock stops serving by itself once the last record has
// been acknowledged, without an end mark.
TEST(FenmarClock, HangUpAfterTheLastRecord)
{
    fenmar::Scenario s;
    s.records = {{"R1", {}}};
    s.endMark = false;
    s.hangUp = true;
    HostSide host(s);
    host.send(fenmar::raceReadCommand);
    host.send("\x06");
    ASSERT_TRUE(waitFor([&] { return host.fromClock().size() == 2; }));
    // One ACK has only asked for R1; the hang-up waits for the ACK of that last record.
    EXPECT_FALSE(host.clock.hungUp());
    host.send("\x06");
    // `stop` is never set here, so `served` becomes ready only because `run` returned on its own.
    ASSERT_EQ(host.served.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(host.clock.hungUp());
    EXPECT_EQ(host.fromClock(), (std::vector<std::string>{"\x06", "R1"}));
}

namespace {

// The engine's replies to what the host sends, as "04 after 5" (a write and
// its pause) and "hangup after 0"; notes left out.
std::vector<std::string> replies(fenmar::Engine& engine, const std::string& host)
{
    // Bytes go to the engine one at a time, so a command split across stray bytes is tested the
    // same way as whole input.
    std::vector<sim::Action> out;
    for (char c : host)
        engine.feed(static_cast<std::uint8_t>(c), out);
    std::vector<std::string> shown;
    // Only Send and Hangup actions are shown; any other kind of action is skipped.
    for (const sim::Action& a : out) {
        if (a.kind == sim::Action::Kind::Send)
            shown.push_back(wire::hex(a.bytes) + " after " + std::to_string(a.delayMs));
        else if (a.kind == sim::Action::Kind::Hangup)
            shown.push_back(a.text + " after " + std::to_string(a.delayMs));
    }
    return shown;
}

} // namespace

TEST(FenmarEngine, RepliesToWhatTheHostSends)
{
    using Shown = std::vector<std::string>;
    // ackByte is the single ack byte, repeated in the host streams below to ask for the next
    // record.
    const std::string cmd = fenmar::raceReadCommand, ackByte(1, fenmar::ack);
    const struct {
        const char* scenario;
        bool exitAfterEnd;
        std::string host;
        Shown expected;
    } cases[] = {
        {"answer 15\nanswer 06\nrecord 41\n",
         false,
         cmd + cmd + ackByte + ackByte,
         {"15 after 5", "06 after 5", "41 after 5", "04 after 5"}},
        // Stray bytes and a command split by them: only whole commands count.
        {"record 41\n", false, "\x02\x81" + cmd + "\x57", {"06 after 5"}},
        {"answer none\n", false, cmd + ackByte, {}},
        {"delay 20\nrecord-delay 70\nrecord 41 42 | 43\nsplit-pause 300\n",
         false,
         cmd + ackByte,
         {"06 after 20", "41 42 after 70", "43 after 300"}},
        {"dribble 30\nrecord 41 42\n", false, cmd + ackByte, {"06 after 5", "41 after 5", "42 after 30"}},
        {"record 41\nhangup\n",
         false,
         cmd + ackByte + ackByte,
         {"06 after 5", "41 after 5", "hangup after 0"}},
        {"record 41\n",
         true,
         cmd + ackByte + ackByte,
         {"06 after 5", "41 after 5", "04 after 5", "exit after end after 500"}},
        // A read that ends without acknowledging record 1 (the host could not
        // store it) leaves it in the clock: the next read gets it first.
        {"record 41\nrecord 42\n",
         false,
         cmd + ackByte + cmd + ackByte + ackByte + ackByte + ackByte,
         {"06 after 5", "41 after 5", "06 after 5", "41 after 5", "42 after 5", "04 after 5"}},
        // After a whole read only the end mark is left.
        {"record 41\n",
         false,
         cmd + ackByte + ackByte + cmd + ackByte,
         {"06 after 5", "41 after 5", "04 after 5", "06 after 5", "04 after 5"}},
        // ACKs before the answer and after the end ask for nothing.
        {"record 41\n",
         false,
         ackByte + cmd + ackByte + ackByte + ackByte,
         {"06 after 5", "41 after 5", "04 after 5"}},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.scenario);
        std::string error;
        auto s = fenmar::parseScenario(in, error);
        ASSERT_TRUE(s) << error;
        // With exitAfterEnd the engine follows the end mark with a Hangup action reading "exit
        // after end" after 500 ms. When no delay is set, every reply waits 5 ms. "delay" sets the
        // answer's wait, "record-delay" the first piece's, and "split-pause" the rest's. Dribble
        // sends the first byte after 5 ms and each later one after the dribble time.
        fenmar::Engine engine(*s, c.exitAfterEnd);
        EXPECT_EQ(replies(engine, c.host), c.expected) << c.scenario;
    }
}

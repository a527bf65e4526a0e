// The byte layer and the command frame, on the in-memory line.
#include "command_run.hpp"
#include "exit_codes.hpp"
#include "fake_line.hpp"
#include "files.hpp"
#include "link.hpp"
#include "memory_files.hpp"
#include "system_files.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace kord::test {
namespace {

// Each test gets a fresh FakeLine that records every open, close, read, write and pause as an
// Event, and a Link on port digit '1' over it.
struct LinkTest : ::testing::Test {
    FakeLine fake;
    Link link{fake, '1'};
};

TEST_F(LinkTest, OpenPortUsesTheDigitAndClosesAHeldLineFirst)
{
    // A second Link on the same line with digit '2': the first OpenPort logs an Open carrying '2',
    // and the second logs Close then Open, so a held line is always let go before it is reopened.
    Link second{fake, '2'};
    EXPECT_TRUE(second.OpenPort());
    EXPECT_TRUE(second.OpenPort());
    ASSERT_EQ(fake.events.size(), 3u);
    EXPECT_EQ(fake.events[0].kind, Event::Open);
    EXPECT_EQ(fake.events[0].value, '2');
    EXPECT_EQ(fake.events[1].kind, Event::Close);
    EXPECT_EQ(fake.events[2].kind, Event::Open);
}

TEST_F(LinkTest, OpenPortReportsALineThatRefusedItsSettingsButKeepsIt)
{
    // Refused settings still count as an open port, and the line stays held rather than being
    // closed.
    fake.settingsRefused = true;
    EXPECT_TRUE(link.OpenPort());
    EXPECT_TRUE(fake.lineHeld());
}

TEST_F(LinkTest, MissingPortReadWaitsForEscapeWithoutSpinning)
{
    // No port at all: Receive still has to return only when Escape comes, pacing each try by the
    // 200 ms read time-out, so 5000 ms allows at most 5000 / 200 + 1 = 26 attempts.
    fake.portExists = false;
    EXPECT_FALSE(link.OpenPort());
    EXPECT_FALSE(fake.lineHeld());
    fake.pressEscapeAt(5000);

    const Received r = link.Receive();
    EXPECT_TRUE(r.lost);
    EXPECT_EQ(r.byte, 0xFF);
    // Each failed attempt waits out the read time-out before the next one.
    EXPECT_GE(fake.now, 5000u);
    EXPECT_LE(fake.readAttempts, 5000 / 200 + 1);
}

TEST_F(LinkTest, VanishedDeviceIsPolledAtTheReadTimeOut)
{
    link.OpenPort();
    fake.lineVanishesAfterScript();
    fake.pressEscapeAt(1000);
    EXPECT_TRUE(link.Receive().lost);
    EXPECT_LE(fake.readAttempts, 1000 / 200 + 1);
}

TEST_F(LinkTest, SilentLineWaitsUntilEscapeWithNoLimitOfItsOwn)
{
    link.OpenPort();
    // 10,800,000 ms of silence. Receive returns only on Escape, so the line itself sets no time
    // limit.
    fake.pressEscapeAt(3 * 60 * 60 * 1000); // three hours
    EXPECT_TRUE(link.Receive().lost);
    EXPECT_GE(fake.now, 3u * 60 * 60 * 1000);
}

TEST_F(LinkTest, ByteThatArrivesWithEscapeIsReturned)
{
    link.OpenPort();
    // Escape comes at 50 ms and the byte at 100 ms, both inside one read. The byte wins, so the
    // result is 0x42 and not a lost mark.
    fake.clockSilentFor(100);
    fake.clockSends({0x42});
    fake.pressEscapeAt(50);
    const Received r = link.Receive();
    EXPECT_FALSE(r.lost);
    EXPECT_EQ(r.byte, 0x42);
}

TEST_F(LinkTest, EveryByteIsItsOwnWriteFollowedBy3ms)
{
    link.OpenPort();
    const std::uint8_t bytes[] = {1, 2};
    // A zero count writes nothing and pauses nothing.
    link.SendBytes(bytes, 0);
    EXPECT_TRUE(fake.written.empty());
    EXPECT_TRUE(fake.eventsOf(Event::Pause).empty());

    link.SendBytes(bytes, 2);
    // Only writes and pauses are kept, so the Open event from OpenPort does not disturb the
    // comparison.
    std::vector<std::pair<Event::Kind, int>> seen;
    for (const auto& e : fake.events)
        if (e.kind == Event::Write || e.kind == Event::Pause)
            seen.emplace_back(e.kind, e.value);
    const std::vector<std::pair<Event::Kind, int>> expected{
        {Event::Write, 1}, {Event::Pause, 3}, {Event::Write, 2}, {Event::Pause, 3}};
    EXPECT_EQ(seen, expected);
}

TEST_F(LinkTest, ChecksumByteIsTheSumThenPauses3And1)
{
    link.OpenPort();
    link.SendByte(0x41);
    // Only the events are cleared; written keeps 0x41. The checksum is therefore 0x41, the sum of
    // the bytes sent so far, followed by the usual 3 ms pause and one extra 1 ms pause.
    fake.events.clear();
    link.SendChecksum();
    EXPECT_EQ(fake.written, (std::vector<std::uint8_t>{0x41, 0x41}));
    const auto pauses = fake.eventsOf(Event::Pause);
    ASSERT_EQ(pauses.size(), 2u);
    EXPECT_EQ(pauses[0].value, 3);
    EXPECT_EQ(pauses[1].value, 1);
}

TEST_F(LinkTest, CommandFrameForFancierData)
{
    fake.clockSends({'O'});
    ASSERT_TRUE(link.StartCommand('l'));
    link.SendChecksum();
    // The status query "ADGS" goes out first, and 'O' means ready. The checksum covers only
    // "ADGl": 0x41 + 0x44 + 0x47 + 0x6C = 0x138, which keeps 0x38.
    EXPECT_EQ(text(fake.written), std::string("ADGSADGl\x38"));
    // 100 ms between the clock's ready and the command prefix.
    const auto& ev = fake.events;
    auto ready = std::find_if(ev.begin(), ev.end(), [](const Event& e) { return e.kind == Event::Read; });
    ASSERT_NE(ready, ev.end());
    EXPECT_EQ((ready + 1)->kind, Event::Pause);
    EXPECT_EQ((ready + 1)->value, 100);
}

TEST_F(LinkTest, StatusAnswerOtherThanReadyStopsTheFrame)
{
    fake.clockSends({'C'});
    // An answer other than 'O' stops the frame after the query, and the command letter is never
    // written.
    EXPECT_FALSE(link.StartCommand('l')); // not the answer table: no refusal code
    EXPECT_EQ(text(fake.written), "ADGS");
}

TEST_F(LinkTest, StatusQueryEndedByEscapeStopsTheFrame)
{
    fake.pressEscapeAt(400);
    EXPECT_FALSE(link.StartCommand('l'));
    EXPECT_EQ(text(fake.written), "ADGS");
}

TEST_F(LinkTest, AnswerTable)
{
    struct Case {
        std::vector<std::uint8_t> clock;
        Answer::Kind kind;
        int code;
    };
    // The first byte read picks the answer. A byte of 0xFF is a refusal, while no byte before
    // Escape counts as lost. Both give kAnswerLost, but the kinds differ.
    const Case cases[] = {{{'O'}, Answer::Ready, kOk},
                          {{'C'}, Answer::Refused, kAnswerC},
                          {{'G'}, Answer::Refused, kAnswerG},
                          {{'X'}, Answer::Refused, kAnswerOther},
                          {{0xFF}, Answer::Refused, kAnswerLost},
                          {{}, Answer::Lost, kAnswerLost}};
    for (const auto& c : cases) {
        FakeLine f;
        Link l{f, '1'};
        l.OpenPort();
        f.clockSends(c.clock);
        f.pressEscapeAt(1000);
        const Answer answer = l.ReadAnswer();
        // An empty case prints -1, so a failure still shows which case it was.
        const int shown = c.clock.empty() ? -1 : c.clock[0];
        EXPECT_EQ(answer.kind, c.kind) << shown;
        EXPECT_EQ(answer.exitCode, c.code) << shown;
    }
}

TEST_F(LinkTest, ReadyAnswerWithNoDataPassesChecksum4F)
{
    link.OpenPort();
    // The receive sum starts with the ready 'O' (0x4F), so with no data the checksum byte must be
    // 0x4F.
    fake.clockSends({'O', 0x4F});
    ASSERT_TRUE(link.ReadAnswer().ready());
    EXPECT_TRUE(link.CheckChecksum());
}

TEST_F(LinkTest, LostChecksumByteNeverPasses)
{
    // Also not when the receive sum happens to be 0xFF, the value a lost byte reads as.
    for (const std::vector<std::uint8_t>& clock : {std::vector<std::uint8_t>{'O'}, {'O', 0xB0}}) {
        FakeLine f;
        Link l{f, '1'};
        l.OpenPort();
        f.clockSends(clock);
        f.clockLosesAByte();
        ASSERT_TRUE(l.ReadAnswer().ready());
        // The data is 0 or 1 byte long: whatever follows 'O' before the lost checksum.
        std::vector<std::uint8_t> data(clock.size() - 1);
        ASSERT_TRUE(l.ReceiveBytes(data.data(), data.size()));
        EXPECT_FALSE(l.CheckChecksum()) << clock.size();
    }
}

TEST_F(LinkTest, ReceiveBytesStopsAtTheFirstByteLost)
{
    link.OpenPort();
    fake.clockSends({'O', 1, 2});
    fake.clockLosesAByte();
    fake.clockSends({4, 5, 6, 7, 8, 9, 10});
    ASSERT_TRUE(link.ReadAnswer().ready());
    std::uint8_t buffer[10] = {};
    EXPECT_FALSE(link.ReceiveBytes(buffer, 10));
    // The lost byte is still stored as 0xFF before ReceiveBytes returns false.
    const std::uint8_t expected[3] = {1, 2, 0xFF};
    EXPECT_TRUE(std::equal(expected, expected + 3, buffer));
    EXPECT_EQ(fake.pendingClockBytes(), 7u) << "no read after the lost byte";
}

using Status = CommandRun;

TEST_F(Status, ReadyClockGivesOK)
{
    fake.clockSends({'O'});
    EXPECT_EQ(run("GS"), kOk);
    EXPECT_EQ(output(), "OK");
    // GS sends only the status query, with no command frame and no checksum.
    EXPECT_EQ(text(fake.written), "ADGS"); // no checksum byte
}

TEST_F(Status, RefusingClockGivesError)
{
    fake.clockSends({'C'});
    EXPECT_EQ(run("GS"), kExchangeFailed);
    EXPECT_EQ(output(), "Error");
}

TEST_F(Status, SilentClockWaitsForEscapeThenGivesError)
{
    fake.pressEscapeAt(60000);
    EXPECT_EQ(run("GS"), kExchangeFailed);
    EXPECT_EQ(output(), "Error");
    EXPECT_GE(fake.now, 60000u);
}

TEST(OutputFileTest, AWriteThatFailsIsReportedAtTheClose)
{
    OutputFile out(systemFiles());
    // /dev/full opens, but each write to it fails with ENOSPC. The failure is only reported by
    // close.
    ASSERT_TRUE(out.create("/dev/full"));
    out.write("OK");
    EXPECT_FALSE(out.close());
}

// A disk that fills: the file keeps whole writes only, takes nothing after
// the first that failed (even one that would fit), and the close says so.
TEST(OutputFileTest, AFullDiskLeavesWholeWritesOnly)
{
    // The three writes are 6, 10 and 1 bytes long, 17 in all. With room 8, the 10-byte write
    // fails, and "B" is then dropped even though 2 bytes are still free.
    const std::vector<std::string> writes{"0003\r\n", "AAAAAAAA\r\n", "B"};
    const struct {
        std::size_t room;
        std::string kept;
    } cases[] = {
        {0, ""},
        {5, ""},
        {6, "0003\r\n"},
        {8, "0003\r\n"},
        {15, "0003\r\n"},
        {16, "0003\r\nAAAAAAAA\r\n"},
        {17, "0003\r\nAAAAAAAA\r\nB"},
    };
    for (const auto& c : cases) {
        MemoryFiles disk;
        disk.room = c.room;
        OutputFile out(disk);
        ASSERT_TRUE(out.create("out.txt"));
        for (const std::string& bytes : writes)
            out.write(bytes);
        // Only a file that kept all 17 bytes closes cleanly with an empty error. Every other case
        // reports the strerror text for ENOSPC.
        const bool whole = c.kept.size() == 17;
        EXPECT_EQ(out.close(), whole) << c.room;
        EXPECT_EQ(disk.contents["out.txt"], c.kept) << c.room;
        EXPECT_EQ(out.error(), whole ? "" : std::strerror(ENOSPC)) << c.room;
    }
}

} // namespace
} // namespace kord::test

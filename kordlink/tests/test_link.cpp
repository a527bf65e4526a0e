// The byte layer and the command frame, on the in-memory line.
#include "exit_codes.hpp"
#include "fake_platform.hpp"
#include "files.hpp"
#include "link.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace kord::test {
namespace {

struct LinkTest : ::testing::Test {
    FakePlatform fake;
    Link link{fake};
};

TEST_F(LinkTest, OpenPortUsesTheDigitAndClosesAHeldLineFirst)
{
    link.state.portDigit = '2';
    EXPECT_TRUE(link.OpenPort());
    EXPECT_TRUE(link.OpenPort());
    ASSERT_EQ(fake.events.size(), 3u);
    EXPECT_EQ(fake.events[0].kind, Event::Open);
    EXPECT_EQ(fake.events[0].value, '2');
    EXPECT_EQ(fake.events[1].kind, Event::Close);
    EXPECT_EQ(fake.events[2].kind, Event::Open);
}

TEST_F(LinkTest, OpenPortReportsALineThatRefusedItsSettingsButKeepsIt)
{
    fake.settingsRefused = true;
    EXPECT_FALSE(link.OpenPort());
    EXPECT_TRUE(fake.lineHeld());
}

TEST_F(LinkTest, MissingPortReadWaitsForEscapeWithoutSpinning)
{
    fake.portExists = false;
    EXPECT_FALSE(link.OpenPort());
    EXPECT_FALSE(fake.lineHeld());
    fake.pressEscapeAt(5000);

    EXPECT_EQ(link.ReadByte(), 0xFF);
    EXPECT_TRUE(link.state.aborted);
    // Each failed attempt waits out the read time-out before the next one.
    EXPECT_GE(fake.now, 5000u);
    EXPECT_LE(fake.readAttempts, 5000 / 200 + 1);
}

TEST_F(LinkTest, VanishedDeviceIsPolledAtTheReadTimeOut)
{
    link.OpenPort();
    fake.lineVanishesAfterQueue();
    fake.pressEscapeAt(1000);
    EXPECT_EQ(link.ReadByte(), 0xFF);
    EXPECT_LE(fake.readAttempts, 1000 / 200 + 1);
}

TEST_F(LinkTest, SilentLineWaitsUntilEscapeWithNoLimitOfItsOwn)
{
    link.OpenPort();
    fake.pressEscapeAt(3 * 60 * 60 * 1000); // three hours
    EXPECT_EQ(link.ReadByte(), 0xFF);
    EXPECT_TRUE(link.state.aborted);
}

TEST_F(LinkTest, ByteThatArrivesWithEscapeIsReturned)
{
    link.OpenPort();
    fake.clockSilentFor(100);
    fake.clockSends({0x42});
    fake.pressEscapeAt(50);
    EXPECT_EQ(link.ReadByte(), 0x42);
    EXPECT_FALSE(link.state.aborted);
}

TEST_F(LinkTest, EveryByteIsItsOwnWriteFollowedBy3ms)
{
    link.OpenPort();
    const std::uint8_t bytes[] = {1, 2};
    link.SendBytes(bytes, 0);
    EXPECT_TRUE(fake.written.empty());
    EXPECT_TRUE(fake.eventsOf(Event::Pause).empty());

    link.SendBytes(bytes, 2);
    std::vector<std::pair<Event::Kind, int>> seen;
    for (const auto& e : fake.events)
        if (e.kind == Event::Write || e.kind == Event::Pause)
            seen.emplace_back(e.kind, e.value);
    const std::vector<std::pair<Event::Kind, int>> expected{
        {Event::Write, 1}, {Event::Pause, 3}, {Event::Write, 2}, {Event::Pause, 3}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(link.state.txSum, 3);
}

TEST_F(LinkTest, ChecksumByteIsTheSumThenPauses3And1)
{
    link.OpenPort();
    link.state.txSum = 0x41;
    link.SendChecksum();
    EXPECT_EQ(fake.written, std::vector<std::uint8_t>{0x41});
    const auto pauses = fake.eventsOf(Event::Pause);
    ASSERT_EQ(pauses.size(), 2u);
    EXPECT_EQ(pauses[0].value, 3);
    EXPECT_EQ(pauses[1].value, 1);
    EXPECT_EQ(link.state.txSum, 0x82);
}

TEST_F(LinkTest, CommandFrameForFancierData)
{
    fake.clockSends({'O'});
    ASSERT_TRUE(link.StartCommand('l'));
    link.SendChecksum();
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
    EXPECT_FALSE(link.StartCommand('l')); // not the answer table: no process end
    EXPECT_EQ(text(fake.written), "ADGS");
}

TEST_F(LinkTest, StatusQueryEndedByEscapeStopsTheFrame)
{
    fake.pressEscapeAt(400);
    EXPECT_FALSE(link.StartCommand('l'));
    EXPECT_FALSE(link.state.aborted);
}

TEST_F(LinkTest, AnswerTable)
{
    struct Case {
        std::vector<std::uint8_t> clock;
        int code;
    };
    const Case cases[] = {{{'C'}, kAnswerC},
                          {{'G'}, kAnswerG},
                          {{'X'}, kAnswerOther},
                          {{0xFF}, kAnswerLost},
                          {{}, kAnswerLost}};
    for (const auto& c : cases) {
        FakePlatform f;
        Link l{f};
        l.OpenPort();
        f.clockSends(c.clock);
        f.pressEscapeAt(1000);
        try {
            l.ReadAnswer();
            ADD_FAILURE() << "answer " << int(c.clock.empty() ? -1 : c.clock[0]) << " went on";
        } catch (const ProcessEnded& end) {
            EXPECT_EQ(end.code, c.code);
            EXPECT_FALSE(f.lineHeld()) << "the line is closed at the process end";
        }
    }
}

TEST_F(LinkTest, ReadyAnswerWithNoDataPassesChecksum4F)
{
    link.OpenPort();
    fake.clockSends({'O', 0x4F});
    ASSERT_TRUE(link.ReadAnswer());
    EXPECT_TRUE(link.CheckChecksum());
}

TEST_F(LinkTest, LostChecksumBytePassesOnlyWhenTheSumIsFF)
{
    link.OpenPort();
    fake.pressEscapeAt(0);
    link.state.rxSum = 0x4F;
    EXPECT_FALSE(link.CheckChecksum());
    fake.pressEscapeAt(fake.now);
    link.state.rxSum = 0xFF;
    EXPECT_TRUE(link.CheckChecksum());
}

TEST_F(LinkTest, ReceiveBytesStoresALostByteAsFFAndGoesOn)
{
    link.OpenPort();
    fake.clockSends({1, 2});
    fake.clockSilentFor(1000);
    fake.clockSends({4, 5, 6, 7, 8, 9, 10});
    fake.pressEscapeAt(300);
    link.state.rxSum = 0;
    std::uint8_t buffer[10];
    link.ReceiveBytes(buffer, 10);
    const std::uint8_t expected[10] = {1, 2, 0xFF, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_TRUE(std::equal(buffer, buffer + 10, expected));
    EXPECT_EQ(link.state.rxSum, 1 + 2 + 4 + 5 + 6 + 7 + 8 + 9 + 10);
    EXPECT_EQ(fake.pendingClockBytes(), 0u);
}

struct StatusTest : LinkTest {
    TempDir dir;
    int run()
    {
        OutputFile out;
        EXPECT_TRUE(out.create(dir.file("out.txt")));
        link.OpenPort();
        return GetStatus(link, out);
    }
    std::string output() { return readFile(dir.file("out.txt")); }
};

TEST_F(StatusTest, ReadyClockGivesOK)
{
    fake.clockSends({'O'});
    EXPECT_EQ(run(), kOk);
    EXPECT_EQ(output(), "OK");
    EXPECT_EQ(text(fake.written), "ADGS"); // no checksum byte
}

TEST_F(StatusTest, RefusingClockGivesError)
{
    fake.clockSends({'C'});
    EXPECT_EQ(run(), kExchangeFailed);
    EXPECT_EQ(output(), "Error");
}

TEST_F(StatusTest, NoClockWaitsForEscapeThenGivesError)
{
    fake.portExists = false;
    fake.pressEscapeAt(60000);
    EXPECT_EQ(run(), kExchangeFailed);
    EXPECT_EQ(output(), "Error");
    EXPECT_GE(fake.now, 60000u);
}

TEST(OutputFileTest, AWriteThatFailsIsReportedAtTheClose)
{
    OutputFile out;
    ASSERT_TRUE(out.create("/dev/full"));
    out.write("OK");
    EXPECT_FALSE(out.close());
}

} // namespace
} // namespace kord::test

// The line's conversation in the core: waits, the line set-up, sending and
// receiving, on the in-memory line and the virtual clock.
#include "core/texts.hpp"
#include "core_fakes.hpp"
#include "line_session_cases.hpp"

#include <gtest/gtest.h>

namespace orv::test {
namespace {

TEST(Wait, NothingOrLessEndsAtOnceWithoutTheLoop)
{
    SessionBench b;
    LineSession& g = b.session;
    EXPECT_EQ(b.run(g.WaitMilliseconds(0)), Step::Ok);
    EXPECT_EQ(b.run(g.WaitMilliseconds(-5)), Step::Ok);
    EXPECT_EQ(b.loop.resumes, 0);
    EXPECT_EQ(b.run(g.WaitMilliseconds(20)), Step::Ok);
    EXPECT_EQ(b.journal.now, 20);
    EXPECT_EQ(b.loop.resumes, 1);
}

TEST(Wait, SairEndsItThere)
{
    SessionBench s;
    s.loop.at(30, [&s] { s.ending = true; });
    EXPECT_EQ(s.run(s.session.WaitMilliseconds(60000)), Step::Ending);
    EXPECT_EQ(s.journal.now, 30);
}

// The shared table of set-ups (line_session_cases.hpp), which the Qt window runs
// too: the line opens as typed, or nothing touches the port.
TEST(LineSetUp, FieldsAsTyped)
{
    for (const cases::LineSetUp& c : cases::lineSetUps) {
        SCOPED_TRACE(std::string(c.settings) + " / " + c.handshaking);
        SessionBench b;
        LineSession& g = b.session;
        g.usePort(1);
        g.typeSettings(c.settings);
        g.typeHandshaking(c.handshaking);
        EXPECT_EQ(g.OpenLine(), c.opened ? Step::Ok : Step::LineFailed);
        EXPECT_EQ(b.journal.entries,
                  c.opened ? std::vector<std::string>{*c.opened} : std::vector<std::string>{});
    }
}

// A settings text the line cannot take fails the set-up, saying why, before
// the port is touched; the text typed last is the one that counts.
TEST(LineSetUp, SettingsTakenWhenTyped)
{
    SessionBench b;
    LineSession& g = b.session;
    g.usePort(1);
    g.typeSettings("9600,n,9,1");
    const Result refused = g.OpenLine();
    EXPECT_EQ(refused, Step::LineFailed);
    EXPECT_EQ(refused.why, g.portName() + ": settings \"9600,n,9,1\" refused: bad data bits in settings");
    EXPECT_TRUE(b.journal.entries.empty());
    g.typeSettings("19200,O,8,1.5");
    EXPECT_EQ(g.OpenLine(), Step::Ok);
    EXPECT_EQ(b.journal.entries, std::vector<std::string>{"open 1 19200,o,8,1.5 0"});
}

TEST(LineSetUp, OpenLineIsUsedAsItIs)
{
    SessionBench b;
    LineSession& g = b.session;
    g.usePort(2);
    g.typeSettings("1200,e,7,2");
    ASSERT_EQ(g.OpenLine(), Step::Ok);
    g.usePort(3);
    ASSERT_EQ(g.OpenLine(), Step::Ok);
    EXPECT_EQ(b.journal.entries, std::vector<std::string>{"open 2 1200,e,7,2 0"});
}

// The shared table of receives (line_session_cases.hpp), which the Qt window runs
// too.
TEST(Receive, TakesEverythingThenReportsSilence)
{
    for (const cases::Receive& c : cases::receives) {
        SCOPED_TRACE(c.what);
        SessionBench b;
        LineSession& g = b.session;
        ASSERT_EQ(g.OpenLine(), Step::Ok);
        g.useReadDelay(100);
        b.line.arrives(50, c.arrives);
        EXPECT_EQ(b.run(g.ReceiveText()), Step::Ok);
        EXPECT_EQ(g.state().receivedText, c.arrives);
        EXPECT_EQ(b.window.received, c.arrives);
        EXPECT_EQ(g.state().lastByteHex, c.lastByteHex);
        EXPECT_EQ(b.window.lastByteHex, c.lastByteHex);

        EXPECT_EQ(b.run(g.ReceiveText()), Step::NothingReceived);
        EXPECT_EQ(b.window.received, texts::readError);
        EXPECT_EQ(g.state().receivedText, c.arrives);
        EXPECT_EQ(g.state().lastByteHex, c.lastByteHex);
        EXPECT_EQ(b.window.lastByteHex, c.lastByteHex);
        EXPECT_EQ(b.journal.now, 200);
    }
}

TEST(Receive, LostLineFails)
{
    SessionBench b;
    LineSession& g = b.session;
    ASSERT_EQ(g.OpenLine(), Step::Ok);
    b.line.lostAt = 0;
    EXPECT_EQ(b.run(g.ReceiveText()), Step::LineFailed);
    EXPECT_EQ(b.run(g.SendText("x")), Step::LineFailed);
}

TEST(Send, EmptyTextSendsNothing)
{
    SessionBench b;
    LineSession& g = b.session;
    ASSERT_EQ(g.OpenLine(), Step::Ok);
    EXPECT_EQ(b.run(g.SendText("")), Step::Ok);
    EXPECT_EQ(b.line.fromHost, "");
}

// A line held back by handshaking never drains: the send gives up after a
// bound that grows with the bytes, as a failure.
TEST(Send, LineThatNeverDrainsFailsWithinItsBound)
{
    for (std::size_t size : {1u, 960u}) {
        SCOPED_TRACE(size);
        SessionBench b;
        LineSession& g = b.session;
        ASSERT_EQ(g.OpenLine(), Step::Ok);
        b.line.neverDrains = true;
        EXPECT_EQ(b.run(g.SendText(Bytes(size, 'x'))), Step::LineFailed);
        EXPECT_GE(b.journal.now, 3000);
        EXPECT_LE(b.journal.now, static_cast<std::int64_t>(3000 + 2000 * size / 960 + 100));
    }
}

TEST(Send, OnAClosedLineFails)
{
    SessionBench b;
    EXPECT_EQ(b.run(b.session.SendText("x")), Step::LineFailed);
}

TEST(HexText, Table)
{
    const std::pair<unsigned char, const char*> cases[] = {
        {0x00, "0"}, {0x06, "6"}, {0x0F, "F"}, {0x10, "10"}, {0x15, "15"}, {0xD8, "D8"}, {0xFF, "FF"}};
    for (const auto& [byte, text] : cases)
        EXPECT_EQ(hexText(byte), text);
}

} // namespace
} // namespace orv::test

namespace orv::test {
namespace {

// Every close of the line comes right after a drain, and every write is
// drained before anything else goes to the line: bytes handed to the system
// are on the wire before the program moves on or lets the line go.
TEST(Drain, BeforeEveryCloseAndAfterEveryWrite)
{
    struct Case {
        const char* what;
        std::function<void(Bench&)> run;
    };
    const Case cases[] = {
        {"complete read", [](Bench& b) { b.readRace(); }},
        {"silent clock",
         [](Bench& b) {
             b.line.clock.answers = {std::nullopt};
             b.readRace();
         }},
        {"NAK limit",
         [](Bench& b) {
             b.line.clock.answers = {Bytes("\x15")};
             b.readRace();
         }},
        {"record not stored",
         [](Bench& b) {
             b.files.room = 0;
             b.readRace();
         }},
        {"SAIR right after a send",
         [](Bench& b) {
             b.loop.at(2001, [&b] { b.program.exitPressed(); });
             b.readRace();
         }},
        {"hex send",
         [](Bench& b) {
             b.window.typed = "0281";
             b.hexSend();
             b.exit();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench b;
        b.line.clock.records = {"R1", "R2"};
        b.line.msPerByte = 1;
        c.run(b);
        std::vector<std::string> line; // the calls on the line only
        for (const std::string& e : b.journal.entries)
            if (e.rfind("append", 0) != 0 && e.rfind("remove", 0) != 0 && e.rfind("sync", 0) != 0)
                line.push_back(e);
        ASSERT_EQ(std::count(line.begin(), line.end(), "close"), 1);
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == "close") {
                EXPECT_EQ(line.at(i - 1), "drain") << "close at " << i;
            }
            if (line[i].rfind("write", 0) == 0) {
                EXPECT_EQ(line.at(i + 1), "drain") << line[i] << " at " << i;
            }
        }
    }
}

// The drain comes once the buffer has emptied, not before: the buffer's
// bytes are still the program's to wait for.
TEST(Drain, AfterTheBufferHasEmptied)
{
    SessionBench b;
    LineSession& g = b.session;
    ASSERT_EQ(g.OpenLine(), Step::Ok);
    b.line.msPerByte = 50;
    EXPECT_EQ(b.run(g.SendText(Bytes(6, 'x'))), Step::Ok);
    EXPECT_GE(b.journal.now, 300);
    EXPECT_EQ(b.journal.entries.back(), "drain");
}

// A line held back at the close is let go after the bound a send has.
TEST(Drain, LineHeldBackIsClosedWithinTheBound)
{
    SessionBench b;
    LineSession& g = b.session;
    ASSERT_EQ(g.OpenLine(), Step::Ok);
    b.line.neverDrains = true;
    b.run(g.CloseLine());
    EXPECT_FALSE(b.line.isOpen());
    EXPECT_GE(b.journal.now, 3000);
    EXPECT_LE(b.journal.now, 3100);
}

} // namespace
} // namespace orv::test

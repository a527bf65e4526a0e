// The free hexadecimal send in the core: typed digits to bytes, and the click
// on the in-memory line.
#include "core/hex_send.hpp"
#include "core/texts.hpp"
#include "core_fakes.hpp"
#include "hex_send_cases.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace orv::test {
namespace {

TEST(HexLine, TypedDigitsToBytes)
{
    const std::pair<const char*, Bytes> cases[] = {
        {"0281", Bytes("\x02\x81")},
        {"ff", Bytes("\xFF")},
        {"FF", Bytes("\xFF")},
        {"123", Bytes("\x12\x03")},
        {"1Z", Bytes("\x01")},
        {"Z1", Bytes(1, '\0')},
        {"00410000", Bytes("\x00\x41\x00\x00", 4)},
        {"02 81 d8", Bytes("\x02\x81\xD8")},
        {"", Bytes()},
        // Pieces are characters, not bytes of their UTF-8 form.
        {"1é2", Bytes("\x01\x02")},
        {"é1", Bytes(1, '\0')},
        {"4\u00A01", Bytes("\x41")}, // a no-break space is a blank too
        // A byte sequence that is no UTF-8 character is one U+FFFD a byte:
        // a value past U+10FFFF, an overlong "1".
        {"1\xF6\x94\x94\x94"
         "2",
         Bytes("\x01\x00\x00", 3)},
        {"\xC0\xB1", Bytes(1, '\0')},
    };
    for (const auto& [typed, bytes] : cases) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(hex(hexLineToBytes(typed)), hex(bytes));
    }
}

// The line goes out twice on the chosen port, which is closed afterwards;
// the window stays and the button works again.
TEST(HexSend, SendsTwiceOnTheChosenPortThenCloses)
{
    Bench b;
    b.program.portChoice = 2;
    b.window.typed = "0281000a";
    b.hexSend();
    b.window.typed = "FF";
    b.hexSend();
    EXPECT_EQ(b.journal.entries,
              (std::vector<std::string>{"open 2 9600,n,8,1 0", "write 02 81 00 0A", "drain",
                                        "write 02 81 00 0A", "drain", "drain", "close", "open 2 9600,n,8,1 0",
                                        "write FF", "drain", "write FF", "drain", "drain", "close"}));
    EXPECT_EQ(b.window.transmit, Bytes("\xFF"));
    EXPECT_EQ(b.program.session().state().portNumber, 2);
    EXPECT_EQ(b.window.status, ".");
    EXPECT_TRUE(b.ends.empty());
}

// The shared table of presses (hex_send_cases.hpp), which the Qt window runs
// too: the line shown, and sent twice on the chosen port when it opens, which
// is closed again.
TEST(HexSend, Presses)
{
    for (const cases::HexPress& c : cases::hexPresses) {
        SCOPED_TRACE(c.what);
        Bench b;
        b.program.portChoice = c.portChoice;
        b.program.typeSettings(c.settings);
        b.line.refuseOpen = !c.portThere;
        b.window.typed = c.typed;
        b.hexSend();
        EXPECT_EQ(hex(b.line.fromHost), hex(c.sent ? c.line + c.line : Bytes()));
        EXPECT_EQ(hex(b.window.transmit), hex(c.line));
        EXPECT_EQ(b.window.status, c.status);
        EXPECT_EQ(b.program.session().state().portNumber, c.portChoice);
        if (c.sent) {
            ASSERT_FALSE(b.journal.entries.empty());
            EXPECT_EQ(b.journal.entries.front(),
                      "open " + std::to_string(c.portChoice) + " " + c.settings + " 0");
            EXPECT_EQ(b.journal.entries.back(), "close");
        }
        EXPECT_FALSE(b.line.isOpen());
        EXPECT_TRUE(b.ends.empty());
    }
}

// No port chosen: the port of the previous operation stays.
TEST(HexSend, NoPortChosenKeepsThePortNumber)
{
    Bench b;
    b.program.portChoice = 3;
    b.window.typed = "41";
    b.hexSend();
    b.program.portChoice = 0;
    b.hexSend();
    EXPECT_EQ(b.journal.entries.at(0), "open 3 9600,n,8,1 0");
    EXPECT_EQ(std::count(b.journal.entries.begin(), b.journal.entries.end(), "open 3 9600,n,8,1 0"), 2);
}

// How a run that only used the hex send ends: 0 when nothing failed,
// otherwise the first failure, whatever came after it.
TEST(HexSend, ExitStatusOfTheRun)
{
    struct Case {
        const char* what;
        std::vector<bool> opens; // one send per entry: does the line open
        ExitStatus exit;
    };
    const Case cases[] = {
        // No race read: whatever was sent, FEN4X.TXT is not this run's.
        {"nothing sent", {}, ExitStatus::EndedByTheUser},
        {"two good sends", {true, true}, ExitStatus::EndedByTheUser},
        {"port refused", {false}, ExitStatus::LineSetUpFailed},
        {"port refused, then a good send", {false, true}, ExitStatus::LineSetUpFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench b;
        b.window.typed = "41";
        for (bool opens : c.opens) {
            b.window.status.clear(); // each press is judged by what it shows itself
            b.line.refuseOpen = !opens;
            b.hexSend();
            EXPECT_EQ(b.window.status, opens ? "" : texts::lineFailure);
        }
        b.exit();
        EXPECT_EQ(b.ends, std::vector<ExitStatus>{c.exit});
    }
}

TEST(HexSend, SendThatCannotDrainIsALineFailure)
{
    Bench b;
    b.window.typed = "41";
    b.line.neverDrains = true;
    b.hexSend();
    EXPECT_EQ(b.window.status, texts::lineFailure);
    EXPECT_FALSE(b.line.isOpen());
    b.program.windowClosed();
    EXPECT_EQ(b.ends, std::vector<ExitStatus>{ExitStatus::ClockSilentOrLineLost});
}

} // namespace
} // namespace orv::test

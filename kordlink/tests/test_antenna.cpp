// RR on the in-memory line: ring lines, console texts, and how it ends.
#include "clock_reply.hpp"
#include "command_run.hpp"
#include "exit_codes.hpp"

namespace kord::test {
namespace {

const std::string kReading = "Reading rings - Press 'C' on TALVIX until beep and wait 5 seconds to stop\n";
const std::string kHold = "Hold Pigeon...\n";
const std::string kReceived = "Ring received...\n";

// One cycle of a clock that has a ring at its antenna.
std::vector<std::uint8_t> ringCycle(const std::vector<std::uint8_t>& code, std::uint8_t marker = 0x01,
                                    int checksumError = 0)
{
    ClockReply reply;
    reply.unsummed({marker});
    if (marker == 0x6C)
        reply.unsummed({9, 9, 9, 9, 9});
    return reply.restartSumAt(0x4F).data(code).bytes(checksumError);
}

using Antenna = CommandRun;

TEST_F(Antenna, RingsUntilEscapeDuringThePause)
{
    fake.clockSends(ringCycle({0x01, 0x02, 0xAB, 0xCD, 0xEF}));
    fake.clockSends(ringCycle({0x01, 0x02, 0xAB, 0xCD, 0xEF}, 0x6C)); // same ring, read twice
    fake.typeKeyAfterPrint(kReceived, 27, 2);

    EXPECT_EQ(run("RR"), kOk);
    EXPECT_EQ(output(), "0102ABCDEF\r\n0102ABCDEF\r\n");
    EXPECT_EQ(fake.console, kReading + kHold + kReceived + kReading + kHold + kReceived + "done");
    EXPECT_EQ(text(fake.written), "ADGSADGk\x37"
                                  "ADGSADGk\x37");
    int ringPauses = 0;
    for (const auto& e : fake.eventsOf(Event::Pause))
        ringPauses += e.value == 1500;
    EXPECT_EQ(ringPauses, 2);
}

TEST_F(Antenna, OtherKeysAreDroppedOnePerCycle)
{
    fake.keysWaitingAtStart("\x1b"); // typed before the start: never counts
    fake.clockSends(ringCycle({1, 2, 3, 4, 5}));
    fake.clockSends(ringCycle({6, 7, 8, 9, 10}));
    fake.clockSends(ringCycle({11, 12, 13, 14, 15}));
    fake.typeKeyAfterPrint(kReceived, 'a');
    fake.typeKeyAfterPrint(kReceived, 'b');
    fake.typeKeyAfterPrint(kReceived, 27, 3);
    // 'a' and 'b' arrive together: one is taken per cycle, so Escape waits a cycle more.
    EXPECT_EQ(run("RR"), kOk);
    EXPECT_EQ(output(), "0102030405\r\n060708090A\r\n0B0C0D0E0F\r\n");
}

TEST_F(Antenna, EscapeWhileHoldingGivesError)
{
    fake.clockSends(ringCycle({1, 2, 3, 4, 5}));
    fake.clockSends({'O', 'O'}); // accepted, then no ring comes
    fake.typeKeyAfterPrint(kHold, 27, 2);
    EXPECT_EQ(run("RR"), kExchangeFailed);
    EXPECT_EQ(output(), "0102030405\r\nError");
    EXPECT_EQ(fake.console.find("done"), std::string::npos);
}

TEST_F(Antenna, FailuresAndWhatTheFileKeeps)
{
    struct Case {
        std::vector<std::uint8_t> secondCycle;
        int code;
        const char* tail;
    };
    const Case cases[] = {
        {{'C'}, kExchangeFailed, "Error"},                           // not ready
        {{'O', 'O', 0xFF}, kExchangeFailed, "Error"},                // marker 0xFF
        {ringCycle({1, 1, 1, 1, 1}, 0x01, +1), kExchangeFailed, ""}, // bad checksum: nothing appended
        {{'O', 'C'}, kAnswerC, ""},
        {{'O', 'G'}, kAnswerG, ""},
    };
    for (const auto& c : cases) {
        FakeLine f;
        TempDir d;
        f.clockSends(ringCycle({0xA0, 0, 0, 0, 0x0B}));
        f.clockSends(c.secondCycle);
        const std::string path = d.file("rings.txt");
        EXPECT_EQ(runKordlink(f, {"1", "RR", path}), c.code);
        EXPECT_EQ(readFile(path), std::string("A00000000B\r\n") + c.tail);
    }
}

} // namespace
} // namespace kord::test

// The G commands on the in-memory line: the bytes they ask for and the exact
// files they write.
#include "clock_reply.hpp"
#include "command_run.hpp"
#include "exit_codes.hpp"

namespace kord::test {
namespace {

// Builds a 102-byte fancier record: each value is copied into the front of a zero-filled field of
// its width.
std::vector<std::uint8_t> fancierRecord()
{
    // Seven fields of 9, 21, 26, 7, 21, 9, 9 bytes, text padded with 0x00.
    std::vector<std::uint8_t> r;
    const std::pair<std::string_view, std::size_t> fields[] = {
        {"123456", 9}, {"Ana Lima", 21}, {"Rua Nova 4", 26}, {"4000", 7},
        {"Porto", 21}, {"", 9},          {"ZZ\xFF", 9}};
    for (auto [value, width] : fields) {
        std::vector<std::uint8_t> f(width, 0x00);
        std::copy(value.begin(), value.end(), f.begin());
        r.insert(r.end(), f.begin(), f.end());
    }
    return r;
}

// The expected file has each field padded with spaces to its width, and CRLF after the third
// field. That makes 102 + 2 = 104 characters.
std::string expectedFancierFile()
{
    // This assumes v.size() <= w. A longer value would wrap the subtraction to a huge size.
    auto pad = [](std::string v, std::size_t w) { return v + std::string(w - v.size(), ' '); };
    return pad("123456", 9) + pad("Ana Lima", 21) + pad("Rua Nova 4", 26) + "\r\n" + pad("4000", 7) +
           pad("Porto", 21) + pad("", 9) + pad("ZZ\xFF", 9);
}

using Downloads = CommandRun;

TEST_F(Downloads, FancierDataFileHasFixedWidthsWithZerosAsSpaces)
{
    fake.clockSends(ClockReply().data(fancierRecord()).bytes());
    EXPECT_EQ(run("GF"), kOk);
    EXPECT_EQ(output(), expectedFancierFile());
    EXPECT_EQ(output().size(), 104u);
    // The status query "ADGS" is sent, then "ADGl" with its sum: 65+68+71+108 = 312, which wraps
    // to 0x38.
    EXPECT_EQ(text(fake.written), "ADGSADGl\x38");
}

TEST_F(Downloads, WholeTransferCommandsWriteNothingButErrorOnABadChecksum)
{
    struct Case {
        const char* command;
        std::vector<std::uint8_t> data;
    };
    const Case cases[] = {
        {"GF", fancierRecord()},
        {"GR",
         {0, 1, 'A', 'B', 'C', 'D', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'm', 1, 2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        // bytes(+1) sends a checksum one too high. Whole-transfer commands then replace everything
        // with just "Error".
        fake.clockSends(ClockReply().data(c.data).bytes(+1));
        EXPECT_EQ(run(c.command), kExchangeFailed) << c.command;
        EXPECT_EQ(output(), "Error") << c.command;
    }
}

TEST_F(Downloads, RingListFile)
{
    // The ring count is 2, written to the file as "0002".
    std::vector<std::uint8_t> data{0x00, 0x02};
    const std::string ring1("NL"
                            "22"
                            "1234567\x00"
                            "89"
                            "M",
                            15);
    data.insert(data.end(), ring1.begin(), ring1.end());
    // Of these five bytes, the first four are written as hex ("0A1BC2FF") and the fifth does not
    // appear in the file.
    data.insert(data.end(), {0x0A, 0x1B, 0xC2, 0xFF, 0x77});
    const std::string ring2("BE"
                            "19"
                            "0000000001"
                            "\x00",
                            15);
    data.insert(data.end(), ring2.begin(), ring2.end());
    data.insert(data.end(), {0x00, 0x00, 0x00, 0x01, 0x00});
    fake.clockSends(ClockReply().data(data).bytes());

    EXPECT_EQ(run("GR"), kOk);
    // Each ring line is 2+1+2+1+10+1+1+8+2 = 28 characters. The 0x00 inside the text is copied as
    // is, not turned into a space.
    EXPECT_EQ(output(), std::string("0002\r\n"
                                    "NL-22-1234567\x00"
                                    "89 M0A1BC2FF\r\n"
                                    "BE-19-0000000001 \x00"
                                    "00000001\r\n",
                                    6 + 28 + 28));
    // 65+68+71+'r'(114) = 318, which wraps to 0x3E.
    EXPECT_EQ(text(fake.written), "ADGSADGr\x3E");
}

TEST_F(Downloads, ClockWithNoRings)
{
    fake.clockSends(ClockReply().data({0, 0}).bytes());
    EXPECT_EQ(run("GR"), kOk);
    EXPECT_EQ(output(), "0000\r\n");
}

TEST_F(Downloads, RingCountTheTableCannotHoldFailsBeforeAnyRing)
{
    // Both 0xFFFF (65535) and 0x0A29 (2601) exceed the 2600-ring table.
    for (std::vector<std::uint8_t> count : {std::vector<std::uint8_t>{0xFF, 0xFF}, {0x0A, 0x29} /* 2601 */}) {
        FakeLine f;
        f.clockSends(ClockReply().data(count).data(std::vector<std::uint8_t>(40, 'R')).bytes());
        TempDir d;
        const std::string path = d.file("out.txt");
        EXPECT_EQ(runKordlink(f, {"1", "GR", path}), kExchangeFailed);
        EXPECT_EQ(readFile(path), "Error");
        // The 40 ring bytes plus one more byte stay unread, which proves the count is rejected
        // before any ring is read.
        EXPECT_EQ(f.pendingClockBytes(), 41u) << "no ring byte is read";
    }
}

// One record stream per command: the code byte that ends the command, the record size, and whether
// a leading 0x00 is a filler.
struct Stream {
    const char* command;
    std::uint8_t code;
    std::size_t size;
    bool zeroIsFiller;
};
const Stream kStreams[] = {{"GV", 'v', 86, false}, {"GC", 'g', 63, true}, {"GH", 'h', 25, false}};

TEST_F(Downloads, RecordStreamsWriteEachRecordWithCRLFAndDropFillers)
{
    for (const auto& s : kStreams) {
        FakeLine f;
        TempDir d;
        const auto r1 = record(s.size, 'A', 0x00);
        const auto r2 = record(s.size, 'B', 0xFF);
        const auto zeroRecord = record(s.size, 0x00, 'z');
        ClockReply reply;
        // Bytes outside the sum are fed before and between records. They are not written, and they
        // do not count toward the checksum.
        reply.unsummed({0xFF, 0xFF}).data(r1).unsummed({0xFF}).data(r2);
        std::string expected = text(r1) + "\r\n" + text(r2) + "\r\n";
        if (s.zeroIsFiller) {
            reply.unsummed({0x00, 0x00});
        } else {
            reply.data(zeroRecord); // a 0x00 at a record start begins a record here
            expected += text(zeroRecord) + "\r\n";
        }
        // A record starting with 'X' ends the stream.
        reply.data(record(s.size, 'X', 'e')); // end record: read, counted, not written
        f.clockSends(reply.bytes());

        const std::string path = d.file("out.txt");
        EXPECT_EQ(runKordlink(f, {"1", s.command, path}), kOk) << s.command;
        EXPECT_EQ(readFile(path), expected) << s.command;
        EXPECT_EQ(f.pendingClockBytes(), 0u) << s.command;
        // The last byte sent is the command's sum, so each stream is checked for sending its own
        // code.
        EXPECT_EQ(f.written.back(), static_cast<std::uint8_t>('A' + 'D' + 'G' + s.code)) << s.command;
    }
}

TEST_F(Downloads, StreamThatStartsWithTheEndRecordLeavesAnEmptyFile)
{
    fake.clockSends(ClockReply().data(record(86, 'X', 0)).bytes());
    EXPECT_EQ(run("GV"), kOk);
    EXPECT_EQ(output(), "");
}

TEST_F(Downloads, BadStreamChecksumKeepsTheRecordsAndAppendsError)
{
    const auto r1 = record(25, 'H', '1');
    // bytes(+3) corrupts only the checksum. Records already written stay in the file, and "Error"
    // is appended.
    fake.clockSends(ClockReply().data(r1).data(record(25, 'X', 0)).bytes(+3));
    EXPECT_EQ(run("GH"), kExchangeFailed);
    EXPECT_EQ(output(), text(r1) + "\r\nError");
}

TEST_F(Downloads, EscapeOnceAtARecordStartIsDroppedAndCountsOne)
{
    const auto r1 = record(25, 'H', '1');
    ClockReply reply;
    reply.data(r1);
    // The reply is sent without its closing bytes, so the stream stalls right after r1.
    fake.clockSends(reply.unfinished());
    fake.clockSilentFor(1000);
    fake.pressEscapeAt(500);
    ClockReply rest;
    // The sum resumes one higher: the dropped Escape counts as one.
    rest.restartSumAt(static_cast<std::uint8_t>(reply.checksum() + 1)).data(record(25, 'X', 0));
    auto tail = rest.bytes();
    // The first two bytes of a fresh reply are skipped, so only the continuation of the same frame
    // is sent.
    fake.clockSends(std::vector<std::uint8_t>(tail.begin() + 2, tail.end()));
    EXPECT_EQ(run("GH"), kOk);
    EXPECT_EQ(output(), text(r1) + "\r\n");
}

TEST_F(Downloads, EscapeTwiceOnASilentStreamEndsItKeepingTheRecords)
{
    const auto r1 = record(86, 'V', '1');
    fake.clockSends(ClockReply().data(r1).unfinished());
    fake.pressEscapeAt(10000);
    // Two Escapes with no byte between them end the stream. r1 is kept and "Error" is appended.
    fake.pressEscapeAt(20000);
    EXPECT_EQ(run("GV"), kExchangeFailed);
    EXPECT_EQ(output(), text(r1) + "\r\nError");
}

TEST_F(Downloads, EscapeTwiceWithAByteBetweenDoesNotEndTheStream)
{
    const auto r1 = record(86, 'V', '1');
    ClockReply reply;
    reply.data(r1);
    fake.clockSends(reply.unfinished());
    fake.pressEscapeAt(1000);
    fake.clockSilentFor(1500);
    // One byte arriving between the two Escapes means they are no longer counted as a pair.
    fake.clockSends({0xFF});
    fake.pressEscapeAt(3000);
    fake.clockSilentFor(2000);
    ClockReply rest;
    // The sum resumes two higher, one for each Escape that was dropped.
    rest.restartSumAt(static_cast<std::uint8_t>(reply.checksum() + 2)).data(record(86, 'X', 0));
    auto tail = rest.bytes();
    fake.clockSends(std::vector<std::uint8_t>(tail.begin() + 2, tail.end()));
    EXPECT_EQ(run("GV"), kOk);
    EXPECT_EQ(output(), text(r1) + "\r\n");
}

TEST_F(Downloads, AByteLostInsideTheDataEndsTheFrameAtOnce)
{
    // The clock stalls after `before`: one Escape ends the command, the
    // records completed before stay, an incomplete one is not written.
    const auto flight = record(86, 'V', '1');
    // Each scripted reply starts with the two 'O' answers, followed by the given parts.
    auto bytes = [](std::initializer_list<std::vector<std::uint8_t>> parts) {
        std::vector<std::uint8_t> all{'O', 'O'};
        for (const auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    struct Case {
        const char* command;
        std::vector<std::uint8_t> before;
        std::string file;
    };
    const Case cases[] = {
        {"GF", bytes({std::vector<std::uint8_t>(50, 'f')}), "Error"},
        {"GR", bytes({{0x00}}), "Error"}, // the count
        {"GR", bytes({{0x00, 0x02}, std::vector<std::uint8_t>(25, 'r')}), "Error"},
        {"GV", bytes({flight, {0xFF, 'V'}, std::vector<std::uint8_t>(10, '2')}), text(flight) + "\r\nError"},
        {"GH", bytes({{'H', 'h', 'h'}}), "Error"},
        {"RR", bytes({{0x01, 0x0A, 0x0B}}), ""}, // the ring's code: nothing appended
        {"RR", bytes({{0x6C, 9, 9}}), ""},       // the bytes after an 'l' marker
    };
    for (const auto& c : cases) {
        FakeLine f;
        TempDir d;
        f.clockSends(c.before);
        f.clockLosesAByte();
        // The 30 'z' bytes after the loss must stay unread, showing that the frame ends at the
        // lost byte.
        f.clockSends(std::vector<std::uint8_t>(30, 'z'));
        const std::string path = d.file("out.txt");
        EXPECT_EQ(runKordlink(f, {"1", c.command, path}), kExchangeFailed) << c.command;
        EXPECT_EQ(readFile(path), c.file) << c.command;
        EXPECT_EQ(f.pendingClockBytes(), 30u) << c.command << ": no read after the lost byte";
    }
}

TEST_F(Downloads, AChecksumByteLostToEscapeNeverPasses)
{
    // Each time the receive sum is 0xFF, the value a lost byte reads as.
    std::vector<std::uint8_t> fancier(102, 0x00);
    // 0x4F ('O') + 0xB0 = 0xFF, so the receive sum is 0xFF when the checksum byte is lost.
    fancier[0] = 0xB0;
    auto endRecord = record(25, 'X', 0x00);
    // 'O' + 'X' + 0x58 = 0xFF, so the end record brings the sum to 0xFF as well.
    endRecord[1] = 0xFF - 'O' - 'X';
    struct Case {
        const char* command;
        std::vector<std::uint8_t> clock;
        std::string file;
    };
    const Case cases[] = {
        {"GF", ClockReply().data(fancier).unfinished(), "Error"},
        {"GH", ClockReply().data(endRecord).unfinished(), "Error"},
        {"RR", ClockReply().unsummed({0x01}).data({0xB0, 0, 0, 0, 0}).unfinished(), ""},
    };
    for (const auto& c : cases) {
        FakeLine f;
        TempDir d;
        f.clockSends(c.clock);
        f.clockLosesAByte();
        const std::string path = d.file("out.txt");
        EXPECT_EQ(runKordlink(f, {"1", c.command, path}), kExchangeFailed) << c.command;
        EXPECT_EQ(readFile(path), c.file) << c.command;
    }
}

std::vector<std::uint8_t> serialBlock() { return {'T', 'X', '0', 0x00, '1', '2', '3', '4', '5', '6'}; }

TEST_F(Downloads, DataWithSerialRunsThreeFramesIntoOneFile)
{
    const auto flight = record(86, 'F', 'f');
    const auto clocked = record(63, 'C', 'c');
    fake.clockSends(ClockReply().data(flight).data(record(86, 'X', 0)).bytes());
    fake.clockSends(ClockReply().unsummed({0x00}).data(clocked).data(record(63, 'X', 0)).bytes());
    fake.clockSends(ClockReply().data(serialBlock()).bytes());

    EXPECT_EQ(run("GD"), kOk);
    // The serial block's 0x00 is written as a space: "TX0 123456".
    EXPECT_EQ(output(), text(flight) + "\r\n" + text(clocked) + "\r\n" + "TX0 123456");
    // Three frames, each with its own status query and sum: 'v' gives 0x42, 'g' gives 0x33 and 'f'
    // gives 0x32.
    EXPECT_EQ(text(fake.written), "ADGSADGv\x42"
                                  "ADGSADGg\x33"
                                  "ADGSADGf\x32");
    int stepPauses = 0;
    for (const auto& e : fake.eventsOf(Event::Pause))
        stepPauses += e.value == 2000;
    EXPECT_EQ(stepPauses, 2);
    EXPECT_EQ(fake.openedDigits.size(), 4u) << "the dispatcher's open and one per frame";
}

TEST_F(Downloads, DataWithFancierEndsWithTheFancierLines)
{
    // Empty flight and clocked streams contribute nothing, so the file holds only the fancier
    // lines.
    fake.clockSends(ClockReply().data(record(86, 'X', 0)).bytes());
    fake.clockSends(ClockReply().data(record(63, 'X', 0)).bytes());
    fake.clockSends(ClockReply().data(fancierRecord()).bytes());
    EXPECT_EQ(run("GE"), kOk);
    EXPECT_EQ(output(), expectedFancierFile());
}

TEST_F(Downloads, CompositeStopsAtTheFailingStep)
{
    const auto flight = record(86, 'F', 'f');
    const auto clocked = record(63, 'C', 'c');
    fake.clockSends(ClockReply().data(flight).data(record(86, 'X', 0)).bytes());
    fake.clockSends(ClockReply().data(clocked).data(record(63, 'X', 0)).bytes(+1));
    fake.clockSends(ClockReply().data(serialBlock()).bytes());

    EXPECT_EQ(run("GD"), kExchangeFailed);
    EXPECT_EQ(output(), text(flight) + "\r\n" + text(clocked) + "\r\nError");
    // The checksum failure in the second frame stops GD before the third frame's query.
    EXPECT_EQ(statusQueries(), 2) << "the serial block is not asked for";
}

TEST_F(Downloads, RefusedCommandEndsTheRunKeepingFinishedSections)
{
    const std::pair<std::uint8_t, int> answers[] = {
        {'C', kAnswerC}, {'G', kAnswerG}, {'?', kAnswerOther}, {0xFF, kAnswerLost}};
    for (auto [answer, code] : answers) {
        FakeLine f;
        TempDir d;
        const auto flight = record(86, 'F', 'f');
        f.clockSends(ClockReply().data(flight).data(record(86, 'X', 0)).bytes());
        f.clockSends(ClockReply(answer).bytes());
        const std::string path = d.file("out.txt");
        EXPECT_EQ(runKordlink(f, {"1", "GE", path}), code) << int(answer);
        EXPECT_EQ(readFile(path), text(flight) + "\r\n");
        // The byte scripted after the refusal stays unread, so the run stops right at the refusal.
        EXPECT_EQ(f.pendingClockBytes(), 1u) << "the byte after the refusal is not read";
        // 18 bytes is the first frame's 9 plus the second frame's 9. No third frame is sent.
        EXPECT_EQ(f.written.size(), 18u) << "nor sent";
    }
}

TEST_F(Downloads, StatusQueryNotAnsweredGivesError)
{
    // A 'G' answer to the status query stops the command before the command itself is sent.
    fake.clockSends({'G'});
    EXPECT_EQ(run("GF"), kExchangeFailed);
    EXPECT_EQ(output(), "Error");
    EXPECT_EQ(text(fake.written), "ADGS");
}

TEST_F(Downloads, OutputThatCannotBeWrittenIsNotSuccess)
{
    // /dev/full accepts the open but fails the write, so a good transfer still ends in
    // kFileFailed.
    out = "/dev/full";
    fake.clockSends(ClockReply().data(fancierRecord()).bytes());
    EXPECT_EQ(run("GF"), kFileFailed);
}

} // namespace
} // namespace kord::test

// The files kordlink writes and reads back, with no line at all.
#include "fancier_file.hpp"
#include "record_lines.hpp"
#include "ring_list_file.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace kord::test {
namespace {

// Bytes not given stay 0x00, because r is value-initialised; the text must not be longer than the
// record.
FancierRecord recordOf(std::string_view bytes)
{
    FancierRecord r{};
    std::copy(bytes.begin(), bytes.end(), r.begin());
    return r;
}

TEST(FancierFile, WrittenWithZerosAsSpacesAndALineEndAfterField3)
{
    FancierRecord r{};
    r[0] = 'A';
    r[55] = 'z';  // last byte of field 3
    r[56] = 0xFF; // first byte of field 4
    const std::string file = FormatFancierFile(r);
    ASSERT_EQ(file.size(), kFancierFileSize);
    EXPECT_EQ(file.substr(0, 2), "A ");
    // Byte 55 ends field 3, so CR LF follows it and record byte 56 lands at file offset 58. The
    // file is therefore two bytes longer than the record.
    EXPECT_EQ(file.substr(55, 4), "z\r\n\xFF");
    EXPECT_EQ(file.find('\0'), std::string::npos);
}

TEST(FancierFile, ReadAtFixedPositionsWithEveryFieldTerminated)
{
    std::string full;
    // Cycling from '!' over 90 values keeps every byte printable and non-zero, so each 0x00
    // expected in the record comes only from a field end.
    for (int i = 0; i < 104; ++i)
        full += static_cast<char>('!' + i % 90);
    std::string sent = full;
    // Dropping the CR LF at offsets 56–57 leaves the 102 record bytes. The field ends 8, 29, 55,
    // 62, 83, 92 and 101 then read as 0x00, whatever the file holds there.
    sent.erase(56, 2);
    for (std::size_t end : {8, 29, 55, 62, 83, 92, 101})
        sent[end] = '\0';

    struct Case {
        std::string file;
        std::optional<std::string> record; // the 102 bytes sent
    };
    const Case cases[] = {
        {full, sent},
        {full + "more", sent}, // only 104 bytes are read
        // Field 7 may end early (an editor trimmed its blanks): 0x00 for what is missing.
        {full.substr(0, 103), sent},
        {full.substr(0, 95), sent.substr(0, 93) + std::string(9, '\0')},
        {full.substr(0, 94), std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto record = ParseFancierFile(c.file);
        // The file size is printed so that a failure names its case.
        ASSERT_EQ(record.has_value(), c.record.has_value()) << c.file.size();
        if (record) {
            EXPECT_EQ(*record, recordOf(*c.record)) << c.file.size();
        }
    }
}

TEST(FancierFile, ADownloadedFileReadsBackAsTheRecordWithTerminators)
{
    FancierRecord r{};
    for (std::size_t i = 0; i < r.size(); ++i)
        r[i] = static_cast<std::uint8_t>(i % 3 == 0 ? 0x00 : 'a' + i % 26);
    FancierRecord expected = r;
    for (std::size_t i = 0; i < r.size(); ++i)
        if (r[i] == 0x00)
            expected[i] = ' '; // a space stays a space on the way back
    // Field ends read back as 0x00 even where the file held a space or a letter.
    for (std::size_t end : {8, 29, 55, 62, 83, 92, 101})
        expected[end] = 0x00;
    EXPECT_EQ(ParseFancierFile(FormatFancierFile(r)), std::optional(expected));
}

Ring ring(std::string_view text14, std::uint8_t mark, std::array<std::uint8_t, 5> code)
{
    Ring r;
    // The 14 characters split 2, 2 and 10 into group1, group2 and group3.
    std::copy(text14.begin(), text14.begin() + 2, r.group1);
    std::copy(text14.begin() + 2, text14.begin() + 4, r.group2);
    std::copy(text14.begin() + 4, text14.end(), r.group3);
    r.mark = mark;
    std::copy(code.begin(), code.end(), r.code);
    return r;
}

bool sameRing(const Ring& a, const Ring& b)
{
    // Compares each field byte by byte: the groups, the mark and all five code bytes.
    return std::equal(a.group1, a.group1 + 2, b.group1) && std::equal(a.group2, a.group2 + 2, b.group2) &&
           std::equal(a.group3, a.group3 + 10, b.group3) && a.mark == b.mark &&
           std::equal(a.code, a.code + 5, b.code);
}

TEST(RingListFile, WrittenAsCountAndOneLinePerRing)
{
    // The literal is split after "\x00" so that the hex escape does not take in the '8' and '9'.
    // The explicit length 14 keeps the embedded 0x00.
    const RingList rings{ring(std::string_view("NL221234567\x00"
                                               "89",
                                               14),
                              'M', {0x0A, 0x1B, 0xC2, 0xFF, 0x77})};
    // The expected line is "0001" CR LF, then the groups joined by '-', a space, the mark, and the
    // first four code bytes in capital hex. The fifth byte, 0x77, is not written. That gives 6 +
    // 28 = 34 bytes.
    EXPECT_EQ(FormatRingList(rings), std::string("0001\r\nNL-22-1234567\x00"
                                                 "89 M0A1BC2FF\r\n",
                                                 34));
    EXPECT_EQ(FormatRingList({}), "0000\r\n");
}

std::string ringLines(std::size_t count)
{
    std::string lines;
    for (std::size_t i = 0; i < count; ++i)
        lines += "AB-CD-0123456789 x0A1B2C3D\r\n";
    return lines;
}

TEST(RingListFile, CountAsACLibraryReadsIt)
{
    struct Case {
        std::string head;
        RingListRead read;
        std::size_t count;
    };
    const Case cases[] = {
        {"0000\r\n", RingListRead::Read, 0},
        {" 2\r\n\r\n", RingListRead::Read, 2},
        {"+3x \r\n", RingListRead::Read, 3},
        {"12345\n", RingListRead::Read,
         1234}, // the count is four characters; lines begin at the seventh byte
        {"abcd\r\n", RingListRead::CountWithoutDigits, 0},
        {"\r\nAB", RingListRead::CountWithoutDigits, 0}, // a blank first line
        {"  +", RingListRead::CountWithoutDigits, 0},
        {"0000", RingListRead::Read, 0}, // an empty list needs no line end
        {"2600\r\n", RingListRead::Read, 2600},
        {"-0\r\n\r\n", RingListRead::Read, 0},
        {"2601\r\n", RingListRead::CountOutOfRange, 0},
        {"9999\r\n", RingListRead::CountOutOfRange, 0},
        {"-1\r\n\r\n", RingListRead::CountOutOfRange, 0},
    };
    for (const auto& c : cases) {
        RingList rings;
        EXPECT_EQ(ParseRingList(c.head + ringLines(c.count), rings), c.read) << c.head;
        if (c.read == RingListRead::Read) {
            EXPECT_EQ(rings.size(), c.count) << c.head;
        }
    }
}

TEST(RingListFile, CodeDigits)
{
    struct Case {
        std::string line; // after "0001\r\n"
        Ring ring;
    };
    const Case cases[] = {
        {"AB-CD-0123456789 x0A1B2C3D\r\n", ring("ABCD0123456789", 'x', {0x0A, 0x1B, 0x2C, 0x3D, 0})},
        // A digit in lower case is worth what its capital is (not 0x2A for '0' 'a').
        {"AB-CD-0123456789 x0a1b2c3d\r\n", ring("ABCD0123456789", 'x', {0x0A, 0x1B, 0x2C, 0x3D, 0})},
        {"AB-CD-0123456789 xfFeEaBcD\r\n", ring("ABCD0123456789", 'x', {0xFF, 0xEE, 0xAB, 0xCD, 0})},
        // The separators, the space and the line end are not looked at.
        {"AB?CD?0123456789?xFFFFFFFF..", ring("ABCD0123456789", 'x', {0xFF, 0xFF, 0xFF, 0xFF, 0})},
    };
    for (const auto& c : cases) {
        RingList rings;
        ASSERT_EQ(ParseRingList("0001\r\n" + c.line, rings), RingListRead::Read) << c.line;
        ASSERT_EQ(rings.size(), 1u);
        EXPECT_TRUE(sameRing(rings[0], c.ring)) << c.line;
    }
}

TEST(RingListFile, ListsThatCannotGoToTheClockAsTheyStand)
{
    const std::string line = "AB-CD-0123456789 x0A1B2C3D\r\n";
    struct Case {
        std::string file;
        RingListRead read;
    };
    const Case cases[] = {
        {"", RingListRead::CountWithoutDigits},
        {"0002\r\n" + line, RingListRead::MissingLines},
        {"0001\r\n" + line.substr(0, 25), RingListRead::MissingLines},
        {"0001\r\n" + line.substr(0, 26), RingListRead::Read}, // the line end is never sent
        {"0001\r\nAB-CD-0123456789 x0A1B2G3D\r\n", RingListRead::CodeNotHexadecimal},
        {"0002\r\n" + line + "AB-CD-0123456789 x 0A1B2C3\r\n", RingListRead::CodeNotHexadecimal},
        {"0001\r\n" + line + "anything after the count's lines", RingListRead::Read},
    };
    for (const auto& c : cases) {
        RingList rings;
        EXPECT_EQ(ParseRingList(c.file, rings), c.read) << c.file;
    }
}

TEST(RingListFile, ADownloadedListReadsBackWithoutTheFifthCodeByte)
{
    RingList rings;
    for (std::uint8_t i = 0; i < 3; ++i)
        rings.push_back(ring("BE190000000001", static_cast<std::uint8_t>(i), {i, 0xAB, 0x00, 0xFF, 0x99}));
    RingList back;
    ASSERT_EQ(ParseRingList(FormatRingList(rings), back), RingListRead::Read);
    ASSERT_EQ(back.size(), rings.size());
    for (std::size_t i = 0; i < rings.size(); ++i) {
        // The list file carries only four code bytes, so the fifth reads back as 0x00.
        rings[i].code[4] = 0x00;
        EXPECT_TRUE(sameRing(back[i], rings[i])) << i;
    }
}

TEST(RecordLines, StreamRecordsAntennaRingsAndTheSerialBlock)
{
    const std::uint8_t record[] = {'A', 0x00, 0xFF};
    // A stream record is written byte for byte, 0x00 included, and then CR LF is added.
    EXPECT_EQ(FormatStreamRecord(record, 3), std::string("A\0\xFF\r\n", 5));
    const std::uint8_t code[5] = {0x01, 0x02, 0xAB, 0xCD, 0xEF};
    // An antenna ring writes all five code bytes, unlike a ring-list line.
    EXPECT_EQ(FormatAntennaRing(code), "0102ABCDEF\r\n");
    const std::uint8_t serial[] = {'T', 0x00, '1'};
    EXPECT_EQ(ZerosAsSpaces(serial, 3), "T 1");
}

} // namespace
} // namespace kord::test

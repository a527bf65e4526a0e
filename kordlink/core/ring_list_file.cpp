/*
 * Writes a ring list as the count line and one fixed-width line per ring, and reads such text back
 * into rings. Parsing checks the count, then that every announced line is present, then that every
 * code digit is hexadecimal, and only then fills the list, so a refused file leaves rings as they
 * were. Each refusal records a byte offset and what was expected there.
 */
#include "ring_list_file.hpp"
#include "tr.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace kord {

namespace {

// Only hexadecimal digits get here; a lower-case one is worth what its capital is.
int digitValue(std::uint8_t c) { return c <= '9' ? c - '0' : std::toupper(c) - 'A' + 10; }

// The cast matters because isxdigit takes only values an unsigned char can hold, and a char may be
// negative.
bool hexadecimal(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

} // namespace

std::string FormatRingList(const RingList& rings)
{
    char text[16];
    // %04d pads to four digits, so 3 rings give "0003" and CR LF, the six bytes kept.
    std::snprintf(text, sizeof text, "%04d\r\n", static_cast<int>(rings.size()));
    std::string file(text, kRingCountLineSize);
    for (const Ring& ring : rings) {
        file.append(std::begin(ring.group1), std::end(ring.group1));
        file += '-';
        file.append(std::begin(ring.group2), std::end(ring.group2));
        file += '-';
        file.append(std::begin(ring.group3), std::end(ring.group3));
        file += ' ';
        file += static_cast<char>(ring.mark);
        std::snprintf(text, sizeof text, "%02X%02X%02X%02X\r\n", ring.code[0], ring.code[1], ring.code[2],
                      ring.code[3]);
        // Eight hexadecimal digits plus CR LF; the fifth code byte is not written.
        file.append(text, kRingCodeDigits + 2);
    }
    return file;
}

RingListRead ParseRingList(std::string_view file, RingList& rings, InputFault* fault)
{
    const auto refuse = [fault](RingListRead why, std::size_t at, std::string expected) {
        if (fault != nullptr)
            *fault = {at, std::move(expected)};
        return why;
    };
    // Zero-filled, so a file shorter than four bytes still gives atoi a terminated string.
    char countText[5] = {};
    file.substr(0, 4).copy(countText, 4);
    // The number as atoi reads it: blanks, a sign, then at least one digit.
    std::size_t digit = 0;
    while (digit < 4 && std::isspace(static_cast<unsigned char>(countText[digit])))
        ++digit;
    if (digit < 4 && (countText[digit] == '+' || countText[digit] == '-'))
        ++digit;
    // "  7 " passes the blanks and finds 7; "  + " reaches a sign with no digit after it and is
    // refused at offset 3.
    if (digit >= 4 || !std::isdigit(static_cast<unsigned char>(countText[digit])))
        return refuse(RingListRead::CountWithoutDigits, std::min(digit, file.size()),
                      i18n::tr("the ring count: up to four decimal digits (0000 for an empty list)"));
    const int count = std::atoi(countText);
    if (count < 0 || count > static_cast<int>(kRingTableSize))
        return refuse(RingListRead::CountOutOfRange, 0,
                      i18n::tr("a ring count from 0 to %s", std::to_string(kRingTableSize)));
    const auto ringCount = static_cast<std::size_t>(count);
    const auto lineAt = [](std::size_t r) { return kRingCountLineSize + kRingLineSize * r; };
    // Only the last announced line is measured, and without its CR LF: with count 2 the file needs
    // 6 + 28 + 26 = 60 bytes.
    if (ringCount > 0 && file.size() < lineAt(ringCount - 1) + kRingLineUsed) {
        // Names the first incomplete line by counting whole 28-byte lines after the count line.
        const std::size_t r =
            file.size() < kRingCountLineSize ? 0 : (file.size() - kRingCountLineSize) / kRingLineSize;
        return refuse(RingListRead::MissingLines, file.size(),
                      i18n::tr("ring line %s of the %s the count announces (%s bytes and CR LF)",
                               std::to_string(r + 1), std::to_string(ringCount),
                               std::to_string(kRingLineUsed)));
    }
    for (std::size_t r = 0; r < ringCount; ++r) {
        const std::string_view digits = file.substr(lineAt(r) + kRingCodeAt, kRingCodeDigits);
        if (const auto bad = std::find_if_not(digits.begin(), digits.end(), hexadecimal); bad != digits.end())
            return refuse(RingListRead::CodeNotHexadecimal,
                          lineAt(r) + kRingCodeAt + static_cast<std::size_t>(bad - digits.begin()),
                          i18n::tr("a hexadecimal digit of the ring code"));
    }

    // Reached only after every check passed; assign drops whatever rings held.
    rings.assign(ringCount, Ring{});
    for (std::size_t r = 0; r < ringCount; ++r) {
        const auto* line = reinterpret_cast<const std::uint8_t*>(file.data()) + lineAt(r);
        Ring& ring = rings[r];
        std::copy_n(line + kRingGroup1At, sizeof ring.group1, ring.group1);
        std::copy_n(line + kRingGroup2At, sizeof ring.group2, ring.group2);
        std::copy_n(line + kRingGroup3At, sizeof ring.group3, ring.group3);
        ring.mark = line[kRingMarkAt];
        for (std::size_t b = 0; b < kRingCodeDigits / 2; ++b)
            ring.code[b] = static_cast<std::uint8_t>(16 * digitValue(line[kRingCodeAt + 2 * b]) +
                                                     digitValue(line[kRingCodeAt + 1 + 2 * b]));
    }
    return RingListRead::Read;
}

} // namespace kord

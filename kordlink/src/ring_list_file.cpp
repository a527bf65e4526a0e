/*
 * Turns a ring list into its file text and back. FormatRingList writes the count line and one
 * 28-byte line per ring. ParseRingList checks the count, the file's length and every code digit
 * before it touches the caller's list, then reads each field at a fixed offset.
 */
#include "ring_list_file.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace kord {

namespace {

// Only hexadecimal digits get here; a lower-case one is worth what its capital is.
int digitValue(std::uint8_t c) { return c <= '9' ? c - '0' : std::toupper(c) - 'A' + 10; }

// Cast first, because isxdigit on a negative char value is undefined.
bool hexadecimal(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

} // namespace

std::string FormatRingList(const RingList& rings)
{
    char text[16];
    // For example, 7 rings give "0007\r\n", the six bytes kept.
    std::snprintf(text, sizeof text, "%04d\r\n", static_cast<int>(rings.size()));
    std::string file(text, kRingCountLineSize);
    for (const Ring& ring : rings) {
        file.append(ring.group1, ring.group1 + 2);
        file += '-';
        file.append(ring.group2, ring.group2 + 2);
        file += '-';
        file.append(ring.group3, ring.group3 + 10);
        file += ' ';
        file += static_cast<char>(ring.mark);
        // Only code bytes 0 to 3 are written. The 10 bytes are 8 digits and CR LF, which end the
        // line: 2+1+2+1+10+1+1+8+2 = 28.
        std::snprintf(text, sizeof text, "%02X%02X%02X%02X\r\n", ring.code[0], ring.code[1], ring.code[2],
                      ring.code[3]);
        file.append(text, 10);
    }
    return file;
}

RingListRead ParseRingList(std::string_view file, RingList& rings)
{
    char countText[5] = {};
    // A file shorter than four bytes leaves the rest zero. atoi stops at the first non-digit, so
    // "12ab" gives 12, "-5" is refused below, and no digits give 0.
    file.substr(0, 4).copy(countText, 4);
    const int count = std::atoi(countText);
    if (count < 0 || count > static_cast<int>(kRingTableSize))
        return RingListRead::CountOutOfRange;
    const auto ringCount = static_cast<std::size_t>(count);
    // Checked before any offset is read, so every offset below stays inside the file. For example,
    // 3 rings need 6 + 84 = 90 bytes.
    if (file.size() < kRingCountLineSize + kRingLineSize * ringCount)
        return RingListRead::MissingLines;
    for (std::size_t r = 0; r < ringCount; ++r) {
        // The digits start at byte 18 of a line: 16 text bytes, the space, the mark.
        const std::string_view digits = file.substr(kRingCountLineSize + kRingLineSize * r + 18, 8);
        if (!std::all_of(digits.begin(), digits.end(), hexadecimal))
            return RingListRead::CodeNotHexadecimal;
    }

    // A failed read returns before this, leaving the caller's list as it was.
    rings.assign(ringCount, Ring{});
    for (std::size_t r = 0; r < ringCount; ++r) {
        const auto* line =
            reinterpret_cast<const std::uint8_t*>(file.data()) + kRingCountLineSize + kRingLineSize * r;
        Ring& ring = rings[r];
        std::copy_n(line, 2, ring.group1);
        std::copy_n(line + 3, 2, ring.group2);
        std::copy_n(line + 6, 10, ring.group3);
        ring.mark = line[17];
        for (std::size_t b = 0; b < 4; ++b)
            ring.code[b] =
                static_cast<std::uint8_t>(16 * digitValue(line[18 + 2 * b]) + digitValue(line[19 + 2 * b]));
    }
    return RingListRead::Read;
}

} // namespace kord

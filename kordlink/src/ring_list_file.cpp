#include "ring_list_file.hpp"

#include <cstdio>
#include <cstdlib>

namespace kord {

namespace {

// Byte at `at` as a block read leaves it (0x00 past the end) and as a
// character read gives it (0xFF past the end).
std::uint8_t blockByte(std::string_view file, std::size_t at)
{
    return at < file.size() ? static_cast<std::uint8_t>(file[at]) : 0x00;
}
std::uint8_t charByte(std::string_view file, std::size_t at)
{
    return at < file.size() ? static_cast<std::uint8_t>(file[at]) : 0xFF;
}

// No character is refused: anything above '9' counts from 'A'.
int digitValue(std::uint8_t c) { return c <= '9' ? c - 48 : c - 55; }

} // namespace

std::string FormatRingList(const RingList& rings)
{
    char text[16];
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
        std::snprintf(text, sizeof text, "%02X%02X%02X%02X\r\n", ring.code[0], ring.code[1], ring.code[2],
                      ring.code[3]);
        file.append(text, 10);
    }
    return file;
}

RingListRead ParseRingList(std::string_view file, RingList& rings)
{
    char countText[5] = {};
    for (std::size_t i = 0; i < 4; ++i)
        countText[i] = static_cast<char>(blockByte(file, i));
    const int count = std::atoi(countText);
    if (count < 0 || count > static_cast<int>(kRingTableSize))
        return RingListRead::CountOutOfRange;
    rings.assign(static_cast<std::size_t>(count), Ring{});
    std::size_t at = kRingCountLineSize;
    for (Ring& ring : rings) {
        auto text = [&](std::size_t offset) { return blockByte(file, at + offset); };
        ring.group1[0] = text(0);
        ring.group1[1] = text(1);
        ring.group2[0] = text(3);
        ring.group2[1] = text(4);
        for (std::size_t i = 0; i < 10; ++i)
            ring.group3[i] = text(6 + i);
        ring.mark = charByte(file, at + 17);
        for (std::size_t b = 0; b < 4; ++b) {
            const int high = digitValue(charByte(file, at + 18 + 2 * b));
            const int low = digitValue(charByte(file, at + 19 + 2 * b));
            ring.code[b] = static_cast<std::uint8_t>(16 * high + low);
        }
        at += kRingLineSize;
    }
    return RingListRead::Read;
}

} // namespace kord

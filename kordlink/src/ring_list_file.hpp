// The ring list file: written by GR from the rings the clock sends, read back
// by SR and SD to send them again.
//
// "NNNN" CR LF (the count, four decimal digits), then one 28-byte line per
// ring: group1 (2) "-" group2 (2) "-" group3 (10), a space, the mark, the
// first four code bytes as 8 upper-case hexadecimal digits, CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kord {

inline constexpr std::size_t kRingTableSize = 2600;
inline constexpr std::size_t kRingWireSize = 20;     // bytes per ring on the wire
inline constexpr std::size_t kRingLineSize = 28;     // bytes per ring in the file
inline constexpr std::size_t kRingCountLineSize = 6; // "%04d\r\n"

struct Ring {
    std::uint8_t group1[2]{};
    std::uint8_t group2[2]{};
    std::uint8_t group3[10]{};
    std::uint8_t mark = 0;
    std::uint8_t code[5]{}; // the file holds the first four
};

using RingList = std::vector<Ring>;

std::string FormatRingList(const RingList& rings);

// How reading a ring list ended. Only a list read whole goes to the clock.
enum class RingListRead {
    Read,
    CountOutOfRange,    // negative, or more than the table holds
    MissingLines,       // the file ends before the last ring line its count announces
    CodeNotHexadecimal, // a code digit that is no hexadecimal digit
};

// Reads the count from the first four characters as a C library reads a
// decimal number, and that many ring lines from the seventh byte on; the
// separators and the space before the mark are not looked at. A code digit
// above '9' counts from 'A', so a lower-case digit gives its character's value.
RingListRead ParseRingList(std::string_view file, RingList& rings);

} // namespace kord

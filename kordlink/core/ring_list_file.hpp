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

// Where a ring line's fields sit.
inline constexpr std::size_t kRingGroup1At = 0;
inline constexpr std::size_t kRingGroup2At = 3;
inline constexpr std::size_t kRingGroup3At = 6;
inline constexpr std::size_t kRingMarkAt = 17;
inline constexpr std::size_t kRingCodeAt = 18; // 8 hexadecimal digits
// The clock never sees a line's CR LF: a last line may go without it.
inline constexpr std::size_t kRingLineUsed = kRingCodeAt + 8;

// How reading a ring list ended. Only a list read whole goes to the clock.
enum class RingListRead {
    Read,
    CountOutOfRange,    // negative, or more than the table holds
    CountWithoutDigits, // the count's characters hold no number at all
    MissingLines,       // the file ends inside the ring lines its count announces
    CodeNotHexadecimal, // a code digit that is no hexadecimal digit
};

// Where a file was refused: the byte (from the start of what was read) and
// what the command needed there.
struct InputFault {
    std::size_t at = 0;
    std::string expected;
};

// Reads the count from the first four characters as a C library reads a
// decimal number, and that many ring lines from the seventh byte on; the
// separators and the space before the mark are not looked at, nor the last
// line's CR LF. A code digit above '9' counts from 'A', so a lower-case
// digit gives its character's value. A refusal says where, in fault.
RingListRead ParseRingList(std::string_view file, RingList& rings, InputFault* fault = nullptr);

} // namespace kord

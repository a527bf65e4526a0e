// The ring list file: written by GR from the rings the clock sends, read back
// by SR and SD to send them again.
//
// "NNNN" CR LF (the count, four decimal digits), then one 28-byte line per
// ring: group1 "-" group2 "-" group3, a space, the mark, the first four code
// bytes as 8 upper-case hexadecimal digits, CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kord {

inline constexpr std::size_t kRingTableSize = 2600;
inline constexpr std::size_t kRingCountLineSize = 6; // "%04d\r\n"

// One ring, its fields in the order and sizes the clock sends and takes them.
struct Ring {
    std::uint8_t group1[2]{};
    std::uint8_t group2[2]{};
    std::uint8_t group3[10]{};
    std::uint8_t mark = 0;
    std::uint8_t code[5]{}; // the file holds the first four
};
inline constexpr std::size_t kRingCodeSize = sizeof Ring::code;
inline constexpr std::size_t kRingWireSize =
    sizeof Ring::group1 + sizeof Ring::group2 + sizeof Ring::group3 + sizeof Ring::mark + sizeof Ring::code;

using RingList = std::vector<Ring>;

std::string FormatRingList(const RingList& rings);

// Where a ring line's fields sit.
inline constexpr std::size_t kRingGroup1At = 0;
inline constexpr std::size_t kRingGroup2At = kRingGroup1At + sizeof Ring::group1 + 1; // after a dash
inline constexpr std::size_t kRingGroup3At = kRingGroup2At + sizeof Ring::group2 + 1;
inline constexpr std::size_t kRingMarkAt = kRingGroup3At + sizeof Ring::group3 + 1; // after a space
inline constexpr std::size_t kRingCodeAt = kRingMarkAt + 1;
inline constexpr std::size_t kRingCodeDigits = 8; // the first four code bytes
// The clock never sees a line's CR LF: a last line may go without it.
inline constexpr std::size_t kRingLineUsed = kRingCodeAt + kRingCodeDigits;
inline constexpr std::size_t kRingLineSize = kRingLineUsed + 2; // bytes per ring in the file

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

// The data that moves between the clock and the command files: the fancier
// record and the ring table, filled by the downloads from the clock and by
// the uploads from an input file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kord {

inline constexpr std::array<std::size_t, 7> kFancierFieldWidths{9, 21, 26, 7, 21, 9, 9};
inline constexpr std::size_t kFancierRecordSize = 102;
// Fields 1-3 form the first line of the fancier data file, 4-7 the second.
inline constexpr std::size_t kFancierFirstLineSize = 9 + 21 + 26;
inline constexpr std::size_t kFancierFileSize = kFancierRecordSize + 2;

struct FancierRecord {
    std::array<std::uint8_t, kFancierRecordSize> bytes{};
};

struct RingRecord {
    std::uint8_t group1[2];
    std::uint8_t separator1;
    std::uint8_t group2[2];
    std::uint8_t separator2;
    std::uint8_t group3[10];
    std::uint8_t spare;
    std::uint8_t mark;
    std::uint8_t code[5];
};
static_assert(sizeof(RingRecord) == 23);

inline constexpr std::size_t kRingTableSize = 2600;
inline constexpr std::size_t kRingTextSize = 16;     // group1 through group3
inline constexpr std::size_t kRingWireSize = 20;     // bytes per ring on the wire
inline constexpr std::size_t kRingLineSize = 28;     // bytes per ring in the ring list file
inline constexpr std::size_t kRingCountLineSize = 6; // "%04d\r\n"

struct RingTable {
    std::uint32_t ringCount = 0;
    std::array<RingRecord, kRingTableSize> entries{};
};

} // namespace kord

// The bytes a Talvix clock sends for its commands: deterministic generators,
// so that the same scenario gives the same bytes on every run.
#pragma once

#include <cstdint>
#include <vector>

namespace talvix {

// One byte of a reply. Uncounted bytes go on the line but are left out of the
// automatic checksum (the host drops them from its receive sum).
struct DataByte {
    std::uint8_t value;
    bool counted;
};

using DataBytes = std::vector<DataByte>;

inline constexpr std::size_t kFancierSize = 102;
inline constexpr std::size_t kRingSize = 20;
inline constexpr std::size_t kSerialSize = 10;

// Seven text fields (9, 21, 26, 7, 21, 9, 9 bytes) padded with 0x00.
DataBytes fancierRecord();
// Two count bytes, high first, then `count` rings of 20 bytes.
DataBytes rings(unsigned count);
// `count` records of `size` bytes, `fillers` between records, then the end
// record 'X' and size-1 bytes. 0xFF fillers are not counted: the host adds 1
// for each dropped 0xFF, which cancels the byte modulo 256.
DataBytes records(unsigned size, unsigned count, const std::vector<std::uint8_t>& fillers);
// Ten bytes, one of them 0x00.
DataBytes serialBlock();
// Antenna ring: marker 'l' and five skipped bytes (not counted), then five
// code bytes that depend on the frame number.
DataBytes antennaRing(unsigned frameNumber);
// What the built-in clock sends for a command code.
DataBytes builtinData(std::uint8_t code, unsigned frameNumber);

DataBytes counted(const std::vector<std::uint8_t>& bytes);
DataBytes uncounted(const std::vector<std::uint8_t>& bytes);

} // namespace talvix

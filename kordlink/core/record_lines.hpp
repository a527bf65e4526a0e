// The other things the downloads and RR write: stream records, the serial
// block and the antenna's ring lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kord {

// A flight, clocked-pigeon or history record: its bytes raw, then CR LF.
std::string FormatStreamRecord(const std::uint8_t* record, std::size_t size);

// The bytes with every 0x00 as a space: the serial block (10 bytes, no line
// end) and the fields of the fancier data file are written so.
std::string ZerosAsSpaces(const std::uint8_t* bytes, std::size_t size);

// A ring read at the antenna: its five code bytes as 10 upper-case
// hexadecimal digits, then CR LF.
std::string FormatAntennaRing(const std::uint8_t (&code)[5]);

} // namespace kord

// The Talvix clock's protocol, every fact by name: the frame's bytes, the
// command codes, the sizes on the wire and the pauses the clock needs.
#pragma once

#include "ring_list_file.hpp"
#include "talvix_line.hpp"

#include <cstddef>
#include <cstdint>

namespace kord {

// The frame: the status query, then the prefix (talvix_line.hpp) and the
// command code; a byte lost to Escape counts as 0xFF.
inline constexpr std::uint8_t kLostByte = 0xFF;

// Command codes, sent after the prefix.
inline constexpr std::uint8_t kGetFancierCode = 0x6C;  // 'l'
inline constexpr std::uint8_t kGetRingsCode = 0x72;    // 'r'
inline constexpr std::uint8_t kGetFlightsCode = 0x76;  // 'v'
inline constexpr std::uint8_t kGetClockedCode = 0x67;  // 'g'
inline constexpr std::uint8_t kGetHistoryCode = 0x68;  // 'h'
inline constexpr std::uint8_t kGetSerialCode = 0x66;   // 'f'
inline constexpr std::uint8_t kSendFancierCode = 0x4C; // 'L'
inline constexpr std::uint8_t kSendRingsCode = 0x52;   // 'R'
inline constexpr std::uint8_t kAntennaCode = 0x6B;     // 'k'

// Sizes on the wire, in bytes.
inline constexpr std::size_t kFlightRecordSize = 86;
inline constexpr std::size_t kClockedRecordSize = 63;
inline constexpr std::size_t kHistoryRecordSize = 25;
inline constexpr std::uint8_t kEndRecord = 'X'; // first byte of a stream's end record
inline constexpr std::size_t kSerialSize = 10;
inline constexpr std::size_t kRingCountSize = 2;         // high byte first, then each ring's fields (Ring)
inline constexpr std::uint8_t kAntennaSkipMarker = 0x6C; // 'l': five bytes follow that are not the code
inline constexpr std::size_t kAntennaSkipSize = 5;

// Pauses and waits, in milliseconds (and kBytePauseMs after every byte; one
// read or write of the line is given up after serial::kByteTimeoutMs).
inline constexpr unsigned kChecksumExtraPauseMs = 1;   // after the checksum byte, on top
inline constexpr unsigned kReadyToPrefixPauseMs = 100; // between 'O' and the prefix
inline constexpr unsigned kStepPauseMs = 2000;         // between the frames of GD and GE
inline constexpr unsigned kUploadPauseMs = 2100;       // after SR's code, and between SF and SR in SD
inline constexpr unsigned kAntennaRingPauseMs = 1500;  // after each ring RR reads

} // namespace kord

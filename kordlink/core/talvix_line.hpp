// The line a Talvix clock talks on, the query that finds one and the ports
// kordlink reaches: kordlink and clock-ports (which asks for a clock "as
// kordlink opens it" and says which COMPORT reaches a port) both take them
// from here.
#pragma once

#include "line_settings.hpp"

#include <cstdint>

namespace kord {

// 9600 baud, 8 data bits, no parity, 2 stop bits; DTR and RTS stay off.
inline constexpr serial::LineSettings kTalvixLine{9600, serial::Parity::None, 8, serial::StopBits::Two};

// Every command begins with the prefix; the status query is the prefix and
// 'S', answered 'O' by a ready clock.
inline constexpr std::uint8_t kCommandPrefix[] = {'A', 'D', 'G'};
inline constexpr std::uint8_t kStatusQuery[] = {kCommandPrefix[0], kCommandPrefix[1], kCommandPrefix[2], 'S'};
inline constexpr std::uint8_t kReady = 'O';

// The pause after every byte sent, in milliseconds: the clock takes no
// faster stream.
inline constexpr unsigned kBytePauseMs = 3;

// COMPORT, kordlink's first word: 1 opens COM1 and 2 opens COM2, or the
// device that KORDLINK_COM1 / KORDLINK_COM2 names (serial::devicePath with
// this prefix).
inline constexpr char kFirstPort = '1';
inline constexpr char kLastPort = '2';
inline constexpr const char* kPortVariablePrefix = "KORDLINK";

} // namespace kord

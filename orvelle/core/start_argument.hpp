// The start argument the management program gives: port, record pause and
// the race folder under "C:\".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

// The port digit: 1 to 9 open COM1 to COM9, or the device that ORVELLE_COM1
// ... ORVELLE_COM9 names (serial::devicePath with this prefix); 0 names none.
inline constexpr int kFirstPort = 1;
inline constexpr int kLastPort = 9;
inline constexpr const char* kPortVariablePrefix = "ORVELLE";

struct StartArgument {
    std::int16_t port = 0;      // position 2
    std::int16_t readDelay = 0; // positions 3-5
    std::string folder;         // positions 6-10, UTF-8
};

// "P", one digit, three digits, then a plain folder name of five characters;
// anything else is not a start argument.
std::optional<StartArgument> parseStartArgument(std::string_view utf8);

} // namespace orv

// The start argument the management program gives: port, record pause and
// the race folder under "C:\".
#pragma once

#include <cstddef>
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

// Where each part stands in the argument's ten characters: "P", then these.
namespace startArgumentLayout {
inline constexpr std::size_t length = 10;
inline constexpr std::size_t port = 1, portDigits = 1;
inline constexpr std::size_t readDelay = 2, readDelayDigits = 3;
inline constexpr std::size_t folder = 5, folderLength = 5;
} // namespace startArgumentLayout

struct StartArgument {
    std::int16_t port = 0;
    std::int16_t readDelay = 0; // the record pause, ms
    std::string folder;         // UTF-8
};

// "P", one digit, three digits, then a plain folder name of five characters;
// anything else is not a start argument.
std::optional<StartArgument> parseStartArgument(std::string_view utf8);
// The argument that gives these: port and record pause in range, the folder
// a plain name.
std::string startArgumentText(const StartArgument& arg);

} // namespace orv

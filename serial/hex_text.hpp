// A byte as hexadecimal text for people: in messages, logs and reports.
// A file format's own hex fields stay with that format.
#pragma once

#include <cstdint>
#include <string>

namespace hex_text {

// "4F"
inline std::string digits(std::uint8_t byte)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[byte >> 4], kDigits[byte & 0x0F]};
}

// "0x4F", as a message names one byte.
inline std::string byte(std::uint8_t value) { return "0x" + digits(value); }

} // namespace hex_text

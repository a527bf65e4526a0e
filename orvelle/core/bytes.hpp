// Text on the line and in FEN4X.TXT: one 8-bit character per byte.
#pragma once

#include <string>
#include <string_view>

namespace orv {

using Bytes = std::string;

// Upper-case hexadecimal without leading zeros: 0x00 -> "0", 0xD8 -> "D8".
std::string hexText(unsigned char byte);

// The characters of a UTF-8 text; a byte that starts no valid character
// stands for itself as U+FFFD.
std::u32string decodeUtf8(std::string_view text);
std::string encodeUtf8(std::u32string_view text);

} // namespace orv

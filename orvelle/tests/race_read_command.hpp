// The race-read command the clock answers, as every test of orvelle expects
// it on the wire; the scripts that count it with wire-log read the
// hexadecimal text from this file.
// fenmar-sim keeps a copy of its own, so that each side checks the other.
#pragma once

#include <string_view>

namespace orv_tests {

inline constexpr std::string_view raceReadCommand{"\x02\x81\x57\xD8\x80\x03", 6};
// As a wire log writes it.
inline constexpr std::string_view raceReadCommandHex = "02 81 57 D8 80 03";

} // namespace orv_tests

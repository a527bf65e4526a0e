// Settings texts and what each names: one table, run on every system.
#pragma once

#include "line_settings.hpp"

namespace serial::test {

// One row of the table: a settings text, whether parseLineSettings must accept it, and the
// settings it must then yield; a refused row leaves settings value-initialized, and the test never
// compares it.
struct SettingsCase {
    const char* text;
    bool taken;
    LineSettings settings; // when taken
};

// Taken rows show that the parity letter may be either case and that spaces around a field are
// ignored. Refused rows cover a missing or extra field, a zero, negative or non-numeric baud, an
// empty or two-letter parity, 4 or 9 data bits, 3 stop bits, and 1.0 where only 1, 1.5 or 2 are
// accepted.
inline const SettingsCase kSettingsCases[] = {
    {"9600,n,8,1", true, {9600, Parity::None, 8, StopBits::One}},
    {"1200,E,7,2", true, {1200, Parity::Even, 7, StopBits::Two}},
    {" 19200 , o , 5 , 1.5 ", true, {19200, Parity::Odd, 5, StopBits::OneAndHalf}},
    {"300,m,6,1", true, {300, Parity::Mark, 6, StopBits::One}},
    {"110,S,8,2", true, {110, Parity::Space, 8, StopBits::Two}},
    {"", false, {}},
    {"9600,n,8", false, {}},
    {"9600,n,8,1,1", false, {}},
    {"0,n,8,1", false, {}},
    {"-9600,n,8,1", false, {}},
    {"fast,n,8,1", false, {}},
    {"96OO,n,8,1", false, {}},
    {"9600,,8,1", false, {}},
    {"9600,no,8,1", false, {}},
    {"9600,x,8,1", false, {}},
    {"9600,n,4,1", false, {}},
    {"9600,n,9,1", false, {}},
    {"9600,n,8,3", false, {}},
    {"9600,n,8,1.0", false, {}},
};

} // namespace serial::test

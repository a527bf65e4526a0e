// Cases of the line's conversation that every face must get right in the
// same way: the core's tests run them on the in-memory line, the Qt
// window's on a pseudo-terminal through its own loop.
#pragma once

#include "core/bytes.hpp"

#include <optional>
#include <string>

namespace orv::cases {

// The line set up from the settings and handshaking fields as typed, on
// COM1; a text that does not read, or a mode the line does not know, fails
// the set-up before the port is touched.
struct LineSetUp {
    const char* settings;
    const char* handshaking;
    // The line as it opens ("open PORT SETTINGS MODE", the in-memory line's
    // journal); none when the set-up fails.
    std::optional<std::string> opened;
};

inline const LineSetUp lineSetUps[] = {
    {"9600,n,8,1", "0", "open 1 9600,n,8,1 0"},
    {"9600,n,8,1", " 1 ", "open 1 9600,n,8,1 1"},
    {"9600,n,8,1", "+2", "open 1 9600,n,8,1 2"},
    {"1200,E,7,2", "0", "open 1 1200,e,7,2 0"},
    {"9600,n,8,1", "-1", std::nullopt},
    {"9600,n,8,1", "3", std::nullopt},
    {"9600,n,8,1", "7", std::nullopt},
    {"9600,n,8,1", "x", std::nullopt},
    {"9600,n,8,1", "", std::nullopt},
    {"9600,n,8,1", "1x", std::nullopt},
    {"9600,n,8,1", "99999999999", std::nullopt},
    {"9600,q,8,1", "0", std::nullopt},
    {"9600,n,9,1", "0", std::nullopt},
};

// What arrives on an open line within the read delay is taken whole and
// shown; a second look at a silent line says so, keeping what was taken.
struct Receive {
    const char* what;
    Bytes arrives;
    const char* lastByteHex;
};

inline const Receive receives[] = {
    {"three bytes", Bytes("\x02\x41\x15"), "15"},
    {"one byte below 0x10", Bytes("\x06"), "6"},
    {"a NUL and bytes above 0x7F", Bytes("\x81\x00\xD8", 3), "D8"},
};

} // namespace orv::cases

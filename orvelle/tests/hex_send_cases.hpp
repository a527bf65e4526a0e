// Presses of "Texto Livre" that every face must get right in the same way:
// the core's tests run them on the in-memory line, the Qt window's with the
// real input box and the line on a pseudo-terminal.
#pragma once

#include "core/bytes.hpp"
#include "core/texts.hpp"

#include <optional>
#include <string>

namespace orv::cases {

struct HexPress {
    const char* what;
    int portChoice; // the port button chosen, 1 to 4
    const char* settings;
    bool portThere;                   // a device answers to the port
    std::optional<std::string> typed; // the input box's line (UTF-8); none: Cancel
    Bytes line;                       // its bytes, shown in the transmit field
    bool sent;                        // the line goes out twice: the port opened
    const char* status;               // the status field afterwards
};

// The port chosen becomes the one in use; the line is closed after every
// press and the program goes on.
inline const HexPress hexPresses[] = {
    {"typed line on the chosen port", 2, "9600,n,8,1", true, "0281000a", Bytes("\x02\x81\x00\x0A", 4), true,
     "."},
    {"digits in both cases with blanks", 1, "9600,n,8,1", true, "ff 02 81 D8", Bytes("\xFF\x02\x81\xD8"),
     true, "."},
    // Pieces are characters as typed, not bytes of their UTF-8 form.
    {"characters beyond ASCII", 4, "9600,n,8,1", true, "1\u00E92\u00A04", Bytes("\x01\x24"), true, "."},
    {"cancelled", 1, "9600,n,8,1", true, std::nullopt, Bytes(), true, "."},
    {"no device at the port", 1, "9600,n,8,1", false, "41", Bytes("A"), false, texts::lineFailure},
    {"settings the line cannot take", 1, "9600,z,8,1", true, "41", Bytes("A"), false, texts::lineFailure},
};

} // namespace orv::cases

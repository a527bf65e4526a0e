// The character frame of a serial line and the text that names it, such as
// "9600,n,8,1": baud, parity, data bits, stop bits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace serial {

enum class Parity { None, Even, Odd, Mark, Space };
enum class StopBits { One, OneAndHalf, Two };
// Flow control by its number in a settings field: 0 none, 1 XON/XOFF, 2 RTS/CTS.
enum class Handshake { None = 0, XonXoff = 1, RtsCts = 2 };

struct LineSettings {
    std::uint32_t baud = 9600;
    Parity parity = Parity::None;
    int dataBits = 8;
    StopBits stopBits = StopBits::One;

    // Characters per second: a start bit, the data bits, a parity bit when
    // there is parity, and the stop bits make one character.
    double bytesPerSecond() const;
    bool operator==(const LineSettings&) const = default;
};

// The settings a text names; empty, with the reason in why, on a text no
// line can take. Blanks around each part are allowed, as in a typed field.
std::optional<LineSettings> parseLineSettings(std::string_view text, std::string& why);

// The text that names settings, as parseLineSettings reads it: "9600,n,8,1".
std::string settingsText(const LineSettings& settings);

// The same settings as a terminal names them: "9600 8N2".
std::string frameName(const LineSettings& settings);

// A handshaking mode by its number; empty for a number no line knows.
std::optional<Handshake> handshakeFor(std::int32_t mode);

} // namespace serial

/*
 * Reads and writes the text that names a serial frame, such as "9600,n,8,1". parseLineSettings
 * splits the text at commas into exactly four parts and trims each one. It then checks the baud,
 * the parity letter, the data bits and the stop bits in that order, and stops at the first bad
 * part with a translated reason in why. settingsText writes the same comma form back, and
 * frameName writes the terminal form; both use the same parity letters and stop-bit texts.
 * handshakeFor turns a settings number into a Handshake.
 */
#include "line_settings.hpp"

#include "tr.hpp"

#include <charconv>
#include <vector>

namespace serial {

namespace {

// Only spaces and tabs are dropped, from both ends; a part made only of blanks becomes empty.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Gives a whole unsigned decimal number or nothing: " 9600 " gives 9600, while "96x0", "-1", an
// empty part, or a value too large for 32 bits (which from_chars reports as out of range) gives
// nothing.
std::optional<std::uint32_t> number(std::string_view s)
{
    s = trimmed(s);
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || error != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

// Splits at every comma and keeps empty parts: "9600,,8" gives three parts with an empty middle
// one, and text with no comma gives one part. The views point into text, so that text must outlive
// them.
std::vector<std::string_view> commaParts(std::string_view text)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t comma = text.find(',');
        parts.push_back(text.substr(0, comma));
        if (comma == std::string_view::npos)
            return parts;
        text.remove_prefix(comma + 1);
    }
}

} // namespace

double LineSettings::bytesPerSecond() const
{
    // Worked example: 9600,n,8,1 is 1 start bit + 8 data bits + 0 parity bits + 1 stop bit = 10
    // bits, which gives 960 characters a second.
    double bits = 1 + dataBits + (parity == Parity::None ? 0 : 1);
    bits += stopBits == StopBits::One ? 1 : stopBits == StopBits::OneAndHalf ? 1.5 : 2;
    return baud / bits;
}

std::optional<LineSettings> parseLineSettings(std::string_view text, std::string& why)
{
    // Stores the translated reason and returns an empty result, so each failed check ends in a
    // single line.
    const auto reject = [&why](const char* reason) {
        why = i18n::tr(reason);
        return std::nullopt;
    };
    const std::vector<std::string_view> parts = commaParts(text);
    // A missing part ("9600,n,8") or an extra trailing comma ("9600,n,8,1,") both give a count
    // other than four and are refused.
    if (parts.size() != 4)
        return reject(i18n::marked("settings need baud, parity, data bits and stop bits"));
    LineSettings s;

    const std::optional<std::uint32_t> baud = number(parts[0]);
    if (!baud || *baud == 0)
        return reject(i18n::marked("bad baud rate in settings"));
    s.baud = *baud;

    const std::string_view parity = trimmed(parts[1]);
    if (parity.size() != 1)
        return reject(i18n::marked("bad parity in settings"));
    // Setting bit 0x20 turns an ASCII capital into its small letter and leaves a small letter
    // unchanged, so "E" and "e" both reach case 'e'.
    switch (parity[0] | 0x20) { // either case
    case 'n': s.parity = Parity::None; break;
    case 'e': s.parity = Parity::Even; break;
    case 'o': s.parity = Parity::Odd; break;
    case 'm': s.parity = Parity::Mark; break;
    case 's': s.parity = Parity::Space; break;
    default: return reject(i18n::marked("bad parity in settings"));
    }

    const std::optional<std::uint32_t> data = number(parts[2]);
    if (!data || *data < 5 || *data > 8)
        return reject(i18n::marked("bad data bits in settings"));
    s.dataBits = static_cast<int>(*data);

    const std::string_view stop = trimmed(parts[3]);
    // Stop bits are compared as exact text, so "1.5" is taken but "1.50" or "01" is not.
    if (stop == "1")
        s.stopBits = StopBits::One;
    else if (stop == "1.5")
        s.stopBits = StopBits::OneAndHalf;
    else if (stop == "2")
        s.stopBits = StopBits::Two;
    else
        return reject(i18n::marked("bad stop bits in settings"));
    return s;
}

namespace {
// As settingsText writes them, in the order of Parity.
char parityLetter(Parity parity) { return "neoms"[static_cast<int>(parity)]; }
const char* stopText(StopBits stop)
{
    return stop == StopBits::One ? "1" : stop == StopBits::OneAndHalf ? "1.5" : "2";
}
} // namespace

std::string settingsText(const LineSettings& s)
{
    // Writes no blanks. For example, 19200 baud, even parity, 7 data bits and two stop bits give
    // "19200,e,7,2", which parseLineSettings reads back to equal settings.
    return std::to_string(s.baud) + "," + parityLetter(s.parity) + "," + std::to_string(s.dataBits) + "," +
           stopText(s.stopBits);
}

std::string frameName(const LineSettings& s)
{
    // Upper-cases the parity letter by its distance from 'a', so 'n' becomes 'N' and 9600 baud, no
    // parity, 8 data bits, two stop bits gives "9600 8N2".
    const char parity = static_cast<char>(parityLetter(s.parity) - 'a' + 'A');
    return std::to_string(s.baud) + " " + std::to_string(s.dataBits) + parity + stopText(s.stopBits);
}

std::optional<Handshake> handshakeFor(std::int32_t mode)
{
    // Only 0, 1 and 2 name a mode; -1 or 3 give nothing instead of an out-of-range enum value.
    if (mode < 0 || mode > 2)
        return std::nullopt;
    return static_cast<Handshake>(mode);
}

} // namespace serial

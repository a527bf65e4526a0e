// Fuzz target: the two texts a caller or a user gives orvelle, the start
// argument and the line typed for the free hexadecimal send, each read by the
// program and by a model of its rules written apart from the program's code.
//
// Input layout:
//   byte 0   bit 0 clear: the rest is the start argument; set: the typed line
//   the rest the text, as UTF-8 or not, exactly as it would arrive
//
// Rules checked (the fuzzer's buffer is exactly the text, so ASan reports any
// read past it):
//   start argument: taken as characters (UTF-8; each byte that starts no valid
//   character is one U+FFFD); accepted exactly when it is 10 characters, "P",
//   four digits, then a folder name of five characters without / \ : or a
//   control character, without "..", not all blanks; then the port, the record
//   pause and the folder are those characters. Pressing "Ler Prova" with a
//   refused one shows the system-error box, ends with 2 and touches neither the
//   line nor a file; with an accepted one the line is opened on that port.
//   typed line: blanks dropped, digits in pairs from the first, an odd last
//   piece one digit, a piece read as hexadecimal up to its first other
//   character; the bytes go out twice on the chosen port, and nothing else.
#include "core/hex_send.hpp"
#include "core/start_argument.hpp"
#include "core/texts.hpp"
#include "core_fakes.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace orv::fuzz {
namespace {

[[noreturn]] void finding(const std::string& rule, std::string_view text)
{
    std::fprintf(stderr, "\n*** FINDING: %s\n    text (%zu bytes):", rule.c_str(), text.size());
    for (char c : text)
        std::fprintf(stderr, " %02X", static_cast<unsigned char>(c));
    std::fprintf(stderr, "\n");
    std::abort();
}

// UTF-8 as the standard has it: shortest form only, no surrogates, nothing
// above U+10FFFF. A byte that starts no such character is U+FFFD by itself.
std::u32string characters(std::string_view text)
{
    std::u32string out;
    std::size_t i = 0;
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    while (i < text.size()) {
        const unsigned b0 = at(i);
        std::size_t n = 0;
        unsigned lo = 0x80, hi = 0xBF; // the range of the second byte
        char32_t c = 0;
        if (b0 < 0x80) {
            n = 1;
            c = b0;
        } else if (b0 >= 0xC2 && b0 <= 0xDF) {
            n = 2;
            c = b0 - 0xC0;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            n = 3;
            c = b0 - 0xE0;
            lo = b0 == 0xE0 ? 0xA0 : 0x80;
            hi = b0 == 0xED ? 0x9F : 0xBF;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            n = 4;
            c = b0 - 0xF0;
            lo = b0 == 0xF0 ? 0x90 : 0x80;
            hi = b0 == 0xF4 ? 0x8F : 0xBF;
        }
        bool valid = n > 0 && i + n <= text.size();
        for (std::size_t k = 1; valid && k < n; ++k) {
            const unsigned b = at(i + k);
            valid = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
            c = c * 64 + (b & 0x3F);
        }
        if (!valid) {
            out += U'\uFFFD';
            ++i;
        } else {
            out += c;
            i += n;
        }
    }
    return out;
}

std::string utf8(std::u32string_view text)
{
    std::string out;
    for (char32_t c : text) {
        const auto put = [&](unsigned v) { out += static_cast<char>(v); };
        if (c < 0x80) {
            put(c);
        } else if (c < 0x800) {
            put(0xC0 + (c >> 6));
            put(0x80 + (c & 63));
        } else if (c < 0x10000) {
            put(0xE0 + (c >> 12));
            put(0x80 + ((c >> 6) & 63));
            put(0x80 + (c & 63));
        } else {
            put(0xF0 + (c >> 18));
            put(0x80 + ((c >> 12) & 63));
            put(0x80 + ((c >> 6) & 63));
            put(0x80 + (c & 63));
        }
    }
    return out;
}

bool digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// The blanks of a typed field: ASCII white space and the Unicode spaces.
bool blank(char32_t c)
{
    switch (c) {
    case U' ':
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
    }
}

bool folderBlank(char32_t c) { return c == U' ' || (c >= U'\t' && c <= U'\r') || c == 0x85 || c == 0xA0; }

std::optional<StartArgument> modelStart(std::string_view text)
{
    std::u32string c = characters(text);
    // As callers give it: blanks past the tenth character are not part of
    // it, nor are double quotes around the whole (and the blanks inside
    // them past the tenth).
    const auto dropBlanksPastTen = [&c] {
        while (c.size() > 10 && folderBlank(c.back()))
            c.pop_back();
    };
    dropBlanksPastTen();
    if (c.size() > 1 && c.front() == U'"' && c.back() == U'"') {
        c = c.substr(1, c.size() - 2);
        dropBlanksPastTen();
    }
    if (c.size() != 10 || c[0] != U'P' || !digit(c[1]) || !digit(c[2]) || !digit(c[3]) || !digit(c[4]))
        return std::nullopt;
    bool allBlank = true;
    for (std::size_t i = 5; i < 10; ++i) {
        if (c[i] == U'/' || c[i] == U'\\' || c[i] == U':' || c[i] < 0x20)
            return std::nullopt;
        if (i > 5 && c[i] == U'.' && c[i - 1] == U'.')
            return std::nullopt;
        allBlank = allBlank && folderBlank(c[i]);
    }
    if (allBlank)
        return std::nullopt;
    StartArgument arg;
    arg.port = static_cast<std::int16_t>(c[1] - U'0');
    arg.readDelay = static_cast<std::int16_t>((c[2] - U'0') * 100 + (c[3] - U'0') * 10 + (c[4] - U'0'));
    arg.folder = utf8(std::u32string_view(c).substr(5));
    return arg;
}

int hexValue(char32_t c)
{
    if (digit(c))
        return static_cast<int>(c - U'0');
    if ((c | 0x20) >= U'a' && (c | 0x20) <= U'f')
        return static_cast<int>((c | 0x20) - U'a' + 10);
    return -1;
}

Bytes modelHex(std::string_view text)
{
    std::u32string digits;
    for (char32_t c : characters(text))
        if (!blank(c))
            digits += c;
    Bytes out;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int high = hexValue(digits[i]);
        const int low = i + 1 < digits.size() ? hexValue(digits[i + 1]) : -1;
        out += static_cast<char>(high < 0 ? 0 : low < 0 ? high : high * 16 + low);
    }
    return out;
}

void startArgument(std::string_view text)
{
    const std::optional<StartArgument> got = parseStartArgument(text);
    const std::optional<StartArgument> want = modelStart(text);
    if (got.has_value() != want.has_value())
        finding(got ? "start argument accepted against the rules"
                    : "start argument refused against the rules",
                text);
    if (got && (got->port != want->port || got->readDelay != want->readDelay || got->folder != want->folder))
        finding("start argument read as port " + std::to_string(got->port) + ", pause " +
                    std::to_string(got->readDelay) + ", folder \"" + got->folder + "\"",
                text);

    // "Ler Prova" with it: a refused one touches nothing.
    test::Bench b{std::string(text)};
    b.oldFiles();
    b.readRace();
    if (!want) {
        if (b.ends != std::vector<ExitStatus>{ExitStatus::StartArgumentRefused} ||
            b.window.messageBoxes != std::vector<std::string>{texts::systemError} ||
            !b.journal.entries.empty() || !b.output())
            finding("a refused start argument did more than show the system error", text);
    } else if (b.ends.size() != 1 || b.window.messageBoxes.size() != 0 ||
               std::find_if(b.journal.entries.begin(), b.journal.entries.end(), [&](const std::string& e) {
                   return e.rfind("open " + std::to_string(want->port) + " ", 0) == 0;
               }) == b.journal.entries.end()) {
        finding("an accepted start argument did not open its port", text);
    }
}

void typedLine(std::string_view text)
{
    const Bytes got = hexLineToBytes(text);
    const Bytes want = modelHex(text);
    if (got != want)
        finding("typed line read as " + test::hex(got) + ", not " + test::hex(want), text);

    test::Bench b;
    b.window.typed = std::string(text);
    b.program.portChoice = 2;
    b.hexSend();
    if (b.line.fromHost != want + want || b.window.transmit != want || b.line.isOpen() ||
        b.journal.entries.empty() || b.journal.entries.front().rfind("open 2 ", 0) != 0)
        finding("the typed line went out as " + test::hex(b.line.fromHost) + ", not twice " + test::hex(want),
                text);
}

} // namespace
} // namespace orv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1)
        orv::fuzz::typedLine(text);
    else
        orv::fuzz::startArgument(text);
    return 0;
}

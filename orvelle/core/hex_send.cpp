/*
 * Turns a typed line of hexadecimal into bytes and sends them on the chosen port. hexLineToBytes
 * packs the digits left after blanks are dropped, and run stores them as the transmit text. run
 * then opens the line, sends the text, sends it again if the first send succeeded, closes the line
 * and maps the last step to an exit status.
 */
#include "hex_send.hpp"

#include "texts.hpp"

namespace orv {

namespace {

int hexDigit(char32_t c)
{
    if (c >= U'0' && c <= U'9')
        return static_cast<int>(c - U'0');
    if (c >= U'a' && c <= U'f')
        return static_cast<int>(c - U'a') + 10;
    if (c >= U'A' && c <= U'F')
        return static_cast<int>(c - U'A') + 10;
    return -1;
}

bool isBlank(char32_t c)
{
    return c == U' ' || (c >= U'\t' && c <= U'\r') || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

} // namespace

Bytes hexLineToBytes(std::string_view typedUtf8)
{
    std::u32string digits;
    for (char32_t c : decodeUtf8(typedUtf8))
        if (!isBlank(c))
            digits += c;
    Bytes bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        int value = 0;
        // Example: "A1 F" leaves "A1F", giving 0xA1 then 0x0F; "G1" stops at G and gives 0x00.
        for (std::size_t j = i; j < i + 2 && j < digits.size(); ++j) {
            const int d = hexDigit(digits[j]);
            if (d < 0)
                break;
            value = value * 16 + d;
        }
        bytes += static_cast<char>(value);
    }
    return bytes;
}

Op<ExitStatus> HexSend::run(int portChoice)
{
    if (portChoice >= 1 && portChoice <= 4)
        session.usePort(static_cast<std::int16_t>(portChoice));

    const std::optional<std::string> typed = co_await dialogs.askText(texts::hexPrompt);
    if (!typed)
        co_return ExitStatus::EndedByTheUser;
    session.setTransmitText(hexLineToBytes(*typed));

    // Once the line opens, any later failure counts as ClockSilentOrLineLost rather than a set-up
    // failure.
    ExitStatus how = ExitStatus::LineSetUpFailed;
    Result step = session.OpenLine();
    if (step == Step::Ok) {
        how = ExitStatus::ClockSilentOrLineLost;
        step = co_await session.SendText(session.state().transmitText);
    }
    // The second send runs only when the first one succeeded.
    if (step == Step::Ok)
        step = co_await session.SendText(session.state().transmitText);
    // SAIR or the window's close ends the program, which lets the line go.
    if (step == Step::Ending)
        co_return ExitStatus::EndedByTheUser;
    if (step != Step::Ok) {
        report.failure(step.why);
        display.showStatus(texts::lineFailure);
    }
    // Whatever the clock sent back goes with the closing.
    co_await session.CloseLine();
    co_return step == Step::Ok ? ExitStatus::Complete : how;
}

} // namespace orv

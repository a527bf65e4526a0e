#include "start_argument.hpp"

#include "bytes.hpp"

#include <algorithm>

namespace orv {

namespace {

bool isDigits(std::u32string_view s)
{
    for (char32_t c : s)
        if (c < U'0' || c > U'9')
            return false;
    return true;
}

int number(std::u32string_view digits)
{
    int value = 0;
    for (char32_t c : digits)
        value = value * 10 + static_cast<int>(c - U'0');
    return value;
}

bool isBlank(char32_t c) { return c == U' ' || (c >= U'\t' && c <= U'\r') || c == 0x85 || c == 0xA0; }

// The folder goes straight under the drive: no separators, no "..", no drive.
bool isPlainFolderName(std::u32string_view name)
{
    bool allBlank = true;
    for (char32_t c : name) {
        if (c == U'/' || c == U'\\' || c == U':' || c < 0x20)
            return false;
        allBlank = allBlank && isBlank(c);
    }
    return name.find(U"..") == std::u32string_view::npos && !allBlank;
}

// As callers build command lines: the argument may come in double quotes or
// with blanks after it. Only what lies beyond the tenth character goes, so a
// folder name that ends in blanks stays as given.
std::u32string_view asGiven(std::u32string_view text)
{
    const auto dropTrailingBlanks = [&text] {
        while (text.size() > 10 && isBlank(text.back()))
            text.remove_suffix(1);
    };
    dropTrailingBlanks();
    if (text.size() >= 2 && text.front() == U'"' && text.back() == U'"') {
        text = text.substr(1, text.size() - 2);
        dropTrailingBlanks();
    }
    return text;
}

} // namespace

std::optional<StartArgument> parseStartArgument(std::string_view utf8)
{
    const std::u32string decoded = decodeUtf8(utf8);
    const std::u32string_view text = asGiven(decoded);
    const std::u32string_view view(text);
    namespace at = startArgumentLayout;
    if (text.size() != at::length || text[0] != U'P')
        return std::nullopt;
    if (!isDigits(view.substr(at::port, at::portDigits + at::readDelayDigits)) ||
        !isPlainFolderName(view.substr(at::folder, at::folderLength)))
        return std::nullopt;
    StartArgument arg;
    arg.port = static_cast<std::int16_t>(number(view.substr(at::port, at::portDigits)));
    arg.readDelay = static_cast<std::int16_t>(number(view.substr(at::readDelay, at::readDelayDigits)));
    arg.folder = encodeUtf8(view.substr(at::folder, at::folderLength));
    return arg;
}

std::string startArgumentText(const StartArgument& arg)
{
    namespace at = startArgumentLayout;
    std::string text(1, 'P');
    text += std::to_string(arg.port);
    const std::string pause = std::to_string(arg.readDelay);
    text += std::string(at::readDelayDigits - std::min(pause.size(), at::readDelayDigits), '0');
    text += pause;
    text += arg.folder;
    return text;
}

} // namespace orv

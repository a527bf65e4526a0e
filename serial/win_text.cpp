/*
 * Converts text between UTF-8 and Windows wide characters, and routes environment lookups, file
 * opens and console output through that conversion so that the programs handle UTF-8 alone.
 */
#include "win_text.hpp"

#include <windows.h>

#include <io.h>

namespace serial {

std::wstring wideFromUtf8(std::string_view text)
{
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    // Measured first with no buffer, then filled into a string of exactly that many wide
    // characters.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), n);
    return out;
}

std::string utf8FromWide(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), n, nullptr, nullptr);
    return out;
}

std::optional<std::string> environmentText(const char* name)
{
    const std::wstring wideName = wideFromUtf8(name);
    const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0)
        return std::nullopt;
    std::wstring value(size, L'\0');
    const DWORD n = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
    // The first call counted the terminating null (4 for "abc"), the second does not (3); a second
    // result of size or more, as when the variable grew between the calls, leaves the value empty.
    value.resize(n < size ? n : 0);
    return utf8FromWide(value);
}

std::FILE* openFile(const std::string& path, const char* mode)
{
    return _wfopen(wideFromUtf8(path).c_str(), wideFromUtf8(mode).c_str());
}

void writeStandard(std::FILE* stream, std::string_view text)
{
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        // Flushed first so that bytes already buffered reach the console before this text.
        std::fflush(stream);
        const std::wstring wide = wideFromUtf8(text);
        DWORD written = 0;
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

} // namespace serial

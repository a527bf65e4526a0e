#include "win_files.hpp"

#include "wide_text.hpp"

#include <windows.h>

std::string WinFiles::join(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        return folder + name;
    return folder + '\\' + name;
}

bool WinFiles::exists(const std::string& path)
{
    return GetFileAttributesW(wideFromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool WinFiles::remove(const std::string& path)
{
    if (DeleteFileW(wideFromUtf8(path).c_str()))
        return true;
    const DWORD why = GetLastError();
    return why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND;
}

bool WinFiles::appendLine(const std::string& path, const orv::Bytes& line)
{
    const std::wstring wide = wideFromUtf8(path);
    const bool existed = exists(path);
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER before{};
    bool ok = GetFileSizeEx(file, &before) && SetFilePointerEx(file, before, nullptr, FILE_BEGIN);
    if (ok) {
        DWORD written = 0;
        // The clock is told a record arrived only once it is safely stored.
        ok = WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
             written == line.size() && FlushFileBuffers(file);
        if (!ok && SetFilePointerEx(file, before, nullptr, FILE_BEGIN))
            SetEndOfFile(file); // no half record left behind
    }
    ok = CloseHandle(file) && ok;
    // Nor an empty file: a read that stored no record leaves no FEN4X.TXT.
    if (!ok && !existed)
        DeleteFileW(wide.c_str());
    return ok;
}

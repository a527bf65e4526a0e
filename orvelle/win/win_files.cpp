#include "win_files.hpp"

#include "wide_text.hpp"
#include "win_port.hpp"

#include <windows.h>

#include <vector>

std::string WinFiles::join(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        return folder + name;
    return folder + '\\' + name;
}

bool WinFiles::failed()
{
    lastError_ = serial::systemText(GetLastError());
    return false;
}

bool WinFiles::exists(const std::string& path)
{
    return GetFileAttributesW(wideFromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool WinFiles::isFolder(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(wideFromUtf8(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::vector<std::string> WinFiles::names(const std::string& folder)
{
    std::vector<std::string> out;
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileW(wideFromUtf8(join(folder, "*")).c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return out;
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..")
            out.push_back(utf8FromWide(name));
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return out;
}

bool WinFiles::remove(const std::string& path)
{
    if (DeleteFileW(wideFromUtf8(path).c_str()))
        return true;
    const DWORD why = GetLastError();
    return why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND || failed();
}

std::optional<orv::FileFacts> WinFiles::facts(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(wideFromUtf8(path).c_str(), GetFileExInfoStandard, &data)) {
        failed();
        return std::nullopt;
    }
    orv::FileFacts out;
    out.regular = (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    out.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    if (FileTimeToSystemTime(&data.ftLastWriteTime, &utc) &&
        SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
        out.modified = {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
    return out;
}

orv::Moved WinFiles::moveAside(const std::string& from, const std::string& to)
{
    // Without MOVEFILE_REPLACE_EXISTING a file of the new name stays.
    if (MoveFileExW(wideFromUtf8(from).c_str(), wideFromUtf8(to).c_str(), MOVEFILE_WRITE_THROUGH))
        return orv::Moved::Yes;
    const DWORD why = GetLastError();
    if (why == ERROR_ALREADY_EXISTS || why == ERROR_FILE_EXISTS)
        return orv::Moved::NameTaken;
    failed();
    return orv::Moved::No;
}

orv::Appended WinFiles::appendLine(const std::string& path, const orv::Bytes& line)
{
    const std::wstring wide = wideFromUtf8(path);
    const bool existed = exists(path);
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        failed();
        return orv::Appended::No;
    }
    LARGE_INTEGER before{};
    bool ok =
        (GetFileSizeEx(file, &before) && SetFilePointerEx(file, before, nullptr, FILE_BEGIN)) || failed();
    if (ok) {
        DWORD written = 0;
        // The clock is told a record arrived only once it is safely stored.
        ok = (WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
              written == line.size() && FlushFileBuffers(file)) ||
             failed();
        if (!ok && SetFilePointerEx(file, before, nullptr, FILE_BEGIN))
            SetEndOfFile(file); // no half record left behind
    }
    ok = (CloseHandle(file) || failed()) && ok;
    // Nor an empty file: a read that stored no record leaves no FEN4X.TXT.
    if (!ok && !existed)
        DeleteFileW(wide.c_str());
    if (!ok)
        return orv::Appended::No;
    return existed ? orv::Appended::ToFile : orv::Appended::NewFile;
}

bool WinFiles::syncFolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const HANDLE handle = CreateFileW(wideFromUtf8(folder).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // Where a folder cannot be opened or flushed for writing, the file
    // system has put its entries on disk with the file's own flush.
    const auto unsupported = [] {
        const DWORD why = GetLastError();
        return why == ERROR_ACCESS_DENIED || why == ERROR_INVALID_FUNCTION ||
               why == ERROR_INVALID_PARAMETER || why == ERROR_NOT_SUPPORTED;
    };
    if (handle == INVALID_HANDLE_VALUE)
        return unsupported() || failed();
    const bool ok = FlushFileBuffers(handle) || unsupported() || failed();
    CloseHandle(handle);
    return ok;
}

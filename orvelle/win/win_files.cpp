/*
 * Carries out the core's file requests with Win32: existence checks, listing, removal and
 * renaming, a per-folder lock by named mutex with a shared note of the holder's process id, and
 * one race file held open by handle. The race file is made with createRaceFile, appended and
 * flushed record by record, compared against its name by placeOfRaceFile, copied, then closed or
 * discarded; each create replaces the earlier handle. Failures store the system's text through
 * failed, which returns false so it can end a chain of calls joined by ||.
 */
#include "win_files.hpp"

#include "tr.hpp"
#include "wide_text.hpp"
#include "win_port.hpp"

#include <windows.h>

#include <vector>

namespace {

// raceFile_ is kept as a void pointer, null when no file is open; mapping null to
// INVALID_HANDLE_VALUE gives the callers one value to test.
HANDLE asHandle(void* h) { return h == nullptr ? INVALID_HANDLE_VALUE : static_cast<HANDLE>(h); }

orv::LocalTime localTimeOf(const FILETIME& written)
{
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    // UTC file time turned into local time by the current time-zone rules; a failing conversion
    // yields a default LocalTime.
    if (!FileTimeToSystemTime(&written, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
        return {};
    return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
}

// What stands at path itself, a link never followed.
std::optional<BY_HANDLE_FILE_INFORMATION> identityAt(const std::wstring& path)
{
    // Backup semantics let a folder be opened, the reparse flag opens a link itself, and asking
    // only for attributes does not collide with the race file's handle, which shares reading only.
    const HANDLE h = CreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    return ok ? std::optional(info) : std::nullopt;
}

// Volume serial plus the 64-bit file index name one file on a volume, whatever path or link
// reaches it.
bool sameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b)
{
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

bool writeAll(HANDLE file, const char* data, std::size_t size)
{
    DWORD written = 0;
    // A short write counts as a failure as well.
    return WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) && written == size;
}

} // namespace

WinFiles::~WinFiles()
{
    closeRaceFile();
    releaseFolder();
}

// Adds a backslash only when the folder lacks a separator: "C:\race" and "a" give "C:\race\a", and
// "C:\race\" gives the same.
std::string WinFiles::join(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        return folder + name;
    return folder + '\\' + name;
}

bool WinFiles::failed()
{
    // Must run right after the failing call, before another call changes the last error.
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
    // A folder that cannot be searched yields an empty list, with no error recorded.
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
    // A file already missing counts as removed; any other error is recorded and gives false.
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
    // A link (a reparse point) is no plain file, whatever it leads to.
    out.regular = (data.dwFileAttributes &
                   (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    // High and low halves joined: high 1 and low 5 give 4294967301 bytes.
    out.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    out.modified = localTimeOf(data.ftLastWriteTime);
    return out;
}

orv::Moved WinFiles::moveAside(const std::string& from, const std::string& to)
{
    // Without MOVEFILE_REPLACE_EXISTING a file of the new name stays.
    if (MoveFileExW(wideFromUtf8(from).c_str(), wideFromUtf8(to).c_str(), MOVEFILE_WRITE_THROUGH))
        return orv::Moved::Yes;
    const DWORD why = GetLastError();
    // A taken name is reported without recording the error text.
    if (why == ERROR_ALREADY_EXISTS || why == ERROR_FILE_EXISTS)
        return orv::Moved::NameTaken;
    failed();
    return orv::Moved::No;
}

// A named mutex per folder, named by the folder's identity on its volume so
// that every name of it (another case, a short name, a mapped drive of the
// same machine) meets the same one. The system abandons it with a process
// that ends in any way, and the next read takes it.
orv::Hold WinFiles::holdFolder(const std::string& folder, std::string& holder)
{
    // Any earlier hold is released first, so one folder at most is held.
    releaseFolder();
    const std::optional<BY_HANDLE_FILE_INFORMATION> id = identityAt(wideFromUtf8(folder));
    if (!id) {
        failed();
        return orv::Hold::No;
    }
    std::wstring name = L"clock-drivers-race-folder-";
    // Each 32-bit part becomes eight uppercase hex digits from the top nibble down, 0x1A as
    // "0000001A", 24 digits in all.
    for (const DWORD part : {id->dwVolumeSerialNumber, id->nFileIndexHigh, id->nFileIndexLow})
        for (int shift = 28; shift >= 0; shift -= 4)
            name += L"0123456789ABCDEF"[(part >> shift) & 15];
    // The Global namespace makes the mutex visible across sessions; it is created unowned and then
    // taken by the wait below.
    const HANDLE lock = CreateMutexW(nullptr, FALSE, (std::wstring(L"Global\\") + name).c_str());
    if (lock == nullptr) {
        failed();
        return orv::Hold::No;
    }
    // Who holds it, for a second read to tell: a note in this session.
    const std::wstring noteName = std::wstring(L"Local\\") + name + L"-holder";
    // A zero timeout never blocks; WAIT_ABANDONED still grants ownership, left by a holder that
    // ended without releasing.
    const DWORD waited = WaitForSingleObject(lock, 0);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        folderLock_ = lock;
        // A one-DWORD mapping backed by the paging file; its handle is kept so the note lasts as
        // long as the hold. A failed note still leaves the hold taken.
        const HANDLE note = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                               sizeof(DWORD), noteName.c_str());
        if (note != nullptr) {
            if (void* view = MapViewOfFile(note, FILE_MAP_WRITE, 0, 0, sizeof(DWORD))) {
                *static_cast<volatile DWORD*>(view) = GetCurrentProcessId();
                UnmapViewOfFile(view);
            }
            holderNote_ = note;
        }
        return orv::Hold::Yes;
    }
    // Not ours: the handle is dropped and the holder text stays generic unless the note gives a
    // process id.
    CloseHandle(lock);
    holder = i18n::tr("another run of orvelle");
    if (const HANDLE note = OpenFileMappingW(FILE_MAP_READ, FALSE, noteName.c_str())) {
        if (const void* view = MapViewOfFile(note, FILE_MAP_READ, 0, 0, sizeof(DWORD))) {
            // A note that exists but was never written reads zero, as a fresh paging-file mapping
            // is zero-filled.
            if (const DWORD pid = *static_cast<const volatile DWORD*>(view); pid != 0)
                holder = "pid " + std::to_string(pid) + " (orvelle)";
            UnmapViewOfFile(view);
        }
        CloseHandle(note);
    }
    return orv::Hold::ByAnother;
}

void WinFiles::releaseFolder()
{
    if (folderLock_ != nullptr) {
        // Released before closing, since closing the handle alone does not give up ownership.
        ReleaseMutex(folderLock_);
        CloseHandle(folderLock_);
        folderLock_ = nullptr;
    }
    if (holderNote_ != nullptr) {
        CloseHandle(holderNote_);
        holderNote_ = nullptr;
    }
}

// Held open without delete or write sharing: on Windows nobody renames,
// replaces or writes into it while the read runs.
orv::Created WinFiles::createRaceFile(const std::string& path)
{
    // Any race file still open is closed first; only one is held.
    closeRaceFile();
    // CREATE_NEW fails when anything, a link included, already has the name.
    const HANDLE file =
        CreateFileW(wideFromUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD why = GetLastError();
        failed();
        // The error text is recorded even when the name is taken.
        return why == ERROR_FILE_EXISTS || why == ERROR_ALREADY_EXISTS ? orv::Created::NameTaken
                                                                       : orv::Created::No;
    }
    raceFile_ = file;
    return orv::Created::Yes;
}

bool WinFiles::appendToRaceFile(const orv::Bytes& line)
{
    const HANDLE file = asHandle(raceFile_);
    if (file == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return failed();
    }
    LARGE_INTEGER before{};
    // The write always starts at the current end, and before keeps that size: a 120-byte file is
    // written from byte 120.
    if (!GetFileSizeEx(file, &before) || !SetFilePointerEx(file, before, nullptr, FILE_BEGIN))
        return failed();
    // The clock is told a record arrived only once it is safely stored.
    if (writeAll(file, line.data(), line.size()) && FlushFileBuffers(file))
        return true;
    failed();
    // Cut back to the old size, 120 in the example, so the next append starts on a record
    // boundary.
    if (SetFilePointerEx(file, before, nullptr, FILE_BEGIN))
        SetEndOfFile(file); // no half record left behind
    return false;
}

orv::RaceFilePlace WinFiles::placeOfRaceFile(const std::string& path)
{
    orv::RaceFilePlace place;
    const HANDLE file = asHandle(raceFile_);
    BY_HANDLE_FILE_INFORMATION mine{};
    // The place stays at its defaults when no file is open or its facts cannot be read.
    if (file == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file, &mine))
        return place;
    place.modified = localTimeOf(mine.ftLastWriteTime);
    // The name still leads to the open file: the default place is the answer.
    if (const auto named = identityAt(wideFromUtf8(path)); named && sameFile(*named, mine))
        return place;
    place.kind = orv::RaceFilePlace::Nameless;
    // No links left means the file was deleted, so it has no path to report.
    if (mine.nNumberOfLinks == 0)
        return place;
    // 32768 units hold the longest extended-length path.
    std::vector<wchar_t> now(32768);
    const DWORD n = GetFinalPathNameByHandleW(file, now.data(), static_cast<DWORD>(now.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // A result at least the buffer's size is the size needed, not a path.
    if (n == 0 || n >= now.size())
        return place;
    std::wstring where(now.data(), n);
    // Drops the extended-length prefix: "\\?\C:\race\a" becomes "C:\race\a".
    if (where.rfind(L"\\\\?\\", 0) == 0)
        where.erase(0, 4);
    place.kind = orv::RaceFilePlace::Elsewhere;
    place.path = utf8FromWide(where);
    return place;
}

orv::Created WinFiles::copyRaceFile(const std::string& path)
{
    const HANDLE file = asHandle(raceFile_);
    if (file == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        failed();
        return orv::Created::No;
    }
    const std::wstring wide = wideFromUtf8(path);
    const HANDLE copy = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (copy == INVALID_HANDLE_VALUE) {
        const DWORD why = GetLastError();
        failed();
        return why == ERROR_FILE_EXISTS || why == ERROR_ALREADY_EXISTS ? orv::Created::NameTaken
                                                                       : orv::Created::No;
    }
    // The race file is rewound for reading; appendToRaceFile seeks to the end itself, so later
    // appends are unaffected.
    bool ok = SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_BEGIN) || failed();
    char block[8192];
    // Blocks of 8192 until a read gives 0 bytes: 20000 bytes go as 8192, 8192, 3616, then 0.
    for (DWORD got = 0; ok;) {
        ok = ReadFile(file, block, sizeof block, &got, nullptr) || failed();
        if (!ok || got == 0)
            break;
        ok = writeAll(copy, block, got) || failed();
    }
    // The copy bears the time its last record was stored, as its name does.
    FILETIME written{};
    if (ok && GetFileTime(file, nullptr, nullptr, &written))
        ok = SetFileTime(copy, nullptr, nullptr, &written) || failed();
    ok = ok && (FlushFileBuffers(copy) || failed());
    // The close runs even after an earlier failure, since it is evaluated before ok.
    ok = (CloseHandle(copy) || failed()) && ok;
    // Flushes the folder so the new entry is on disk, not only the copy's contents.
    ok = ok && syncFolderOf(path);
    if (!ok) {
        // Any failure removes the partial copy, leaving the name free.
        DeleteFileW(wide.c_str());
        return orv::Created::No;
    }
    return orv::Created::Yes;
}

void WinFiles::discardEmptyRaceFile(const std::string& path)
{
    const HANDLE file = asHandle(raceFile_);
    BY_HANDLE_FILE_INFORMATION mine{};
    LARGE_INTEGER size{};
    const std::wstring wide = wideFromUtf8(path);
    // Facts are read before closing, while the handle is still there to ask.
    const bool ours = file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &mine) &&
                      GetFileSizeEx(file, &size) && size.QuadPart == 0;
    const auto named = identityAt(wide);
    // Closed before deleting: the handle shares no deletion, so the delete would fail while it is
    // open.
    closeRaceFile();
    // Deletes only an empty file that the name still leads to, never another file now bearing that
    // name.
    if (ours && named && sameFile(*named, mine))
        DeleteFileW(wide.c_str());
}

void WinFiles::closeRaceFile()
{
    // With no file open this does nothing.
    if (raceFile_ != nullptr)
        CloseHandle(raceFile_);
    raceFile_ = nullptr;
}

bool WinFiles::syncFolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("\\/");
    // The folder part keeps its trailing separator: "C:\race\a.txt" gives "C:\race\"; a bare name
    // gives ".".
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    // Write access is asked for because FlushFileBuffers needs it on the handle.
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
    // A flush refused for one of the listed reasons counts as success.
    const bool ok = FlushFileBuffers(handle) || unsupported() || failed();
    CloseHandle(handle);
    return ok;
}

// The files of a command on Windows: files known by their wide names, an
// output file created untranslated, and one file known by its volume and
// index whatever its paths.
#include "stdio_file.hpp"
#include "system_files.hpp"
#include "win_text.hpp"

#include <cerrno>
#include <cstring>
#include <optional>

#include <windows.h>

#include <io.h>
#include <sys/stat.h>

namespace kord {

namespace {

void cutBack(std::FILE* file, std::size_t size)
{
    static_cast<void>(_chsize(_fileno(file), static_cast<long>(size)));
}

std::wstring fullPath(const std::wstring& path)
{
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return path;
    std::wstring full(size, L'\0');
    const DWORD n = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (n == 0 || n >= size)
        return path;
    full.resize(n);
    return full;
}

// The volume and the file's index: one file whatever its paths (a short
// name, a hard link, another drive letter), as device and inode on POSIX.
struct FileIdentity {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityOf(const std::wstring& path)
{
    // No access asked: only the attributes are read, whoever holds the file.
    const HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL known = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (!known)
        return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}
class WinFiles final : public Files {
public:
    // By their wide names, whatever the ANSI code page.
    std::unique_ptr<WrittenFile> create(const std::string& path, std::string& why) override
    {
        std::FILE* file = serial::openFile(path, "wb");
        if (file == nullptr) {
            why = std::strerror(errno);
            return nullptr;
        }
        return std::make_unique<StdioFile>(file, cutBack);
    }

    std::optional<std::string> read(const std::string& path, std::size_t limit, std::string& why) override
    {
        errno = 0;
        return readAndClose(serial::openFile(path, "rb"), limit, why);
    }

    InputKind inputKind(const std::string& inputPath, const std::string& outputPath) override;
};

InputKind WinFiles::inputKind(const std::string& inputPath, const std::string& outputPath)
{
    const std::wstring input = serial::wideFromUtf8(inputPath), output = serial::wideFromUtf8(outputPath);
    struct _stat64 in {};
    if (_wstat64(input.c_str(), &in) != 0)
        return InputKind::Missing;
    if ((in.st_mode & _S_IFMT) != _S_IFREG)
        return InputKind::NotRegular;
    if (_wcsicmp(fullPath(input).c_str(), fullPath(output).c_str()) == 0)
        return InputKind::TheOutput;
    const std::optional<FileIdentity> inputIdentity = identityOf(input);
    if (inputIdentity && inputIdentity == identityOf(output))
        return InputKind::TheOutput;
    return InputKind::Regular;
}

} // namespace

Files& systemFiles()
{
    static WinFiles files;
    return files;
}

} // namespace kord

// The files of a command on Windows: an output file created untranslated, and
// one file known by its volume and index whatever its paths.
#include "files.hpp"

#include <cerrno>
#include <cstring>
#include <optional>

#include <windows.h>

#include <io.h>
#include <sys/stat.h>

namespace kord {

std::FILE* OutputFile::openForWriting(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        error_ = std::strerror(errno);
    return file;
}

void OutputFile::cutBackTo(std::size_t size)
{
    static_cast<void>(_chsize(_fileno(file_), static_cast<long>(size)));
}

namespace {
std::string fullPath(const std::string& path)
{
    char full[MAX_PATH * 4];
    const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    return n == 0 || n >= sizeof full ? path : std::string(full, n);
}

// The volume and the file's index: one file whatever its paths (a short
// name, a hard link, another drive letter), as device and inode on POSIX.
struct FileIdentity {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityOf(const std::string& path)
{
    // No access asked: only the attributes are read, whoever holds the file.
    const HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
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
} // namespace

InputKind CheckInputFile(const std::string& inputPath, const std::string& outputPath)
{
    struct _stat64 in {};
    if (_stat64(inputPath.c_str(), &in) != 0)
        return InputKind::Missing;
    if ((in.st_mode & _S_IFMT) != _S_IFREG)
        return InputKind::NotRegular;
    if (_stricmp(fullPath(inputPath).c_str(), fullPath(outputPath).c_str()) == 0)
        return InputKind::TheOutput;
    const std::optional<FileIdentity> input = identityOf(inputPath);
    if (input && input == identityOf(outputPath))
        return InputKind::TheOutput;
    return InputKind::Regular;
}

} // namespace kord

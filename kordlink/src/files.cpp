/*
 * Writes a command's output file without buffering, reads its input file up to a size limit, and
 * checks that the input path names a regular file other than the output. OutputFile keeps a sticky
 * failure flag together with the text of the first error. create resets the flag, any failed write
 * or close sets it, and close reports whether anything failed, so callers can write freely and
 * test once at the end. The input check compares device and inode on POSIX. On Windows it compares
 * full paths case-insensitively, then volume and file index.
 */
#include "files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#ifdef _WIN32
#include <windows.h>

#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kord {

OutputFile::~OutputFile() { close(); }

// Only the first failure's errno text is kept, so a later close error cannot hide the write error
// that came before it.
void OutputFile::fail()
{
    if (!failed_)
        error_ = std::strerror(errno);
    failed_ = true;
}

bool OutputFile::create(const std::string& path)
{
    // Any file this object already holds is closed first, so reusing the object cannot leak a
    // stream.
    close();
    failed_ = false;
    error_.clear();
    errno = 0;
#ifdef _WIN32
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        error_ = std::strerror(errno);
        return false;
    }
#else
    // Not blocking: a FIFO that no program reads fails here instead of
    // holding the run in open() where neither Escape nor a time limit reaches.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        // With O_NONBLOCK, opening a FIFO for writing fails with ENXIO when no reader has it open.
        error_ = errno == ENXIO ? "it is a FIFO that no program reads" : std::strerror(errno);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK); // writes wait for the reader as usual
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        error_ = std::strerror(errno);
        ::close(fd);
        return false;
    }
#endif
    // Unbuffered, so each fwrite reaches the file at once.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    return true;
}

bool OutputFile::write(std::string_view bytes)
{
    // Writing with no open file counts as a failure, so the later close reports false.
    if (file_ == nullptr) {
        errno = EBADF;
        fail();
        return false;
    }
    errno = 0;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        fail();
    // False once any earlier write failed, not only this one.
    return !failed_;
}

bool OutputFile::close()
{
    if (file_ != nullptr) {
        errno = 0;
        if (std::fclose(file_) != 0)
            fail();
        // The stream is dropped even when fclose fails, so a second close does nothing and returns
        // the stored flag.
        file_ = nullptr;
    }
    return !failed_;
}

#ifdef _WIN32
namespace {
std::string fullPath(const std::string& path)
{
    char full[MAX_PATH * 4];
    const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    // The given path is kept when the call fails (0) or the full path does not fit (n is then the
    // size needed).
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
    // An output that does not exist yet gives nullopt, which never equals a found input.
    if (input && input == identityOf(outputPath))
        return InputKind::TheOutput;
    return InputKind::Regular;
}
#else
InputKind CheckInputFile(const std::string& inputPath, const std::string& outputPath)
{
    struct stat in {};
    if (::stat(inputPath.c_str(), &in) != 0)
        return InputKind::Missing;
    if (!S_ISREG(in.st_mode))
        return InputKind::NotRegular;
    struct stat out {};
    // When the output cannot be stat'ed, for example because it does not exist yet, it is not
    // treated as the input.
    if (::stat(outputPath.c_str(), &out) == 0 && out.st_dev == in.st_dev && out.st_ino == in.st_ino)
        return InputKind::TheOutput;
    return InputKind::Regular;
}
#endif

std::optional<std::string> ReadInputFile(const std::string& path, std::size_t limit, std::string* error)
{
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        if (error != nullptr)
            *error = std::strerror(errno);
        return std::nullopt;
    }
    std::string bytes;
    char chunk[4096];
    // Bytes past the limit are dropped: with a limit of 5000, the first chunk adds 4096 bytes and
    // the second adds only 904.
    for (std::size_t n; bytes.size() < limit && (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        bytes.append(chunk, std::min(n, limit - bytes.size()));
    const bool read = std::ferror(file) == 0;
    // errno is saved before fclose can overwrite it.
    const int readError = errno;
    std::fclose(file);
    if (!read) {
        if (error != nullptr)
            *error = std::strerror(readError);
        return std::nullopt;
    }
    return bytes;
}

} // namespace kord

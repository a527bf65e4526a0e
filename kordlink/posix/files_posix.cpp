// The files of a command on POSIX: an output file created without waiting
// for a reader, and one file known by its device and inode.
#include "files.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kord {

std::FILE* OpenFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

std::FILE* OutputFile::openForWriting(const std::string& path)
{
    // Not blocking: a FIFO that no program reads fails here instead of
    // holding the run in open() where neither Escape nor a time limit reaches.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        error_ = errno == ENXIO ? "it is a FIFO that no program reads" : std::strerror(errno);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK); // writes wait for the reader as usual
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        error_ = std::strerror(errno);
        ::close(fd);
    }
    return file;
}

void OutputFile::cutBackTo(std::size_t size)
{
    // A FIFO or a device cannot be cut: what went stays there.
    if (::ftruncate(::fileno(file_), static_cast<off_t>(size)) != 0)
        return;
}

InputKind CheckInputFile(const std::string& inputPath, const std::string& outputPath)
{
    struct stat in {};
    if (::stat(inputPath.c_str(), &in) != 0)
        return InputKind::Missing;
    if (!S_ISREG(in.st_mode))
        return InputKind::NotRegular;
    struct stat out {};
    if (::stat(outputPath.c_str(), &out) == 0 && out.st_dev == in.st_dev && out.st_ino == in.st_ino)
        return InputKind::TheOutput;
    return InputKind::Regular;
}

} // namespace kord

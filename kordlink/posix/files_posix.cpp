// The files of a command on POSIX: an output file created without waiting
// for a reader, and one file known by its device and inode.
#include "stdio_file.hpp"
#include "system_files.hpp"
#include "tr.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kord {

namespace {

void cutBack(std::FILE* file, std::size_t size)
{
    // A FIFO or a device cannot be cut: what went stays there. (A cast to
    // void does not quiet the fortified build's unused-result warning.)
    if (::ftruncate(::fileno(file), static_cast<off_t>(size)) != 0)
        return;
}

class PosixFiles final : public Files {
public:
    std::unique_ptr<WrittenFile> create(const std::string& path, std::string& why) override
    {
        // Not blocking: a FIFO that no program reads fails here instead of
        // holding the run in open() where neither Escape nor a time limit
        // reaches.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0) {
            why = errno == ENXIO ? i18n::tr("it is a FIFO that no program reads") : std::strerror(errno);
            return nullptr;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK); // writes wait for the reader as usual
        std::FILE* file = ::fdopen(fd, "wb");
        if (file == nullptr) {
            why = std::strerror(errno);
            ::close(fd);
            return nullptr;
        }
        return std::make_unique<StdioFile>(file, cutBack);
    }

    std::optional<std::string> read(const std::string& path, std::size_t limit, std::string& why) override
    {
        errno = 0;
        return readAndClose(std::fopen(path.c_str(), "rb"), limit, why);
    }

    InputKind inputKind(const std::string& inputPath, const std::string& outputPath) override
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
};

} // namespace

Files& systemFiles()
{
    static PosixFiles files;
    return files;
}

} // namespace kord

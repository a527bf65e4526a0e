#include "system_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

std::string SystemFiles::join(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + '/' + name;
}

bool SystemFiles::exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool SystemFiles::remove(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

namespace {

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

bool SystemFiles::appendLine(const std::string& path, const orv::Bytes& line)
{
    const bool existed = exists(path);
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok) {
        const off_t before = st.st_size;
        // The clock is told a record arrived only once it is safely stored.
        ok = writeAll(fd, line.data(), line.size()) && ::fsync(fd) == 0;
        if (!ok)
            static_cast<void>(::ftruncate(fd, before)); // no half record left behind
    }
    ok = ::close(fd) == 0 && ok;
    // Nor an empty file: a read that stored no record leaves no FEN4X.TXT.
    if (!ok && !existed)
        ::unlink(path.c_str());
    return ok;
}

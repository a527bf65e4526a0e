#include "system_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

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

bool SystemFiles::isFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> SystemFiles::names(const std::string& folder)
{
    std::vector<std::string> out;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return out;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            out.push_back(name);
    }
    ::closedir(dir);
    return out;
}

bool SystemFiles::failed()
{
    lastError_ = std::strerror(errno);
    return false;
}

bool SystemFiles::remove(const std::string& path)
{
    return ::unlink(path.c_str()) == 0 || errno == ENOENT || failed();
}

std::optional<orv::FileFacts> SystemFiles::facts(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        failed();
        return std::nullopt;
    }
    orv::FileFacts out;
    out.regular = S_ISREG(st.st_mode);
    out.size = static_cast<std::uint64_t>(st.st_size);
    struct tm local {};
    if (::localtime_r(&st.st_mtime, &local) != nullptr)
        out.modified = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                        local.tm_hour,        local.tm_min,     local.tm_sec};
    return out;
}

orv::Moved SystemFiles::moveAside(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return orv::Moved::Yes;
    if (errno == EEXIST)
        return orv::Moved::NameTaken;
    if (errno != EINVAL && errno != ENOSYS) {
        failed();
        return orv::Moved::No;
    }
    // A file system that cannot refuse to replace: a hard link can, and
    // where there are none the name is looked up first.
    if (::link(from.c_str(), to.c_str()) == 0)
        return ::unlink(from.c_str()) == 0 || failed() ? orv::Moved::Yes : orv::Moved::No;
    if (errno == EEXIST)
        return orv::Moved::NameTaken;
    if (exists(to))
        return orv::Moved::NameTaken;
    if (::rename(from.c_str(), to.c_str()) == 0)
        return orv::Moved::Yes;
    failed();
    return orv::Moved::No;
}

namespace {

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

orv::Appended SystemFiles::appendLine(const std::string& path, const orv::Bytes& line)
{
    const bool existed = exists(path);
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        failed();
        return orv::Appended::No;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 || failed();
    if (ok) {
        const off_t before = st.st_size;
        // The clock is told a record arrived only once it is safely stored.
        ok = (writeAll(fd, line.data(), line.size()) && ::fsync(fd) == 0) || failed();
        // No half record left behind; when even that fails the caller must
        // know that the file's last line is not whole.
        if (!ok && ::ftruncate(fd, before) != 0)
            lastError_ += std::string("; the half-written record stays in the file: ") + std::strerror(errno);
    }
    ok = (::close(fd) == 0 || failed()) && ok;
    // Nor an empty file: a read that stored no record leaves no FEN4X.TXT.
    if (!ok && !existed)
        ::unlink(path.c_str());
    if (!ok)
        return orv::Appended::No;
    return existed ? orv::Appended::ToFile : orv::Appended::NewFile;
}

bool SystemFiles::syncFolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return failed();
    // Some file systems cannot sync a folder at all; their entries are as
    // safe as they get.
    bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS || failed();
    return (::close(fd) == 0 || failed()) && ok;
}

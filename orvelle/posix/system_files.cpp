/*
 * Keeps a race's output file and folder on a POSIX file system. holdFolder takes an exclusive
 * flock on the race folder for the read, and createRaceFile opens the output file exclusively and
 * keeps its descriptor. appendToRaceFile, placeOfRaceFile, copyRaceFile and discardEmptyRaceFile
 * all work on that descriptor, not on the name, so they still find the file after it is renamed or
 * unlinked. Each failure passes through failed(), which stores strerror(errno) for lastError().
 */
#include "system_files.hpp"

#include "lock_holder.hpp"
#include "tr.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

orv::LocalTime localTimeOf(std::time_t t)
{
    struct tm local {};
    // A time localtime_r cannot convert yields a default LocalTime.
    if (::localtime_r(&t, &local) == nullptr)
        return {};
    // tm_year counts from 1900 and tm_mon from 0, so both are shifted to calendar numbers.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

} // namespace

std::string SystemFiles::join(const std::string& folder, const std::string& name)
{
    // "dir/" and "dir" both give "dir/x" for name "x"; an empty folder gives "/x".
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + '/' + name;
}

SystemFiles::~SystemFiles()
{
    closeRaceFile();
    releaseFolder();
}

bool SystemFiles::exists(const std::string& path)
{
    struct stat st {};
    // lstat, so a dangling symbolic link still counts as existing; isFolder uses stat and follows
    // links.
    return ::lstat(path.c_str(), &st) == 0;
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
    // A file already gone counts as removed.
    return ::unlink(path.c_str()) == 0 || errno == ENOENT || failed();
}

std::optional<orv::FileFacts> SystemFiles::facts(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        failed();
        return std::nullopt;
    }
    orv::FileFacts out;
    out.regular = S_ISREG(st.st_mode);
    out.size = static_cast<std::uint64_t>(st.st_size);
    out.modified = localTimeOf(st.st_mtime);
    return out;
}

orv::Moved SystemFiles::moveAside(const std::string& from, const std::string& to)
{
    // RENAME_NOREPLACE makes the rename fail with EEXIST, not overwrite, in one atomic step.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return orv::Moved::Yes;
    if (errno == EEXIST)
        return orv::Moved::NameTaken;
    // EINVAL or ENOSYS mean the file system or kernel lacks the flag; only then is the link
    // fallback tried.
    if (errno != EINVAL && errno != ENOSYS) {
        failed();
        return orv::Moved::No;
    }
    const orv::Moved moved = moveAsideByLink(from, to);
    if (moved == orv::Moved::No)
        failed();
    return moved;
}

orv::Moved moveAsideByLink(const std::string& from, const std::string& to)
{
    // link fails on an existing target, so the new name never replaces a file; the old name is
    // then removed.
    if (::link(from.c_str(), to.c_str()) == 0)
        return ::unlink(from.c_str()) == 0 ? orv::Moved::Yes : orv::Moved::No;
    if (errno == EEXIST)
        return orv::Moved::NameTaken;
    struct stat st {};
    // Where links are refused, a target that exists is reported taken before a plain rename, which
    // would replace it.
    if (::lstat(to.c_str(), &st) == 0)
        return orv::Moved::NameTaken;
    return ::rename(from.c_str(), to.c_str()) == 0 ? orv::Moved::Yes : orv::Moved::No;
}

namespace {

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        // Interrupted writes are retried; partial writes advance data and size until all is
        // written.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A zero-byte write sets errno to EIO, so the caller's failed() has a reason to
            // record.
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

namespace {

void closeAndForget(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

// A lock on the folder itself: the system drops it with the process, however
// the process ends, and it leaves nothing behind in the folder.
orv::Hold SystemFiles::holdFolder(const std::string& folder, std::string& holder)
{
    // Any lock held from an earlier read is dropped first; one folder is held at a time.
    releaseFolder();
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        failed();
        return orv::Hold::No;
    }
    int locked = 0;
    do
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked == 0) {
        heldFolder = fd;
        return orv::Hold::Yes;
    }
    // errno is saved across close so that failed() records flock's reason.
    const int why = errno;
    ::close(fd);
    errno = why;
    failed();
    // Only EWOULDBLOCK means another process holds the lock; the holder is then looked up, with a
    // translated phrase when none is found.
    if (why != EWOULDBLOCK)
        return orv::Hold::No;
    holder = serial::lockHolder(folder).value_or(i18n::tr("a program this user cannot see"));
    return orv::Hold::ByAnother;
}

void SystemFiles::releaseFolder() { closeAndForget(heldFolder); }

orv::Created SystemFiles::createRaceFile(const std::string& path)
{
    // One race file is open at a time; a new create closes the old descriptor.
    closeRaceFile();
    // Never through a link, never over a file: the name is this read's own.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        // EEXIST becomes NameTaken so the caller can choose another name; other errors become No.
        const bool taken = errno == EEXIST;
        failed();
        return taken ? orv::Created::NameTaken : orv::Created::No;
    }
    raceFile = fd;
    return orv::Created::Yes;
}

bool SystemFiles::appendToRaceFile(const orv::Bytes& line)
{
    if (raceFile < 0) {
        errno = EBADF;
        return failed();
    }
    struct stat st {};
    if (::fstat(raceFile, &st) != 0)
        return failed();
    const off_t before = st.st_size;
    // Writing from the size fstat reports puts each record at the end and gives the length to
    // truncate back to on failure.
    if (::lseek(raceFile, before, SEEK_SET) < 0)
        return failed();
    // The clock is told a record arrived only once it is safely stored.
    if (writeAll(raceFile, line.data(), line.size()) && ::fsync(raceFile) == 0)
        return true;
    failed();
    // No half record left behind; when even that fails the caller must know
    // that the file's last line is not whole.
    if (::ftruncate(raceFile, before) != 0)
        lastError_ =
            i18n::tr("%s; the half-written record stays in the file: %s", lastError_, std::strerror(errno));
    return false;
}

orv::RaceFilePlace SystemFiles::placeOfRaceFile(const std::string& path)
{
    orv::RaceFilePlace place;
    struct stat mine {};
    // Without an open race file or when fstat fails, a default-constructed place is returned.
    if (raceFile < 0 || ::fstat(raceFile, &mine) != 0)
        return place;
    place.modified = localTimeOf(mine.st_mtime);
    struct stat named {};
    // The same device and inode means path still names this file.
    if (::lstat(path.c_str(), &named) == 0 && named.st_dev == mine.st_dev && named.st_ino == mine.st_ino)
        return place;
    place.kind = orv::RaceFilePlace::Nameless;
    // A link count of zero means the file was unlinked and has no name left to find.
    if (mine.st_nlink == 0)
        return place;
    char target[4096];
    const std::string self = "/proc/self/fd/" + std::to_string(raceFile);
    // readlink does not terminate the string, so its length n is used; one byte of the buffer
    // stays unused.
    const ssize_t n = ::readlink(self.c_str(), target, sizeof target - 1);
    if (n > 0) {
        place.kind = orv::RaceFilePlace::Elsewhere;
        place.path.assign(target, static_cast<std::size_t>(n));
    }
    return place;
}

orv::Created SystemFiles::copyRaceFile(const std::string& path)
{
    if (raceFile < 0) {
        errno = EBADF;
        failed();
        return orv::Created::No;
    }
    // O_EXCL and O_NOFOLLOW: the copy never replaces a file or goes through a link.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        const bool taken = errno == EEXIST;
        failed();
        return taken ? orv::Created::NameTaken : orv::Created::No;
    }
    bool ok = true;
    char block[8192];
    for (off_t at = 0; ok;) {
        // pread at an explicit offset leaves the race file's own offset untouched for later
        // appends.
        const ssize_t n = ::pread(raceFile, block, sizeof block, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A read of zero bytes is the end of the file and a success; a negative one records
            // the error.
            ok = n == 0 || failed();
            break;
        }
        ok = writeAll(fd, block, static_cast<std::size_t>(n)) || failed();
        at += n;
    }
    // The copy bears the time its last record was stored, as its name does.
    struct stat mine {};
    if (ok && ::fstat(raceFile, &mine) == 0) {
        // Access and modification times are copied from the race file, with nanoseconds.
        const timespec times[2] = {mine.st_atim, mine.st_mtim};
        ok = ::futimens(fd, times) == 0 || failed();
    }
    ok = ok && (::fsync(fd) == 0 || failed());
    // close runs whatever ok was, so the descriptor is never leaked; its failure also fails the
    // copy.
    ok = (::close(fd) == 0 || failed()) && ok;
    ok = ok && syncFolderOf(path);
    if (!ok) {
        ::unlink(path.c_str());
        return orv::Created::No;
    }
    return orv::Created::Yes;
}

void SystemFiles::discardEmptyRaceFile(const std::string& path)
{
    struct stat mine {};
    struct stat named {};
    // Unlinked only when the file is empty and path still names it, so another file with that name
    // is not touched.
    if (raceFile >= 0 && ::fstat(raceFile, &mine) == 0 && mine.st_size == 0 &&
        ::lstat(path.c_str(), &named) == 0 && named.st_dev == mine.st_dev && named.st_ino == mine.st_ino)
        ::unlink(path.c_str());
    closeRaceFile();
}

void SystemFiles::closeRaceFile() { closeAndForget(raceFile); }

bool SystemFiles::syncFolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    // "/a/b" gives "/a", "/b" gives "/", and "b" gives ".".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return failed();
    // Some file systems cannot sync a folder at all; their entries are as
    // safe as they get.
    bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS || failed();
    return (::close(fd) == 0 || failed()) && ok;
}

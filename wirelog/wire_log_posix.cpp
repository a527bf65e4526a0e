// The wire log on POSIX: a FIFO is probed before it is opened, and the
// system is named by uname.
#include "wire_log_system.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace wire {

bool LogFile::open(const std::string& path, bool append)
{
    // A FIFO that no program reads would hold the open for ever: it is a
    // log that cannot be written.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
        const int probe = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0)
            return false; // errno says why: ENXIO for no reader
        file_.open(path, std::ios::out | std::ios::app | std::ios::binary);
        ::close(probe);
        return static_cast<bool>(file_);
    }
    file_.open(path, std::ios::out | (append ? std::ios::app : std::ios::trunc) | std::ios::binary);
    return static_cast<bool>(file_);
}

std::string systemName()
{
    struct utsname names {};
    if (::uname(&names) != 0)
        return "unknown system";
    return std::string(names.sysname) + " " + names.release;
}

void brokenDown(std::time_t t, std::tm& local, std::tm& utc)
{
    localtime_r(&t, &local);
    gmtime_r(&t, &utc);
}

} // namespace wire

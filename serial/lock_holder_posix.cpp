/*
 * Names the process holding an flock on a device. It builds the device node's file identity from
 * stat and looks for the same identity in the FLOCK lines of /proc/locks. It then reads the
 * holder's command name from /proc.
 */
#include "lock_holder.hpp"

#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace serial {

std::optional<std::string> lockHolder(const std::string& device)
{
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0)
        return std::nullopt;
    std::ostringstream id;
    id << std::hex;
    id.width(2);
    id.fill('0');
    // The major and minor numbers are written as two-digit hex and the inode as decimal, as
    // /proc/locks shows them ("00:05:87"). The width applies to one output only, so it is set
    // again before the minor number.
    id << major(st.st_dev) << ':';
    id.width(2);
    id << minor(st.st_dev) << ':' << std::dec << st.st_ino;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        // 1: FLOCK  ADVISORY  WRITE 1234 00:05:87 0 EOF
        std::istringstream words(line);
        std::string number, kind, advisory, mode, pid, file;
        words >> number >> kind;
        if (kind == "->")
            continue; // a waiter, not the holder
        words >> advisory >> mode >> pid >> file;
        if (kind != "FLOCK" || file != id.str())
            continue;
        // When comm cannot be read, command stays empty and the text is just "pid 1234".
        std::ifstream comm("/proc/" + pid + "/comm");
        std::string command;
        std::getline(comm, command);
        return "pid " + pid + (command.empty() ? "" : " (" + command + ")");
    }
    // Reached when no FLOCK line matches, or when /proc/locks could not be opened.
    return std::nullopt;
}

} // namespace serial

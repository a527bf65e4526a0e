/*
 * Opens pseudo-terminal pairs with their line settings, and replaces files and links through a
 * temporary name and a rename. Each open runs openPair, then the caller's changes to the settings,
 * then applySettings; any failing step closes the pair and leaves a message in error. The moves
 * hand both descriptors over and leave -1 behind.
 */
#include "pty.hpp"

#include "tr.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

bool addFlags(int fd, int statusFlags)
{
    // Both flag words are read first; with statusFlags 0 only close-on-exec is added.
    const int fl = fcntl(fd, F_GETFL);
    const int fdfl = fcntl(fd, F_GETFD);
    return fl >= 0 && fdfl >= 0 && fcntl(fd, F_SETFL, fl | statusFlags) == 0 &&
           fcntl(fd, F_SETFD, fdfl | FD_CLOEXEC) == 0;
}

// The pair with the slave open (not as a controlling terminal) and its settings in t.
bool openPair(Pty& pty, termios& t, std::string& error)
{
    // Closing first lets a Pty be reused without leaking the descriptors it held.
    pty.close();
    pty.master = posix_openpt(O_RDWR | O_NOCTTY);
    if (pty.master < 0) {
        error = std::string("posix_openpt: ") + std::strerror(errno);
        return false;
    }
    const char* name = nullptr;
    // grantpt and unlockpt must succeed before the slave can be opened; the name from ptsname is
    // copied into device before any further call.
    if (grantpt(pty.master) != 0 || unlockpt(pty.master) != 0 || (name = ptsname(pty.master)) == nullptr) {
        error = i18n::tr("pseudo-terminal set-up: %s", std::strerror(errno));
        pty.close();
        return false;
    }
    pty.device = name;
    pty.slave = ::open(pty.device.c_str(), O_RDWR | O_NOCTTY);
    if (pty.slave < 0 || tcgetattr(pty.slave, &t) != 0) {
        error = pty.device + ": " + std::strerror(errno);
        pty.close();
        return false;
    }
    return true;
}

bool applySettings(Pty& pty, const termios& t, bool nonBlockingMaster, std::string& error)
{
    if (tcsetattr(pty.slave, TCSANOW, &t) != 0 || !addFlags(pty.master, nonBlockingMaster ? O_NONBLOCK : 0) ||
        !addFlags(pty.slave, 0)) {
        error = pty.device + ": " + std::strerror(errno);
        pty.close();
        return false;
    }
    return true;
}

} // namespace

Pty::Pty(Pty&& other) noexcept
    : master(std::exchange(other.master, -1)), slave(std::exchange(other.slave, -1)),
      device(std::move(other.device))
{}

Pty& Pty::operator=(Pty&& other) noexcept
{
    if (this != &other) {
        close();
        master = std::exchange(other.master, -1);
        slave = std::exchange(other.slave, -1);
        device = std::move(other.device);
    }
    return *this;
}

void Pty::close()
{
    if (slave >= 0)
        ::close(slave);
    if (master >= 0)
        ::close(master);
    // Both are set to -1 so that a second close, as from the destructor, touches nothing.
    slave = master = -1;
}

bool openPty(Pty& pty, bool nonBlockingMaster, std::string& error)
{
    termios t{};
    if (!openPair(pty, t, error))
        return false;
    cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | PARENB);
    // CS8 with PARENB cleared and CSTOPB set gives eight data bits, no parity and two stop bits;
    // CLOCAL ignores the modem lines.
    t.c_cflag |= CS8 | CSTOPB | CREAD | CLOCAL;
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    return applySettings(pty, t, nonBlockingMaster, error);
}

bool openConsolePty(Pty& pty, std::string& error)
{
    termios t{};
    if (!openPair(pty, t, error))
        return false;
    // What the program writes is read back byte for byte, without a CR added before LF.
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    return applySettings(pty, t, true, error);
}

bool replaceSymlink(const std::string& target, const std::string& path)
{
    const std::string tmp = path + ".tmp" + std::to_string(getpid());
    // A temporary left by an earlier process with the same id would make symlink fail.
    unlink(tmp.c_str());
    if (symlink(target.c_str(), tmp.c_str()) != 0)
        return false;
    if (rename(tmp.c_str(), path.c_str()) != 0) {
        // errno is kept across the clean-up so that the caller reports the rename's failure.
        const int saved = errno;
        unlink(tmp.c_str());
        errno = saved;
        return false;
    }
    return true;
}

void removeSymlinkTo(const std::string& target, const std::string& path)
{
    char buf[4096];
    // readlink adds no null; n bytes are compared, and a link that now points elsewhere is left
    // alone.
    const ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
    if (n > 0 && std::string(buf, static_cast<std::size_t>(n)) == target)
        unlink(path.c_str());
}

bool writeFileAtomically(const std::string& path, const std::string& content)
{
    const std::string tmp = path + ".tmp" + std::to_string(getpid());
    std::FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f)
        return false;
    const bool written = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    // fclose is checked because buffered bytes that fail to write show only there; the rename
    // comes last, so path holds either the old content or all of the new.
    if (std::fclose(f) != 0 || !written || rename(tmp.c_str(), path.c_str()) != 0) {
        const int saved = errno;
        unlink(tmp.c_str());
        errno = saved;
        return false;
    }
    return true;
}

} // namespace sim

// The serial line on POSIX: a tty device (a real port or a pseudo-terminal),
// raw, held with flock, waited on with poll() against a monotonic deadline.
#include "lock_holder.hpp"
#include "port_names.hpp"
#include "serial_port.hpp"
#include "tr.hpp"
#include "wait_posix.hpp"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace serial {

// COMn maps to ttyS(n-1): COM1 is /dev/ttyS0.
std::string systemDevice(int port) { return "/dev/ttyS" + std::to_string(port - 1); }

// On POSIX a device the user names is opened by exactly that path.
std::string systemDeviceName(std::string_view named) { return std::string(named); }

namespace {

// Maps an errno from open or stat onto the Fault the programs report; any errno not listed here is
// Other.
Fault openFault(int error)
{
    switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV: return Fault::Missing;
    case EACCES:
    case EPERM: return Fault::NoPermission;
    case EBUSY: return Fault::Busy;
    case EISDIR: return Fault::NotALine;
    default: return Fault::Other;
    }
}

// Gives the owner's name for permission advice, or "user <uid>" when the lookup fails or the fixed
// buffer is too small.
std::string nameOfUser(uid_t uid)
{
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return found->pw_name;
    return "user " + std::to_string(uid);
}

// Gives the group's name, or the bare number when the lookup fails.
std::string nameOfGroup(gid_t gid)
{
    group entry{};
    group* found = nullptr;
    std::vector<char> buffer(16384);
    if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return found->gr_name;
    return std::to_string(gid);
}

// Builds advice from the device's permission bits (for example 0660) and its owner and group
// names; when stat fails, it builds advice with mode 0 and empty names.
std::string adviceFor(const std::string& device)
{
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0)
        return permissionAdvice(0, {}, {});
    return permissionAdvice(st.st_mode & 0777, nameOfUser(st.st_uid), nameOfGroup(st.st_gid));
}

// What a held line's descriptor gives once its device is gone.
bool deviceGone(int error) { return error == ENOENT || error == ENXIO || error == ENODEV || error == EIO; }

std::string notALine(mode_t mode)
{
    if (S_ISREG(mode))
        return i18n::tr("a regular file, not a serial line");
    if (S_ISDIR(mode))
        return i18n::tr("a folder, not a serial line");
    if (S_ISFIFO(mode))
        return i18n::tr("a pipe, not a serial line");
    if (S_ISSOCK(mode))
        return i18n::tr("a socket, not a serial line");
    return i18n::tr("not a serial line");
}

// Only the rates listed here are mapped; any other rate gives B0, which configure refuses with
// EINVAL.
speed_t speedFor(std::uint32_t baud)
{
    switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return B0; // a rate the system has no speed for
    }
}

// Raw, with the frame asked for; false, with errno set, when the device
// refuses it.
bool configure(int fd, const OpenRequest& request)
{
    // Starts from the current attributes, so flags not touched below keep their values.
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return false;
    const LineSettings& s = request.settings;
    // cfmakeraw turns off echo, line editing and byte translation, so every byte passes unchanged.
    cfmakeraw(&tio);
    // Clears the size, parity, stop-bit and hardware flow bits, so only what the request asks for
    // is set below.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
#ifdef CMSPAR
    tio.c_cflag &= ~static_cast<tcflag_t>(CMSPAR);
#endif
    // CLOCAL makes the line ignore modem status lines, and CREAD turns the receiver on.
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag |= s.dataBits == 5 ? CS5 : s.dataBits == 6 ? CS6 : s.dataBits == 7 ? CS7 : CS8;
    switch (s.parity) {
    case Parity::None: break;
    case Parity::Even: tio.c_cflag |= PARENB; break;
    case Parity::Odd: tio.c_cflag |= PARENB | PARODD; break;
#ifdef CMSPAR
    case Parity::Mark: tio.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case Parity::Space: tio.c_cflag |= PARENB | CMSPAR; break;
#else
    default: errno = EINVAL; return false;
#endif
    }
    if (s.stopBits != StopBits::One)
        tio.c_cflag |= CSTOPB; // 1.5 stop bits exist only with 5 data bits, as 2
    // Input parity checking stays off, and software flow control is turned on only for XonXoff.
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
    if (request.handshake == Handshake::XonXoff)
        tio.c_iflag |= IXON | IXOFF;
    if (request.handshake == Handshake::RtsCts)
        tio.c_cflag |= CRTSCTS;
    // With VMIN and VTIME both 0, read returns at once with whatever is there; the waiting is done
    // by poll against a deadline.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    const speed_t speed = speedFor(s.baud);
    if (speed == B0) {
        errno = EINVAL;
        return false;
    }
    if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0)
        return false;
    if (tcsetattr(fd, TCSANOW, &tio) != 0)
        return false;
    // DTR and RTS are cleared or raised together, as modemLines asks.
    int lines = TIOCM_DTR | TIOCM_RTS;
    // A pseudo-terminal has no modem lines; that is not a failure.
    if (ioctl(fd, request.modemLines == ModemLines::Off ? TIOCMBIC : TIOCMBIS, &lines) != 0 &&
        errno != EINVAL && errno != ENOTTY)
        return false;
    return true;
}

} // namespace

// Checks a device without opening it. An existing character device that can be read and written
// gives an empty Trouble.
Trouble lookAt(const std::string& device)
{
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0) {
        const int error = errno;
        return {openFault(error), std::strerror(error), {}};
    }
    if (!S_ISCHR(st.st_mode))
        return {Fault::NotALine, notALine(st.st_mode), {}};
    // Only EACCES and EPERM count here; any other access error is left for the open itself to
    // report.
    if (::access(device.c_str(), R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM))
        return {Fault::NoPermission, std::strerror(errno), adviceFor(device)};
    return {};
}

bool Port::isOpen() const { return handle_ >= 0; }

Opened Port::open(const std::string& device, const OpenRequest& request)
{
    close();
    readTimeoutMs_ = request.readTimeoutMs;
    writeTimeoutMs_ = request.writeTimeoutMs;
    // Not blocking: a pipe without a reader, or a modem line waiting for its
    // carrier, would hold the open for ever.
    int fd;
    // The open is retried when a signal interrupts it.
    do
        fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        trouble_ = {
            openFault(error), error == EISDIR ? notALine(S_IFDIR) : std::string(std::strerror(error)), {}};
        if (trouble_.fault == Fault::NoPermission)
            trouble_.advice = adviceFor(device);
        return Opened::Failed;
    }
    // Only a character device is a line; a file's bytes are never written.
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
        ::close(fd);
        trouble_ = {Fault::NotALine, notALine(st.st_mode), {}};
        return Opened::Failed;
    }
    // No sharing: a line held by another program is a failed open.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error != EWOULDBLOCK) {
            trouble_ = {Fault::Other, std::strerror(error), {}};
            return Opened::Failed;
        }
        const std::optional<std::string> holder = lockHolder(device);
        trouble_ = {Fault::Busy,
                    holder ? i18n::tr("held by another program: %s", *holder)
                           : i18n::tr("held by another program"),
                    {}};
        return Opened::Failed;
    }
    // The descriptor is kept even when configure fails, so an Unsettled line is still open and
    // must be closed.
    handle_ = fd;
    trouble_ = {};
    if (configure(fd, request))
        return Opened::Configured;
    // ENOTTY means the device takes no terminal settings and is reported as Unsettled; any other
    // errno is reported as Other, with the line still held.
    trouble_ = {errno == ENOTTY ? Fault::Unsettled : Fault::Other, std::strerror(errno), {}};
    return Opened::Unsettled;
}

void Port::close()
{
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_)); // also releases the lock
        handle_ = -1;
    }
}

Read Port::readByte(std::uint8_t& byte)
{
    if (handle_ < 0)
        return Read::Failed;
    const int fd = static_cast<int>(handle_);
    // One deadline covers the whole call, so retries after EINTR or EAGAIN do not stretch the read
    // time-out.
    const std::int64_t deadline = monotonicMs() + readTimeoutMs_;
    const auto failed = [this](const char* reason) {
        lost(reason);
        return Read::Failed;
    };
    for (;;) {
        const short revents = pollUntil(fd, POLLIN, deadline);
        // A poll result of 0 is taken as the deadline passing with nothing to read.
        if (revents == 0)
            return Read::TimedOut;
        if (revents & POLLIN) {
            const ssize_t n = ::read(fd, &byte, 1);
            if (n == 1)
                return Read::Byte;
            if (n == 0)
                return failed(i18n::marked("hung up")); // readable with nothing: the device is gone
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            lostTo(errno);
            return Read::Failed;
        }
        // Poll reported something other than readable data: a hang-up, or otherwise an error.
        return failed(revents & POLLHUP ? i18n::marked("hung up")
                                        : i18n::marked("the device reports an error"));
    }
}

bool Port::writeByte(std::uint8_t byte)
{
    if (handle_ < 0)
        return false;
    const int fd = static_cast<int>(handle_);
    const std::int64_t deadline = monotonicMs() + writeTimeoutMs_;
    for (;;) {
        // The write is tried first; only when the system will not take the byte does the call wait
        // for POLLOUT, up to the write deadline.
        const ssize_t n = ::write(fd, &byte, 1);
        if (n == 1)
            return true;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        const short revents = pollUntil(fd, POLLOUT, deadline);
        // The deadline passing, or a poll result without POLLOUT (an error or hang-up), ends the
        // write as not written.
        if (revents == 0 || !(revents & POLLOUT))
            return false;
    }
}

void Port::lost(const char* reason) { trouble_ = {Fault::Gone, i18n::tr(reason), {}}; }

void Port::lostTo(int error)
{
    trouble_ = {
        Fault::Gone, deviceGone(error) ? deviceWentAway(std::strerror(error)) : std::strerror(error), {}};
}

bool Port::hungUp()
{
    // A deadline of now makes poll report the line's state without waiting.
    const short revents = pollUntil(static_cast<int>(handle_), POLLIN, monotonicMs());
    if (revents & POLLIN)
        return false; // what is left is read first
    if (revents & POLLHUP) {
        lost(i18n::marked("hung up"));
        return true;
    }
    if (revents & (POLLERR | POLLNVAL)) {
        lost(i18n::marked("the device reports an error"));
        return true;
    }
    return false;
}

std::optional<std::size_t> Port::readWaiting(char* into, std::size_t room)
{
    if (handle_ < 0)
        return std::nullopt;
    if (room == 0)
        return 0;
    const int fd = static_cast<int>(handle_);
    for (;;) {
        // A zero-wait poll tells a quiet line (0) apart from a lost one, so the call never blocks.
        const short revents = pollUntil(fd, POLLIN, monotonicMs());
        if (revents == 0)
            return 0;
        if (!(revents & POLLIN)) {
            lost(revents & POLLHUP ? i18n::marked("hung up") : i18n::marked("the device reports an error"));
            return std::nullopt;
        }
        const ssize_t n = ::read(fd, into, room);
        if (n > 0)
            return static_cast<std::size_t>(n);
        if (n == 0) {
            lost(i18n::marked("hung up")); // readable with nothing: the device is gone
            return std::nullopt;
        }
        if (errno == EINTR)
            continue;
        // A read that would block after poll said readable is treated as nothing arrived yet.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        lostTo(errno);
        return std::nullopt;
    }
}

std::optional<std::size_t> Port::writeNow(const char* bytes, std::size_t count)
{
    if (handle_ < 0)
        return std::nullopt;
    if (count == 0)
        return 0;
    for (;;) {
        const ssize_t n = ::write(static_cast<int>(handle_), bytes, count);
        // A short write returns the count taken; the caller is left to send the rest later.
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        lostTo(errno);
        return std::nullopt;
    }
}

std::optional<int> Port::bytesWaiting()
{
    if (handle_ < 0)
        return std::nullopt;
    int count = 0;
    // FIONREAD gives the count of received bytes not yet read.
    if (ioctl(static_cast<int>(handle_), FIONREAD, &count) != 0) {
        lostTo(errno);
        return std::nullopt;
    }
    // A far end that hung up leaves a count of 0 that only poll tells apart
    // from a quiet line.
    if (count == 0 && hungUp())
        return std::nullopt;
    return count;
}

std::optional<int> Port::bytesQueued()
{
    if (handle_ < 0)
        return std::nullopt;
    int count = 0;
    // TIOCOUTQ gives the count of bytes still in the output queue.
    if (ioctl(static_cast<int>(handle_), TIOCOUTQ, &count) != 0) {
        lostTo(errno);
        return std::nullopt;
    }
    return count;
}

bool Port::drain()
{
    if (handle_ < 0)
        return false;
    // tcdrain blocks until the output has been sent, and is called again after a signal interrupts
    // it.
    while (::tcdrain(static_cast<int>(handle_)) != 0) {
        if (errno == EINTR)
            continue;
        lostTo(errno);
        return false;
    }
    return true;
}

bool Port::discardPending()
{
    if (handle_ < 0)
        return false;
    // TCIOFLUSH drops both the unread input and the unsent output in one call.
    if (::tcflush(static_cast<int>(handle_), TCIOFLUSH) == 0)
        return true;
    lostTo(errno);
    return false;
}

} // namespace serial

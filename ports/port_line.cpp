// POSIX, on the descriptor. Kept to this one file so that the serial layer
// the drivers share can take its place.
#include "port_line.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace ports {

bool PortLine::open(const std::string& device)
{
    close();
    // The open is retried while a signal interrupts it; O_NONBLOCK keeps it from waiting for
    // carrier, and O_NOCTTY keeps the port from becoming the controlling terminal.
    do
        fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    while (fd_ < 0 && errno == EINTR);
    error_ = fd_ < 0 ? errno : 0;
    return fd_ >= 0;
}

Lock PortLine::lock()
{
    // A non-blocking exclusive flock; EWOULDBLOCK means another open descriptor holds it.
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
        return Lock::Taken;
    error_ = errno;
    return errno == EWOULDBLOCK ? Lock::HeldElsewhere : Lock::Failed;
}

bool PortLine::configure()
{
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) {
        error_ = errno;
        return false;
    }
    ::cfmakeraw(&tio);
    // The line becomes 8 data bits, no parity, two stop bits, no hardware or XON/XOFF flow control
    // and receiver on at 9600 baud, with modem status ignored.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CRTSCTS);
    tio.c_cflag |= CS8 | CSTOPB | CLOCAL | CREAD;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // With VMIN and VTIME at zero a read returns at once with what is there; the waiting is done
    // by poll.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, B9600) != 0 || ::cfsetospeed(&tio, B9600) != 0 ||
        ::tcsetattr(fd_, TCSANOW, &tio) != 0) {
        error_ = errno;
        return false;
    }
    // DTR and RTS are cleared, not raised.
    int lines = TIOCM_DTR | TIOCM_RTS;
    // A pseudo-terminal has no modem lines; that is no failure.
    if (::ioctl(fd_, TIOCMBIC, &lines) != 0 && errno != EINVAL && errno != ENOTTY) {
        error_ = errno;
        return false;
    }
    ::tcflush(fd_, TCIFLUSH);
    return true;
}

bool PortLine::writeByte(std::uint8_t byte)
{
    for (;;) {
        const ssize_t n = ::write(fd_, &byte, 1);
        if (n == 1)
            return true;
        if (n < 0 && errno != EINTR && errno != EAGAIN) {
            error_ = errno;
            return false;
        }
        // On EINTR, EAGAIN or nothing written, this waits up to one second for room; a timeout or
        // poll error returns false without setting error_.
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, 1000) <= 0)
            return false;
    }
}

std::optional<std::uint8_t> PortLine::readByte(int timeoutMs)
{
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        // For example, a start of 5.900 s and a now of 6.100 s give 1 * 1000 + (-800000000) /
        // 1000000 = 200 ms.
        const long elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (elapsed >= timeoutMs)
            return std::nullopt;
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(timeoutMs - elapsed));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || !(p.revents & POLLIN))
            return std::nullopt; // nothing, or a line that hung up
        std::uint8_t byte = 0;
        const ssize_t n = ::read(fd_, &byte, 1);
        if (n == 1)
            return byte;
        if (n == 0 || (errno != EAGAIN && errno != EINTR))
            return std::nullopt;
    }
}

void PortLine::pauseMs(int ms)
{
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    // nanosleep leaves the unslept time in t, so an interrupted pause resumes with what is left;
    // 1500 ms becomes {1, 500000000}.
    while (::nanosleep(&t, &t) != 0 && errno == EINTR) {}
}

void PortLine::close()
{
    if (fd_ >= 0)
        ::close(fd_); // also releases the lock
    fd_ = -1;
}

} // namespace ports

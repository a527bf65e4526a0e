// The far end of a serial line for the tests: a pseudo-terminal whose device
// the program opens as its COM port, and a clock from fenmar-sim on it.
#pragma once

#include "fenmar_clock.hpp"
#include "pty.hpp"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <thread>

class PtyPeer {
public:
    PtyPeer()
    {
        std::string error;
        if (!sim::openPty(pty, false, error))
            throw std::runtime_error(error);
        device = QString::fromStdString(pty.device);
    }
    ~PtyPeer() { hangUp(); }
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    QString path() const { return device; }
    int masterFd() const { return pty.master; }

    void send(const QByteArray& bytes) const
    {
        if (::write(pty.master, bytes.constData(), static_cast<size_t>(bytes.size())) != bytes.size())
            throw std::runtime_error("pty write failed");
    }

    // What the program sent: reads until nothing more comes for quietMs, at
    // most limitMs in all; window events keep being handled meanwhile.
    QByteArray take(int quietMs = 150, int limitMs = 3000) const
    {
        QByteArray got;
        QDeadlineTimer limit(limitMs);
        QDeadlineTimer quiet(quietMs);
        while (!limit.hasExpired() && !quiet.hasExpired()) {
            QCoreApplication::processEvents();
            pollfd pfd{pty.master, POLLIN, 0};
            if (::poll(&pfd, 1, 10) > 0 && (pfd.revents & POLLIN)) {
                char buf[256];
                const ssize_t n = ::read(pty.master, buf, sizeof buf);
                if (n > 0) {
                    got.append(buf, n);
                    quiet.setRemainingTime(quietMs);
                }
            }
        }
        return got;
    }

    // Bytes sent and waiting at the device for whoever opens it next.
    int pending() const
    {
        const int fd = ::open(pty.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        int n = -1;
        if (fd >= 0 && ::ioctl(fd, FIONREAD, &n) != 0)
            n = -1;
        if (fd >= 0)
            ::close(fd);
        return n;
    }

    // The line goes away under the program, as when a cable is pulled.
    void hangUp() { pty.close(); }

private:
    sim::Pty pty;
    QString device;
};

// A Fenmar clock from a scenario, served on its own thread.
class ClockOnPty {
public:
    explicit ClockOnPty(fenmar::Scenario scenario)
        : clock(std::move(scenario)), thread([this] { clock.run(pty.masterFd(), stop); })
    {}
    ~ClockOnPty() { silence(); }
    // The clock stops serving; with hangUp its line goes away as well.
    void silence()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }
    void hangUp()
    {
        silence();
        pty.hangUp();
    }
    QString path() const { return pty.path(); }
    QByteArray fromHost() const { return QByteArray::fromStdString(clock.fromHost()); }
    const fenmar::Clock& events() const { return clock; }

private:
    PtyPeer pty;
    std::atomic<bool> stop{false};
    fenmar::Clock clock;
    std::thread thread;
};

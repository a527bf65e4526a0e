// The far end of a serial line for the tests: a pseudo-terminal whose device
// the program opens as its COM port, and a clock from fenmar-sim on it.
#pragma once

#include "fenmar_clock.hpp"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <thread>

class PtyPeer {
public:
    PtyPeer()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            throw std::runtime_error("no pseudo-terminal");
        device = QString::fromLocal8Bit(ptsname(master));
        // Held open so that the terminal outlives the program's opens and closes.
        slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
        termios raw{};
        tcgetattr(slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
    }
    ~PtyPeer() { hangUp(); }
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    QString path() const { return device; }
    int masterFd() const { return master; }

    void send(const QByteArray& bytes) const
    {
        if (::write(master, bytes.constData(), static_cast<size_t>(bytes.size())) != bytes.size())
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
            pollfd pfd{master, POLLIN, 0};
            if (::poll(&pfd, 1, 10) > 0 && (pfd.revents & POLLIN)) {
                char buf[256];
                const ssize_t n = ::read(master, buf, sizeof buf);
                if (n > 0) {
                    got.append(buf, n);
                    quiet.setRemainingTime(quietMs);
                }
            }
        }
        return got;
    }

    // The line goes away under the program, as when a cable is pulled.
    void hangUp()
    {
        if (slave >= 0)
            ::close(slave);
        if (master >= 0)
            ::close(master);
        slave = master = -1;
    }

private:
    int master = -1;
    int slave = -1;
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

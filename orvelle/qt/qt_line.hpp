// The serial line of the window: the serial layer's port, run in the
// window's event loop. The event loop only says when the descriptor has
// something to tell, so that a wait for the clock sleeps until its first
// byte and bytes the system could not take at once go out as soon as it can.
#pragma once

#include "core/line.hpp"
#include "serial_port.hpp"

#include <QObject>
#include <QSocketNotifier>

#include <cstdint>
#include <optional>
#include <string>

class QtLine : public QObject, public orv::Line {
    Q_OBJECT
public:
    explicit QtLine(QObject* parent = nullptr);
    ~QtLine() override;

    [[nodiscard]] bool open(std::int16_t port, const serial::LineSettings& settings,
                            serial::Handshake handshake) override;
    bool isOpen() const override { return port.isOpen(); }
    void close() override;
    [[nodiscard]] bool write(const orv::Bytes& bytes) override;
    std::optional<int> bytesToSend() override;
    [[nodiscard]] bool drain() override;
    std::optional<int> bytesWaiting() override;
    std::optional<orv::Bytes> takeAll() override;
    double bytesPerSecond() const override { return settings.bytesPerSecond(); }
    // $ORVELLE_COMn when set, else the system's device for COMn.
    std::string deviceFor(std::int16_t port) const override;
    std::string lastError() const override { return lastError_; }

    // While on, the first bytes to arrive (or a line that fails) emit
    // arrived, once; a wait for the clock turns it on for its length.
    void watchArrivals(bool on);

signals:
    // Bytes came in on a watched line, or the line has failed.
    void arrived();
    // The bytes kept here have all gone to the system, or the line failed.
    void sent();

private:
    // Hands the bytes kept here to the system, as many as it takes now;
    // false when the line was lost meanwhile.
    bool push();
    void onRoom();
    // Keeps why the line was lost, then closes it.
    void fail();
    // Keeps why, then false.
    bool refuse(std::string why);
    // True when a line is held, else false with the reason.
    bool requireOpen();

    serial::Port port;
    serial::LineSettings settings;
    QSocketNotifier arrivals{QSocketNotifier::Read};
    QSocketNotifier room{QSocketNotifier::Write};
    orv::Bytes outgoing; // handed over, not yet taken by the system
    std::string dropReason;
    std::string lastError_;
};

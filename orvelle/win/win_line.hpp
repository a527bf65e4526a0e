// The serial line on the Win32 communications functions: COMn with the
// settings text and handshaking mode of the window's hidden fields, the
// buffer sizes the operations expect, writes that run in the background so
// that the window stays live while bytes leave.
#pragma once

#include "core/line.hpp"
#include "serial_port.hpp"

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

class WinLine : public orv::Line {
public:
    WinLine();
    ~WinLine() override;
    WinLine(const WinLine&) = delete;
    WinLine& operator=(const WinLine&) = delete;

    [[nodiscard]] bool open(std::int16_t port, const serial::LineSettings& settings,
                            serial::Handshake handshake) override;
    bool isOpen() const override { return port.isOpen(); }
    void close() override;
    [[nodiscard]] bool write(const orv::Bytes& bytes) override;
    std::optional<int> bytesToSend() override;
    [[nodiscard]] bool drain() override;
    std::optional<int> bytesWaiting() override;
    std::optional<orv::Bytes> takeAll() override;
    double bytesPerSecond() const override;
    std::string deviceFor(std::int16_t port) const override;
    std::string lastError() const override { return lastError_; }

    // Signalled when a background write ends; null while none runs, so that
    // a wait can watch it without spinning.
    HANDLE writeEndEvent() const { return writing ? writeDone.hEvent : nullptr; }
    // Signalled when bytes arrive on the line, or at once when some are
    // already waiting or the line failed (the next look at it says why);
    // null when the line is not open. A read of one byte runs in the
    // background meanwhile, so that the wait for the clock sleeps until the
    // clock's first byte; the byte it takes is counted and taken with the
    // rest.
    HANDLE arrivalEvent();

private:
    enum class WriteState { Idle, Running, Failed };
    // How the background write stands; a write that has ended is no longer
    // running.
    WriteState pollWrite();
    // Drops the bytes not yet sent, ending a write that is held back.
    void abandonOutput();
    std::optional<COMSTAT> status();
    // Keeps the system's words for the last error, then closes the line.
    void fail();
    // Keeps why, then false.
    bool refuse(std::string why);
    // Ends the background read that watches for arriving bytes.
    void stopWatching();
    // Takes the watch's byte once its read has ended, or stops it (waiting
    // for it to end); false when the read failed, the line then closed.
    [[nodiscard]] bool collectWatch(bool stop);

    // The port's handle while it is open, for the background reads and writes.
    HANDLE line() const { return reinterpret_cast<HANDLE>(port.nativeHandle()); }

    serial::Port port;
    serial::LineSettings settings;
    OVERLAPPED writeDone{};
    OVERLAPPED readDone{};
    OVERLAPPED arrival{};
    char aheadByte = 0;   // written by the watch's read while it runs
    orv::Bytes readAhead; // taken by the watch, not yet by the program
    bool watching = false;
    orv::Bytes outgoing; // the bytes of the running write stay alive here
    bool writing = false;
    std::string lastError_;
};

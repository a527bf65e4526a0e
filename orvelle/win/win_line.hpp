// The serial line on the Win32 communications functions: COMn with the
// settings text and handshaking mode of the window's hidden fields, the
// buffer sizes the operations expect, writes that run in the background so
// that the window stays live while bytes leave.
#pragma once

#include "core/line.hpp"
#include "win_serial.hpp"

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

// "baud,parity,data,stop" such as "9600,n,8,1"; empty on a text the line
// cannot take.
std::optional<winserial::Frame> parseSerialSettings(std::string_view text);

class WinLine : public orv::Line {
public:
    WinLine();
    ~WinLine() override;
    WinLine(const WinLine&) = delete;
    WinLine& operator=(const WinLine&) = delete;

    [[nodiscard]] bool open(std::int16_t port, std::string_view settings, std::int32_t handshaking) override;
    bool isOpen() const override { return handle != INVALID_HANDLE_VALUE; }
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
    bool refuse(const char* why);

    HANDLE handle = INVALID_HANDLE_VALUE;
    winserial::Frame settings;
    OVERLAPPED writeDone{};
    OVERLAPPED readDone{};
    orv::Bytes outgoing; // the bytes of the running write stay alive here
    bool writing = false;
    std::string lastError_;
};

// A serial line held by this process alone: opened by device path, given its
// character frame, read and written a byte at a time with a time limit. Each
// system has its own file (serial_port_posix.cpp, serial_port_win.cpp) behind
// this one class; the programs' protocol code never sees the descriptor or
// the handle.
#pragma once

#include "line_settings.hpp"
#include "port_results.hpp"
#include "trouble.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace serial {

// The modem lines a program asks for at open.
enum class ModemLines { Off, On };

struct OpenRequest {
    LineSettings settings;
    Handshake handshake = Handshake::None;
    ModemLines modemLines = ModemLines::Off;
    // A one-byte read gives up after this long with nothing; a one-byte
    // write after this long not taken.
    unsigned readTimeoutMs = kByteTimeoutMs;
    unsigned writeTimeoutMs = kByteTimeoutMs;
    // For a face that runs the line in its own event loop; readByte and
    // writeByte are not used. Windows: reads and writes run in the
    // background (overlapped), and the owner of the handle does them and
    // applies the settings itself (applySettings in win_port.hpp). POSIX:
    // the settings are applied here; the owner waits on the descriptor and
    // moves the bytes with the calls that never wait (readWaiting ...).
    bool background = false;
};

// What the system says of a device before it is opened: Missing, NotALine or
// NoPermission (with the advice), or None when an open may succeed. For a
// face whose own library opens the port.
Trouble lookAt(const std::string& device);

class Port {
public:
    Port() = default;
    ~Port() { close(); }
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    // Closes what is held, then opens device. Anything that is not a
    // character device (a file, a folder, a pipe) is refused as a missing
    // port is, and never written.
    Opened open(const std::string& device, const OpenRequest& request);
    void close();
    bool isOpen() const;

    // One byte within the read time-out; Failed at once when no line is held.
    Read readByte(std::uint8_t& byte);
    // One byte, given up after the write time-out; false when not written.
    bool writeByte(std::uint8_t byte);

#ifndef _WIN32
    // For a background face on POSIX. None of these waits for the line;
    // each gives nothing when no line is held, and nothing, with trouble()
    // saying why, when the line is lost (a device that went away, a far end
    // that hung up), so that a lost line is never mistaken for a quiet one.

    // Up to room bytes of what has arrived; 0 when nothing has.
    std::optional<std::size_t> readWaiting(char* into, std::size_t room);
    // As many of the bytes as the system takes now; 0 when it takes none
    // (its queue full, or the line held back by handshaking).
    std::optional<std::size_t> writeNow(const char* bytes, std::size_t count);
    // Bytes received and not yet read.
    std::optional<int> bytesWaiting();
    // Bytes written and not yet on their way to the wire.
    std::optional<int> bytesQueued();
    // Waits until every byte written has left the device: asked once
    // bytesQueued is 0, so that it does not wait on a line held back.
    bool drain();
    // Drops what was received and not read and what was written and not
    // sent: a line starts empty.
    bool discardPending();
#endif

    // Why the last open failed or left the line unsettled, or why a read
    // failed on a held line.
    const Trouble& trouble() const { return trouble_; }

    // The system's descriptor (POSIX) or HANDLE (Windows), for a face that
    // waits on it with the system's own calls; -1 / INVALID_HANDLE_VALUE when
    // closed.
    std::intptr_t nativeHandle() const { return handle_; }

private:
#ifndef _WIN32
    // Keeps why the held line is lost.
    void lost(const char* reason);
    // The same, for the system's error number.
    void lostTo(int error);
    // True, with trouble() set, when the descriptor reports a hang-up or an
    // error and has nothing left to read.
    bool hungUp();
#endif

    std::intptr_t handle_ = -1;
    // Windows: the named lock held with the line, which every run of ours
    // takes for the port (Wine lets a port be opened twice).
    std::intptr_t lock_ = 0;
    unsigned readTimeoutMs_ = kByteTimeoutMs;
    unsigned writeTimeoutMs_ = kByteTimeoutMs;
    Trouble trouble_;
};

} // namespace serial

#include "win_line.hpp"

#include "core/start_argument.hpp"
#include "port_names.hpp"
#include "tr.hpp"
#include "wide_text.hpp"
#include "win_port.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Buffer sizes of the communications control the operations were written
// for: one read takes up to a whole receive buffer.
constexpr DWORD receiveBufferSize = 1024;
constexpr DWORD transmitBufferSize = 512;
// A read of bytes the driver already holds that has not ended by then has
// failed.
constexpr DWORD readLimitMs = 1000;

} // namespace

WinLine::WinLine()
{
    writeDone.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    readDone.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    arrival.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

WinLine::~WinLine()
{
    close();
    CloseHandle(writeDone.hEvent);
    CloseHandle(readDone.hEvent);
    CloseHandle(arrival.hEvent);
}

bool WinLine::open(std::int16_t number, const serial::LineSettings& lineSettings, serial::Handshake handshake)
{
    close();
    if (!writeDone.hEvent || !readDone.hEvent || !arrival.hEvent)
        return refuse(i18n::tr("no events for the line"));
    if (number < 1 || number > 255)
        return refuse(i18n::tr("invalid port number"));
    settings = lineSettings;

    serial::OpenRequest request;
    request.settings = settings;
    request.handshake = handshake;
    request.modemLines = serial::ModemLines::On;
    request.background = true;
    if (port.open(deviceFor(number), request) == serial::Opened::Failed) {
        lastError_ = port.trouble().text();
        return false;
    }
    const HANDLE handle = line();
    bool ok = SetupComm(handle, receiveBufferSize, transmitBufferSize) &&
              serial::applySettings(handle, request, [](DCB& dcb) {
                  // A byte received with a parity error reads as "?".
                  dcb.fErrorChar = dcb.fParity;
                  dcb.ErrorChar = '?';
                  dcb.fNull = FALSE;
                  dcb.fAbortOnError = FALSE;
                  dcb.fDsrSensitivity = FALSE;
                  dcb.fOutxDsrFlow = FALSE;
                  dcb.XonChar = 0x11;
                  dcb.XoffChar = 0x13;
                  dcb.XonLim = static_cast<WORD>(receiveBufferSize / 4);
                  dcb.XoffLim = static_cast<WORD>(receiveBufferSize / 4);
              });
    // A read returns at once with what has arrived and, when nothing has,
    // with the first byte that comes: the watch for arrivals reads one byte
    // ahead. Writes have no limit of their own, the operations bound the
    // wait for them.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = MAXDWORD - 1;
    ok = ok && SetCommTimeouts(handle, &timeouts) && PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR);
    if (!ok)
        fail();
    return ok;
}

void WinLine::close()
{
    if (!isOpen())
        return;
    stopWatching();
    if (!isOpen())
        return; // the watch found the line gone and closed it
    const HANDLE handle = line();
    DWORD errors = 0;
    COMSTAT stat{};
    const bool queued = !ClearCommError(handle, &errors, &stat) || stat.cbOutQue > 0;
    if (pollWrite() != WriteState::Idle || queued) {
        // Bytes still held back (handshaking) would keep the port forever.
        abandonOutput();
    } else {
        // What was handed over reaches the wire before the port is let go.
        FlushFileBuffers(handle);
    }
    port.close();
}

void WinLine::abandonOutput()
{
    PurgeComm(line(), PURGE_TXABORT | PURGE_TXCLEAR);
    if (writing) {
        CancelIoEx(line(), &writeDone);
        DWORD n = 0;
        GetOverlappedResult(line(), &writeDone, &n, TRUE);
        writing = false;
    }
}

void WinLine::stopWatching()
{
    static_cast<void>(collectWatch(true));
    readAhead.clear();
}

bool WinLine::collectWatch(bool stop)
{
    if (!watching)
        return true;
    if (stop)
        CancelIoEx(line(), &arrival);
    DWORD n = 0;
    const BOOL ok = GetOverlappedResult(line(), &arrival, &n, stop);
    if (!ok && !stop && GetLastError() == ERROR_IO_INCOMPLETE)
        return true; // nothing has come yet
    watching = false;
    if (ok && n == 1) {
        readAhead += aheadByte;
        return true;
    }
    if (!ok && GetLastError() == ERROR_OPERATION_ABORTED)
        return true; // stopped here before a byte came
    // The read waits for its first byte for weeks: ending with none, or
    // with an error, the line has gone.
    if (ok)
        SetLastError(ERROR_BROKEN_PIPE);
    fail();
    return false;
}

HANDLE WinLine::arrivalEvent()
{
    if (!isOpen())
        return nullptr;
    if (!collectWatch(false)) {
        SetEvent(arrival.hEvent); // the next look at the line says why
        return arrival.hEvent;
    }
    if (watching)
        return arrival.hEvent;
    const std::optional<int> waiting = bytesWaiting();
    if (!waiting || *waiting > 0) {
        SetEvent(arrival.hEvent);
        return arrival.hEvent;
    }
    ResetEvent(arrival.hEvent);
    arrival.Offset = arrival.OffsetHigh = 0;
    DWORD n = 0;
    if (ReadFile(line(), &aheadByte, 1, &n, &arrival) || GetLastError() == ERROR_IO_PENDING) {
        watching = true; // collected at the next look, ended at once or not
        return arrival.hEvent;
    }
    fail();
    SetEvent(arrival.hEvent);
    return arrival.hEvent;
}

void WinLine::fail()
{
    lastError_ = serial::lostLineText(GetLastError());
    close();
}

bool WinLine::refuse(std::string why)
{
    lastError_ = std::move(why);
    return false;
}

std::string WinLine::deviceFor(std::int16_t number) const
{
    return serial::devicePath(orv::kPortVariablePrefix, number);
}

WinLine::WriteState WinLine::pollWrite()
{
    if (!writing)
        return WriteState::Idle;
    DWORD n = 0;
    if (GetOverlappedResult(line(), &writeDone, &n, FALSE)) {
        writing = false;
        return n == outgoing.size() ? WriteState::Idle : WriteState::Failed;
    }
    if (GetLastError() == ERROR_IO_INCOMPLETE)
        return WriteState::Running;
    writing = false;
    return WriteState::Failed;
}

bool WinLine::write(const orv::Bytes& bytes)
{
    if (!isOpen())
        return refuse(i18n::tr("port not open"));
    // One write at a time: the one before must have gone.
    switch (pollWrite()) {
    case WriteState::Idle: break;
    case WriteState::Running: return refuse(i18n::tr("the bytes before have not left"));
    case WriteState::Failed: fail(); return false;
    }
    if (bytes.empty())
        return true;
    outgoing = bytes;
    ResetEvent(writeDone.hEvent);
    writeDone.Offset = writeDone.OffsetHigh = 0;
    DWORD n = 0;
    if (WriteFile(line(), outgoing.data(), static_cast<DWORD>(outgoing.size()), &n, &writeDone)) {
        if (n == outgoing.size())
            return true;
        fail();
        return false;
    }
    if (GetLastError() != ERROR_IO_PENDING) {
        fail();
        return false;
    }
    writing = true;
    return true;
}

std::optional<COMSTAT> WinLine::status()
{
    if (!isOpen()) {
        refuse(i18n::tr("port not open"));
        return std::nullopt;
    }
    DWORD errors = 0;
    COMSTAT stat{};
    if (!ClearCommError(line(), &errors, &stat)) {
        fail(); // the port went away
        return std::nullopt;
    }
    return stat;
}

std::optional<int> WinLine::bytesToSend()
{
    if (!isOpen()) {
        refuse(i18n::tr("port not open"));
        return std::nullopt;
    }
    const WriteState state = pollWrite();
    if (state == WriteState::Failed) {
        fail();
        return std::nullopt;
    }
    const std::optional<COMSTAT> stat = status();
    if (!stat)
        return std::nullopt;
    if (state == WriteState::Running && stat->cbOutQue == 0)
        return static_cast<int>(outgoing.size()); // not yet queued to the driver
    return static_cast<int>(stat->cbOutQue);
}

bool WinLine::drain()
{
    if (!isOpen())
        return refuse(i18n::tr("port not open"));
    // Only the last bytes handed over may still be on their way: a write the
    // driver has not taken by now is held back and would never drain.
    switch (pollWrite()) {
    case WriteState::Idle: break;
    case WriteState::Running: abandonOutput(); return refuse(i18n::tr("the bytes are held back"));
    case WriteState::Failed: fail(); return false;
    }
    // The driver's buffer and the chip's FIFO are empty once this returns.
    if (!FlushFileBuffers(line())) {
        fail();
        return false;
    }
    return true;
}

std::optional<int> WinLine::bytesWaiting()
{
    if (!collectWatch(false))
        return std::nullopt;
    const std::optional<COMSTAT> stat = status();
    if (!stat)
        return std::nullopt;
    return static_cast<int>(stat->cbInQue + readAhead.size());
}

std::optional<orv::Bytes> WinLine::takeAll()
{
    // The watch's byte comes first; a watch still waiting is stopped, so
    // that only one read runs.
    if (isOpen() && !collectWatch(true))
        return std::nullopt;
    orv::Bytes all = std::move(readAhead);
    readAhead.clear();
    char chunk[receiveBufferSize];
    // Only what the driver holds is asked for, so that no read waits.
    for (;;) {
        const std::optional<COMSTAT> stat = status();
        if (!stat)
            return std::nullopt;
        if (stat->cbInQue == 0)
            return all;
        ResetEvent(readDone.hEvent);
        readDone.Offset = readDone.OffsetHigh = 0;
        DWORD n = 0;
        const DWORD want = std::min<DWORD>(stat->cbInQue, sizeof chunk);
        BOOL ok = ReadFile(line(), chunk, want, &n, &readDone);
        if (!ok && GetLastError() == ERROR_IO_PENDING) {
            if (WaitForSingleObject(readDone.hEvent, readLimitMs) != WAIT_OBJECT_0)
                CancelIoEx(line(), &readDone);
            ok = GetOverlappedResult(line(), &readDone, &n, TRUE);
        }
        if (!ok) {
            fail();
            return std::nullopt;
        }
        if (n == 0)
            return all;
        all.append(chunk, n);
    }
}

double WinLine::bytesPerSecond() const { return settings.bytesPerSecond(); }

#include "win_line.hpp"

#include "wide_text.hpp"

#include <algorithm>
#include <charconv>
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

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

std::optional<unsigned> number(std::string_view s)
{
    s = trimmed(s);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || error != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<winserial::Frame> parseSerialSettings(std::string_view text)
{
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    if (parts.size() != 4)
        return std::nullopt;
    winserial::Frame s;
    const std::optional<unsigned> baud = number(parts[0]);
    if (!baud || *baud == 0)
        return std::nullopt;
    s.baud = *baud;

    const std::string_view parity = trimmed(parts[1]);
    if (parity.size() != 1)
        return std::nullopt;
    switch (parity[0] | 0x20) {
    case 'n': s.parity = NOPARITY; break;
    case 'e': s.parity = EVENPARITY; break;
    case 'o': s.parity = ODDPARITY; break;
    case 'm': s.parity = MARKPARITY; break;
    case 's': s.parity = SPACEPARITY; break;
    default: return std::nullopt;
    }

    const std::optional<unsigned> data = number(parts[2]);
    if (!data || *data < 5 || *data > 8)
        return std::nullopt;
    s.dataBits = static_cast<BYTE>(*data);

    const std::string_view stop = trimmed(parts[3]);
    if (stop == "1")
        s.stopBits = ONESTOPBIT;
    else if (stop == "1.5")
        s.stopBits = ONE5STOPBITS;
    else if (stop == "2")
        s.stopBits = TWOSTOPBITS;
    else
        return std::nullopt;
    return s;
}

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

bool WinLine::open(std::int16_t port, std::string_view settingsText, std::int32_t handshaking)
{
    close();
    const std::optional<winserial::Frame> parsed = parseSerialSettings(settingsText);
    if (!parsed)
        return refuse("the line does not take these settings");
    // Handshaking: 0 none, 1 XON/XOFF, 2 RTS/CTS.
    if (handshaking < 0 || handshaking > 2)
        return refuse("invalid handshaking mode");
    if (!writeDone.hEvent || !readDone.hEvent || !arrival.hEvent)
        return refuse("no events for the line");
    settings = *parsed;

    handle = winserial::openPort(port, true);
    if (handle == INVALID_HANDLE_VALUE) {
        lastError_ = port < 1 || port > 255 ? "invalid port number" : systemMessage(GetLastError());
        return false;
    }
    bool ok = SetupComm(handle, receiveBufferSize, transmitBufferSize) &&
              winserial::applyFrame(handle, settings, [handshaking](DCB& dcb) {
                  // A byte received with a parity error reads as "?".
                  dcb.fErrorChar = dcb.fParity;
                  dcb.ErrorChar = '?';
                  dcb.fNull = FALSE;
                  dcb.fAbortOnError = FALSE;
                  dcb.fDtrControl = DTR_CONTROL_ENABLE;
                  dcb.fDsrSensitivity = FALSE;
                  dcb.fOutxDsrFlow = FALSE;
                  dcb.fOutxCtsFlow = handshaking == 2;
                  dcb.fRtsControl = handshaking == 2 ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
                  dcb.fOutX = handshaking == 1;
                  dcb.fInX = handshaking == 1;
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
    if (handle == INVALID_HANDLE_VALUE)
        return;
    stopWatching();
    if (handle == INVALID_HANDLE_VALUE)
        return; // the watch found the line gone and closed it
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
    CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
}

void WinLine::abandonOutput()
{
    PurgeComm(handle, PURGE_TXABORT | PURGE_TXCLEAR);
    if (writing) {
        CancelIoEx(handle, &writeDone);
        DWORD n = 0;
        GetOverlappedResult(handle, &writeDone, &n, TRUE);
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
        CancelIoEx(handle, &arrival);
    DWORD n = 0;
    const BOOL ok = GetOverlappedResult(handle, &arrival, &n, stop);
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
    if (ReadFile(handle, &aheadByte, 1, &n, &arrival) || GetLastError() == ERROR_IO_PENDING) {
        watching = true; // collected at the next look, ended at once or not
        return arrival.hEvent;
    }
    fail();
    SetEvent(arrival.hEvent);
    return arrival.hEvent;
}

void WinLine::fail()
{
    lastError_ = systemMessage(GetLastError());
    close();
}

bool WinLine::refuse(const char* why)
{
    lastError_ = why;
    return false;
}

std::string WinLine::deviceFor(std::int16_t port) const { return "\\\\.\\COM" + std::to_string(port); }

WinLine::WriteState WinLine::pollWrite()
{
    if (!writing)
        return WriteState::Idle;
    DWORD n = 0;
    if (GetOverlappedResult(handle, &writeDone, &n, FALSE)) {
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
        return refuse("port not open");
    // One write at a time: the one before must have gone.
    switch (pollWrite()) {
    case WriteState::Idle: break;
    case WriteState::Running: return refuse("the bytes before have not left");
    case WriteState::Failed: fail(); return false;
    }
    if (bytes.empty())
        return true;
    outgoing = bytes;
    ResetEvent(writeDone.hEvent);
    writeDone.Offset = writeDone.OffsetHigh = 0;
    DWORD n = 0;
    if (WriteFile(handle, outgoing.data(), static_cast<DWORD>(outgoing.size()), &n, &writeDone)) {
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
        refuse("port not open");
        return std::nullopt;
    }
    DWORD errors = 0;
    COMSTAT stat{};
    if (!ClearCommError(handle, &errors, &stat)) {
        fail(); // the port went away
        return std::nullopt;
    }
    return stat;
}

std::optional<int> WinLine::bytesToSend()
{
    if (!isOpen()) {
        refuse("port not open");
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
        return refuse("port not open");
    // Only the last bytes handed over may still be on their way: a write the
    // driver has not taken by now is held back and would never drain.
    switch (pollWrite()) {
    case WriteState::Idle: break;
    case WriteState::Running: abandonOutput(); return refuse("the bytes are held back");
    case WriteState::Failed: fail(); return false;
    }
    // The driver's buffer and the chip's FIFO are empty once this returns.
    if (!FlushFileBuffers(handle)) {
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
        BOOL ok = ReadFile(handle, chunk, want, &n, &readDone);
        if (!ok && GetLastError() == ERROR_IO_PENDING) {
            if (WaitForSingleObject(readDone.hEvent, readLimitMs) != WAIT_OBJECT_0)
                CancelIoEx(handle, &readDone);
            ok = GetOverlappedResult(handle, &readDone, &n, TRUE);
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

double WinLine::bytesPerSecond() const
{
    // Start bit, data bits, parity bit and stop bits make one character.
    double bits = 1 + settings.dataBits + (settings.parity == NOPARITY ? 0 : 1);
    bits += settings.stopBits == ONESTOPBIT ? 1 : settings.stopBits == ONE5STOPBITS ? 1.5 : 2;
    return settings.baud / bits;
}

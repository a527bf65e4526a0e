// The serial line on Windows: the communications functions on a COM device,
// opened without sharing; one-byte reads and writes bounded by the port's
// time-outs, or, for a face that runs them itself, overlapped.
#include "lock_holder.hpp"
#include "port_names.hpp"
#include "serial_port.hpp"
#include "tr.hpp"
#include "win_port.hpp"
#include "win_text.hpp"

#include <algorithm>
#include <cctype>

namespace serial {

std::string systemDevice(int port) { return "\\\\.\\COM" + std::to_string(port); }

std::string systemDeviceName(std::string_view named) { return windowsDeviceName(named); }

std::string systemText(unsigned long error)
{
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message(text != nullptr ? text : L"", n);
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ' || message.back() == L'.'))
        message.pop_back();
    if (message.empty())
        return i18n::tr("system error %s", std::to_string(error));
    // UTF-8 whatever the system's code page, as the programs' other texts.
    return utf8FromWide(message);
}

std::string lostLineText(unsigned long error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_ACCESS_DENIED: // a USB serial driver's answer on a handle whose device left
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED: return deviceWentAway(systemText(error));
    default: return systemText(error);
    }
}

namespace {

HANDLE asHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

Fault openFault(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH: return Fault::Missing;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return Fault::Busy; // a port in use answers so
    default: return Fault::Other;
    }
}

BYTE parityOf(Parity p)
{
    switch (p) {
    case Parity::Even: return EVENPARITY;
    case Parity::Odd: return ODDPARITY;
    case Parity::Mark: return MARKPARITY;
    case Parity::Space: return SPACEPARITY;
    case Parity::None: break;
    }
    return NOPARITY;
}

BYTE stopBitsOf(StopBits s)
{
    switch (s) {
    case StopBits::OneAndHalf: return ONE5STOPBITS;
    case StopBits::Two: return TWOSTOPBITS;
    case StopBits::One: break;
    }
    return ONESTOPBIT;
}

// The lock's name for a device: "\\.\COM12", "com12" and "COM12" are one
// port. A name in the Global space holds no further backslash.
std::wstring lockName(const std::string& device)
{
    std::string port = device.rfind("\\\\.\\", 0) == 0 ? device.substr(4) : device;
    for (char& c : port)
        c = c == '\\' ? '/' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return L"Global\\clock-drivers-line-" + wideFromUtf8(port);
}

// Who holds a port's lock: only our runs take it.
std::string ourRun() { return i18n::tr("another run of the clock drivers"); }

} // namespace

std::optional<std::string> lockHolder(const std::string& device)
{
    // Taken and let go at once when free: the lock exists only while a run
    // holds it (or, for this instant, asks for it).
    const HANDLE lock = CreateMutexW(nullptr, FALSE, lockName(device).c_str());
    if (lock == nullptr)
        return std::nullopt;
    const DWORD state = WaitForSingleObject(lock, 0);
    if (state == WAIT_OBJECT_0 || state == WAIT_ABANDONED)
        ReleaseMutex(lock);
    CloseHandle(lock);
    if (state == WAIT_TIMEOUT)
        return ourRun();
    return std::nullopt;
}

bool applySettings(HANDLE port, const OpenRequest& request, const std::function<void(DCB&)>& adjust)
{
    DCB dcb{};
    dcb.DCBlength = sizeof(DCB);
    if (!GetCommState(port, &dcb))
        return false;
    const LineSettings& s = request.settings;
    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = s.baud;
    dcb.ByteSize = static_cast<BYTE>(s.dataBits);
    dcb.Parity = parityOf(s.parity);
    dcb.StopBits = stopBitsOf(s.stopBits);
    dcb.fBinary = TRUE;
    dcb.fParity = s.parity != Parity::None;
    const bool on = request.modemLines == ModemLines::On;
    dcb.fDtrControl = on ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    dcb.fRtsControl = request.handshake == Handshake::RtsCts ? RTS_CONTROL_HANDSHAKE
                      : on                                   ? RTS_CONTROL_ENABLE
                                                             : RTS_CONTROL_DISABLE;
    if (request.handshake != Handshake::None || on) {
        // A face that names its handshaking owns every flow-control field.
        dcb.fOutxCtsFlow = request.handshake == Handshake::RtsCts;
        dcb.fOutX = request.handshake == Handshake::XonXoff;
        dcb.fInX = request.handshake == Handshake::XonXoff;
    }
    if (adjust)
        adjust(dcb);
    return SetCommState(port, &dcb) != 0;
}

Trouble lookAt(const std::string&)
{
    // Windows says everything at the open itself.
    return {};
}

bool Port::isOpen() const { return asHandle(handle_) != INVALID_HANDLE_VALUE; }

Opened Port::open(const std::string& device, const OpenRequest& request)
{
    close();
    readTimeoutMs_ = request.readTimeoutMs;
    writeTimeoutMs_ = request.writeTimeoutMs;
    // Our runs refuse each other before the port is touched. A lock whose
    // holder was killed comes back abandoned, and is ours.
    const HANDLE lock = CreateMutexW(nullptr, FALSE, lockName(device).c_str());
    if (lock == nullptr) {
        const DWORD error = GetLastError();
        trouble_ = {Fault::Other, i18n::tr("cannot take the lock of the port: %s", systemText(error)), {}};
        return Opened::Failed;
    }
    if (WaitForSingleObject(lock, 0) == WAIT_TIMEOUT) {
        CloseHandle(lock);
        trouble_ = {Fault::Busy, i18n::tr("held by another run of the clock drivers"), {}};
        return Opened::Failed;
    }
    lock_ = reinterpret_cast<std::intptr_t>(lock);
    const HANDLE line =
        CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    request.background ? FILE_FLAG_OVERLAPPED : FILE_ATTRIBUTE_NORMAL, nullptr);
    if (line == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        close();
        trouble_ = {openFault(error), systemText(error), {}};
        return Opened::Failed;
    }
    // Only a character device is a line; a file's bytes are never written.
    if (GetFileType(line) != FILE_TYPE_CHAR) {
        const DWORD type = GetFileType(line);
        CloseHandle(line);
        close();
        trouble_ = {Fault::NotALine,
                    type == FILE_TYPE_DISK   ? i18n::tr("a regular file, not a serial line")
                    : type == FILE_TYPE_PIPE ? i18n::tr("a pipe, not a serial line")
                                             : i18n::tr("not a serial line"),
                    {}};
        return Opened::Failed;
    }
    handle_ = reinterpret_cast<std::intptr_t>(line);
    trouble_ = {};
    // On any refusal the line stays held with the settings it had. A COM
    // device always takes settings in principle: a refusal is of these ones.
    const auto unsettled = [this] {
        trouble_ = {Fault::Other, systemText(GetLastError()), {}};
        return Opened::Unsettled;
    };
    // A face that runs the handle itself sets its settings with the fields
    // of its own (applySettings with adjust).
    if (request.background)
        return Opened::Configured;
    if (!applySettings(line, request, {}))
        return unsettled();
    // A one-byte read returns after the interval and total time-outs, a
    // write gives up after its own: a fifth of the read time per byte and the
    // rest as the constant, half and half for the write.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = readTimeoutMs_;
    timeouts.ReadTotalTimeoutMultiplier = readTimeoutMs_ / 5;
    timeouts.ReadTotalTimeoutConstant = readTimeoutMs_ - readTimeoutMs_ / 5;
    timeouts.WriteTotalTimeoutMultiplier = writeTimeoutMs_ / 2;
    timeouts.WriteTotalTimeoutConstant = writeTimeoutMs_ - writeTimeoutMs_ / 2;
    if (!SetCommTimeouts(line, &timeouts))
        return unsettled();
    return Opened::Configured;
}

void Port::close()
{
    if (isOpen()) {
        CloseHandle(asHandle(handle_));
        handle_ = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
    }
    if (lock_ != 0) {
        // From another thread (a console handler) the release fails and the
        // lock is abandoned when this thread ends, which frees it as well.
        ReleaseMutex(reinterpret_cast<HANDLE>(lock_));
        CloseHandle(reinterpret_cast<HANDLE>(lock_));
        lock_ = 0;
    }
}

Read Port::readByte(std::uint8_t& byte)
{
    if (!isOpen())
        return Read::Failed;
    DWORD count = 0;
    const BOOL ok = ReadFile(asHandle(handle_), &byte, 1, &count, nullptr);
    if (count == 1)
        return Read::Byte;
    if (ok)
        return Read::TimedOut;
    trouble_ = {Fault::Gone, lostLineText(GetLastError()), {}};
    return Read::Failed;
}

bool Port::writeByte(std::uint8_t byte)
{
    if (!isOpen())
        return false;
    DWORD count = 0;
    return WriteFile(asHandle(handle_), &byte, 1, &count, nullptr) && count == 1;
}

} // namespace serial

// kordlink on Windows: the serial line through the communications functions,
// pauses with Sleep at a 1 ms timer period, Escape from the asynchronous key
// state and the console keyboard from the C runtime.
#include "platform_system.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <windows.h>
#include <conio.h>
#include <mmsystem.h>

namespace kord {

namespace {

// The clock's line settings are defined on this exact layout.
static_assert(sizeof(DCB) == 28);

constexpr int kInterruptedCode = 128 + 2;  // as a shell reports SIGINT

// Process-wide, because the console control handler runs on its own thread.
std::atomic<HANDLE> g_line{INVALID_HANDLE_VALUE};
std::atomic<bool> g_timerPeriodHeld{false};

void closeHeldLine()
{
    const HANDLE line = g_line.exchange(INVALID_HANDLE_VALUE);
    if (line != INVALID_HANDLE_VALUE)
        CloseHandle(line);
}

void releaseTimerPeriod()
{
    if (g_timerPeriodHeld.exchange(false))
        timeEndPeriod(1);
}

// Ctrl-C, Ctrl-Break, or the console closing. This runs on a thread of its
// own while the main thread may hold the C runtime's locks, so the process
// ends at once, without the runtime's clean-up: the output files are written
// unbuffered and what was received is already in them.
BOOL WINAPI endOnConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        closeHeldLine();
        releaseTimerPeriod();
        TerminateProcess(GetCurrentProcess(), kInterruptedCode);
        return TRUE;
    default:
        return FALSE;
    }
}

class WinPlatform final : public Platform {
public:
    WinPlatform()
    {
        // With the default period Sleep(3) lasts a whole tick of about 15.6 ms.
        if (timeBeginPeriod(1) == TIMERR_NOERROR)
            g_timerPeriodHeld = true;
        SetConsoleCtrlHandler(endOnConsoleEvent, TRUE);
    }

    ~WinPlatform() override
    {
        closeHeldLine();
        releaseTimerPeriod();
    }

    LineOpen openLine(char portDigit) override
    {
        closeLine();
        char name[] = "COM1";
        name[3] = portDigit;
        const HANDLE line = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (line == INVALID_HANDLE_VALUE)
            return LineOpen::Failed;
        g_line = line;
        // On any refusal the line stays held with the settings it had.
        DCB dcb{};
        dcb.DCBlength = sizeof(DCB);
        if (!GetCommState(line, &dcb))
            return LineOpen::Unsettled;
        dcb.DCBlength = sizeof(DCB);
        dcb.BaudRate = 9600;
        dcb.fBinary = 1;
        dcb.fParity = 0;
        dcb.fDtrControl = DTR_CONTROL_DISABLE;
        dcb.fRtsControl = RTS_CONTROL_DISABLE;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = TWOSTOPBITS;
        if (!SetCommState(line, &dcb))
            return LineOpen::Unsettled;
        // A one-byte read returns after at most 40 + 160 ms; a write gives up
        // after at most 100 + 100 ms.
        COMMTIMEOUTS timeouts{};
        timeouts.ReadIntervalTimeout = 200;
        timeouts.ReadTotalTimeoutMultiplier = 40;
        timeouts.ReadTotalTimeoutConstant = 160;
        timeouts.WriteTotalTimeoutMultiplier = 100;
        timeouts.WriteTotalTimeoutConstant = 100;
        if (!SetCommTimeouts(line, &timeouts))
            return LineOpen::Unsettled;
        return LineOpen::Configured;
    }

    void closeLine() override { closeHeldLine(); }

    bool lineHeld() const override { return g_line.load() != INVALID_HANDLE_VALUE; }

    LineRead readByte(std::uint8_t& byte) override
    {
        const HANDLE line = g_line.load();
        if (line == INVALID_HANDLE_VALUE)
            return LineRead::Failed;
        DWORD count = 0;
        const BOOL ok = ReadFile(line, &byte, 1, &count, nullptr);
        if (count == 1)
            return LineRead::Byte;
        return ok ? LineRead::TimedOut : LineRead::Failed;
    }

    bool writeByte(std::uint8_t byte) override
    {
        const HANDLE line = g_line.load();
        if (line == INVALID_HANDLE_VALUE)
            return false;
        DWORD count = 0;
        return WriteFile(line, &byte, 1, &count, nullptr) && count == 1;
    }

    void pause(unsigned milliseconds) override { Sleep(milliseconds); }

    bool escapePressed() override
    {
        // The high bit: down now; the low bit: pressed since the previous query.
        return (GetAsyncKeyState(VK_ESCAPE) & 0x8001) != 0;
    }

    bool keyWaiting() override { return _kbhit() != 0; }

    int takeKey() override { return _getch(); }

    void print(std::string_view text) override
    {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }

    [[noreturn]] void endProcess(int code) override
    {
        closeHeldLine();
        releaseTimerPeriod();
        std::exit(code);  // flushes and closes every open file
    }
};

} // namespace

std::unique_ptr<Platform> makeSystemPlatform()
{
    return std::make_unique<WinPlatform>();
}

} // namespace kord

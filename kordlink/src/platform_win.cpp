// kordlink on Windows: the serial line through the communications functions,
// pauses with Sleep at a 1 ms timer period, Escape from the asynchronous key
// state and the console keyboard from the C runtime.
#include "platform_system.hpp"
#include "win_serial.hpp"

#include <cstdio>
#include <cstdlib>

// windows.h first: the other system headers build on it.
#include <windows.h>

#include <conio.h>
#include <mmsystem.h>

namespace kord {

namespace {

// The clock's line settings are defined on this exact layout.
static_assert(sizeof(DCB) == 28);

constexpr int kInterruptedCode = 128 + 2; // as a shell reports SIGINT

// Ctrl-C, Ctrl-Break, or the console closing. This runs on a thread of its
// own while the main thread may be inside a read of the line or hold the C
// runtime's locks, so the process ends at once: the system closes the line
// and ends the timer period of an ended process, and the output files are
// written unbuffered, so what was received is already in them.
BOOL WINAPI endOnConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT: TerminateProcess(GetCurrentProcess(), kInterruptedCode); return TRUE;
    default: return FALSE;
    }
}

class WinPlatform final : public Platform {
public:
    WinPlatform()
    {
        // With the default period Sleep(3) lasts a whole tick of about 15.6 ms.
        timerPeriodHeld_ = timeBeginPeriod(1) == TIMERR_NOERROR;
        SetConsoleCtrlHandler(endOnConsoleEvent, TRUE);
    }

    ~WinPlatform() override
    {
        closeLine();
        releaseTimerPeriod();
    }

    LineOpen openLine(char portDigit) override
    {
        closeLine();
        const HANDLE line = winserial::openPort(portDigit - '0', false);
        if (line == INVALID_HANDLE_VALUE)
            return LineOpen::Failed;
        line_ = line;
        // On any refusal the line stays held with the settings it had.
        const winserial::Frame clockFrame{9600, 8, NOPARITY, TWOSTOPBITS};
        if (!winserial::applyFrame(line, clockFrame, [](DCB& dcb) {
                dcb.fDtrControl = DTR_CONTROL_DISABLE;
                dcb.fRtsControl = RTS_CONTROL_DISABLE;
            }))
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

    void closeLine() override
    {
        if (line_ != INVALID_HANDLE_VALUE) {
            CloseHandle(line_);
            line_ = INVALID_HANDLE_VALUE;
        }
    }

    bool lineHeld() const override { return line_ != INVALID_HANDLE_VALUE; }

    LineRead readByte(std::uint8_t& byte) override
    {
        if (line_ == INVALID_HANDLE_VALUE)
            return LineRead::Failed;
        DWORD count = 0;
        const BOOL ok = ReadFile(line_, &byte, 1, &count, nullptr);
        if (count == 1)
            return LineRead::Byte;
        return ok ? LineRead::TimedOut : LineRead::Failed;
    }

    bool writeByte(std::uint8_t byte) override
    {
        if (line_ == INVALID_HANDLE_VALUE)
            return false;
        DWORD count = 0;
        return WriteFile(line_, &byte, 1, &count, nullptr) && count == 1;
    }

    void pause(unsigned milliseconds) override { Sleep(milliseconds); }

    bool escapePressed() override
    {
        // The high bit: down now; the low bit: pressed since the previous query.
        return (GetAsyncKeyState(VK_ESCAPE) & 0x8001) != 0;
    }

    // The query itself clears the "pressed since" bit.
    void forgetEscapePresses() override { GetAsyncKeyState(VK_ESCAPE); }

    bool keyWaiting() override { return _kbhit() != 0; }

    int takeKey() override { return _getch(); }

    void print(std::string_view text) override
    {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }

    [[noreturn]] void endProcess(int code) override
    {
        closeLine();
        releaseTimerPeriod();
        std::exit(code); // flushes and closes every open file
    }

private:
    void releaseTimerPeriod()
    {
        if (timerPeriodHeld_)
            timeEndPeriod(1);
        timerPeriodHeld_ = false;
    }

    HANDLE line_ = INVALID_HANDLE_VALUE;
    bool timerPeriodHeld_ = false;
};

} // namespace

std::unique_ptr<Platform> makeSystemPlatform() { return std::make_unique<WinPlatform>(); }

} // namespace kord

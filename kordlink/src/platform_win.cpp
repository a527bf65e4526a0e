// kordlink on Windows: the serial line through the communications functions,
// pauses with Sleep at a 1 ms timer period, Escape from the asynchronous key
// state and the console keyboard from the C runtime.
#include "platform_system.hpp"
#include "win_serial.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

// windows.h first: the other system headers build on it.
#include <windows.h>

#include <conio.h>
#include <mmsystem.h>

namespace kord {

namespace {

// The clock's line settings are defined on this exact layout.
static_assert(sizeof(DCB) == 28);

constexpr int kInterruptedCode = 128 + 2; // as a shell reports SIGINT
// What is left of a pause after Sleep is spun off when below a fifth of a
// millisecond; more than that is slept again.
constexpr LONGLONG kPauseSpinDivisor = 5000;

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

// Counts Escape presses as the POSIX build does: a press is a change from up
// to down. The key state is sampled every few milliseconds on a thread of its
// own, so two quick presses inside one read of the line count twice and a key
// held down counts once; the "pressed since the last query" bit catches a
// press and release that both fall between two samples.
class EscapePresses {
public:
    EscapePresses()
    {
        GetAsyncKeyState(VK_ESCAPE); // a press from before the start does not count
        thread_ = CreateThread(nullptr, 0, &EscapePresses::sample, this, 0, nullptr);
    }
    ~EscapePresses()
    {
        InterlockedExchange(&stop_, 1);
        if (thread_ != nullptr) {
            WaitForSingleObject(thread_, INFINITE);
            CloseHandle(thread_);
        }
    }
    EscapePresses(const EscapePresses&) = delete;
    EscapePresses& operator=(const EscapePresses&) = delete;

    // Takes one press, if one was made.
    bool take()
    {
        for (LONG n = pending_; n > 0; n = pending_)
            if (InterlockedCompareExchange(&pending_, n - 1, n) == n)
                return true;
        return false;
    }
    void forget() { InterlockedExchange(&pending_, 0); }

private:
    static constexpr DWORD kSampleMs = 5;

    static DWORD WINAPI sample(void* self)
    {
        auto& presses = *static_cast<EscapePresses*>(self);
        bool wasDown = false;
        while (InterlockedCompareExchange(&presses.stop_, 0, 0) == 0) {
            const SHORT state = GetAsyncKeyState(VK_ESCAPE);
            const bool down = (state & 0x8000) != 0;
            const bool pressedSince = (state & 0x0001) != 0;
            if ((down && !wasDown) || (!down && pressedSince))
                InterlockedIncrement(&presses.pending_);
            wasDown = down;
            Sleep(kSampleMs);
        }
        return 0;
    }

    volatile LONG pending_ = 0;
    volatile LONG stop_ = 0;
    HANDLE thread_ = nullptr;
};

class WinPlatform final : public Platform {
public:
    WinPlatform()
    {
        // With the default period Sleep(3) lasts a whole tick of about 15.6 ms.
        timerPeriodHeld_ = timeBeginPeriod(1) == TIMERR_NOERROR;
        LARGE_INTEGER frequency{};
        QueryPerformanceFrequency(&frequency);
        counterFrequency_ = frequency.QuadPart;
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
        if (line == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            trouble_ = {error == ERROR_FILE_NOT_FOUND  ? LineFault::Missing
                        : error == ERROR_ACCESS_DENIED ? LineFault::Busy // another program has it
                                                       : LineFault::Other,
                        systemText(error)};
            return LineOpen::Failed;
        }
        line_ = line;
        trouble_ = {};
        // On any refusal the line stays held with the settings it had.
        const winserial::Frame clockFrame{9600, 8, NOPARITY, TWOSTOPBITS};
        if (!winserial::applyFrame(line, clockFrame, [](DCB& dcb) {
                dcb.fDtrControl = DTR_CONTROL_DISABLE;
                dcb.fRtsControl = RTS_CONTROL_DISABLE;
            }))
            return unsettled();
        // A one-byte read returns after at most 40 + 160 ms; a write gives up
        // after at most 100 + 100 ms.
        COMMTIMEOUTS timeouts{};
        timeouts.ReadIntervalTimeout = 200;
        timeouts.ReadTotalTimeoutMultiplier = 40;
        timeouts.ReadTotalTimeoutConstant = 160;
        timeouts.WriteTotalTimeoutMultiplier = 100;
        timeouts.WriteTotalTimeoutConstant = 100;
        if (!SetCommTimeouts(line, &timeouts))
            return unsettled();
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

    std::string linePath(char portDigit) const override { return std::string("COM") + portDigit; }

    LineTrouble lineTrouble() const override { return trouble_; }

    LineRead readByte(std::uint8_t& byte) override
    {
        if (line_ == INVALID_HANDLE_VALUE)
            return LineRead::Failed;
        DWORD count = 0;
        const BOOL ok = ReadFile(line_, &byte, 1, &count, nullptr);
        if (count == 1)
            return LineRead::Byte;
        if (ok)
            return LineRead::TimedOut;
        trouble_ = {LineFault::Gone, systemText(GetLastError())};
        return LineRead::Failed;
    }

    bool writeByte(std::uint8_t byte) override
    {
        if (line_ == INVALID_HANDLE_VALUE)
            return false;
        DWORD count = 0;
        return WriteFile(line_, &byte, 1, &count, nullptr) && count == 1;
    }

    // Lands as close after the deadline as Sleep allows and never before it
    // (the clock needs every pause whole): Sleep can end a fraction of a tick
    // early by the performance counter, so what is left of the deadline,
    // counted from the end of the write, is slept or, when short, spun off.
    void pause(unsigned milliseconds) override
    {
        const LONGLONG deadline =
            counterNow() + (static_cast<LONGLONG>(milliseconds) * counterFrequency_ + 999) / 1000;
        Sleep(milliseconds);
        for (;;) {
            const LONGLONG left = deadline - counterNow();
            if (left <= 0)
                return;
            if (left > counterFrequency_ / kPauseSpinDivisor)
                Sleep(1);
            else
                YieldProcessor();
        }
    }

    void pauseDoing(unsigned milliseconds, const std::function<void()>& meanwhile) override
    {
        const ULONGLONG start = GetTickCount64();
        meanwhile();
        const ULONGLONG spent = GetTickCount64() - start;
        Sleep(spent >= milliseconds ? 0 : static_cast<DWORD>(milliseconds - spent));
    }

    std::uint64_t monotonicMs() override { return GetTickCount64(); }

    bool escapePressed() override { return escapePresses_.take(); }

    void forgetEscapePresses() override { escapePresses_.forget(); }

    bool keyWaiting() override { return _kbhit() != 0; }

    int takeKey() override { return _getch(); }

    void print(std::string_view text) override
    {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }

    void printError(std::string_view text) override { std::fwrite(text.data(), 1, text.size(), stderr); }

private:
    LineOpen unsettled()
    {
        trouble_ = {LineFault::Other, systemText(GetLastError())};
        return LineOpen::Unsettled;
    }

    static std::string systemText(DWORD error)
    {
        char text[256];
        DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                 0, text, sizeof text, nullptr);
        while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.'))
            --n;
        return n > 0 ? std::string(text, n) : "system error " + std::to_string(error);
    }

    void releaseTimerPeriod()
    {
        if (timerPeriodHeld_)
            timeEndPeriod(1);
        timerPeriodHeld_ = false;
    }

    static LONGLONG counterNow()
    {
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        return now.QuadPart;
    }

    HANDLE line_ = INVALID_HANDLE_VALUE;
    LineTrouble trouble_;
    bool timerPeriodHeld_ = false;
    LONGLONG counterFrequency_ = 1;
    EscapePresses escapePresses_;
};

} // namespace

std::unique_ptr<Platform> makeSystemPlatform() { return std::make_unique<WinPlatform>(); }

} // namespace kord

// kordlink on Windows: the serial line through the communications functions,
// pauses with Sleep at a 1 ms timer period, Escape from the asynchronous key
// state and the console keyboard from the C runtime.
#include "clock_line.hpp"
#include "platform_system.hpp"
#include "port_names.hpp"
#include "serial_port.hpp"
#include "win_text.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

// windows.h first: the other system headers build on it.
#include <windows.h>

#include <conio.h>
#include <mmsystem.h>

namespace kord {

namespace {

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

class WinPlatform final : public SerialPlatform {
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
        port_.close();
        releaseTimerPeriod();
    }

    // "COM1" for the port's own device, the device named in KORDLINK_COMn
    // otherwise.
    std::string linePath(char portDigit) const override
    {
        const std::string named = device(portDigit);
        return named == serial::systemDevice(portDigit - '0') ? std::string("COM") + portDigit : named;
    }

    // Lands as close after the deadline as Sleep allows and never before it
    // (the clock needs every pause whole): the deadline is taken on the
    // performance counter before the trace's work, which runs inside the
    // pause; Sleep can end a fraction of a tick early by that counter, so
    // what is left is slept again or, when short, spun off.
    void pause(unsigned milliseconds) override
    {
        pauseDoing(milliseconds, [] {});
    }

    void pauseDoing(unsigned milliseconds, const std::function<void()>& meanwhile) override
    {
        const LONGLONG deadline =
            counterNow() + (static_cast<LONGLONG>(milliseconds) * counterFrequency_ + 999) / 1000;
        meanwhile();
        for (;;) {
            const LONGLONG left = deadline - counterNow();
            if (left <= 0)
                return;
            if (left > counterFrequency_ / kPauseSpinDivisor)
                Sleep(static_cast<DWORD>(left * 1000 / counterFrequency_)); // whole milliseconds left
            else
                YieldProcessor();
        }
    }

    std::uint64_t monotonicMs() override
    {
        const LONGLONG now = counterNow();
        return static_cast<std::uint64_t>(now / counterFrequency_ * 1000 +
                                          now % counterFrequency_ * 1000 / counterFrequency_);
    }

    bool escapePressed() override { return escapePresses_.take(); }

    void forgetEscapePresses() override { escapePresses_.forget(); }

    bool keyWaiting() override { return _kbhit() != 0; }

    int takeKey() override { return _getch(); }

    void print(std::string_view text) override
    {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }

    // At once, whatever stands behind standard error: the C runtime holds a
    // stream back that is not a console, and a caller that kills the run
    // would get no reason.
    void printError(std::string_view text) override { serial::writeStandard(stderr, text); }
    bool answersHelpAndVersion() const override { return false; }

private:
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

    bool timerPeriodHeld_ = false;
    LONGLONG counterFrequency_ = 1;
    EscapePresses escapePresses_;
};

} // namespace

// Nothing to do here: the C runtime keeps its descriptors 0 to 2 for the
// standard streams whatever the parent gave, and finds at its start whether a
// handle is behind each. A missing (or stale) one is a stream whose writes go
// nowhere; the port and the files get handles and descriptors of their own,
// and nothing in kordlink writes through a standard handle by its value.
void OpenClosedStandardStreams() {}

std::vector<std::string> CommandLineWords(int argc, char** argv)
{
    std::vector<std::string> words = serial::commandLineWords();
    if (words.empty()) // no command line the system could split
        words.assign(argv, argv + argc);
    return words;
}

std::optional<std::string> EnvironmentText(const char* name) { return serial::environmentText(name); }

std::unique_ptr<Platform> makeSystemPlatform() { return std::make_unique<WinPlatform>(); }

} // namespace kord

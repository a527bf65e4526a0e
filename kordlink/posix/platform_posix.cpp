// kordlink on POSIX: the serial line is a tty device (a real port or a
// pseudo-terminal), Escape and the console keyboard come from standard input.
//
// COM1 opens the path in KORDLINK_COM1 (default /dev/ttyS0), COM2 the path in
// KORDLINK_COM2 (default /dev/ttyS1).
#include "clock_line.hpp"
#include "key_decoder.hpp"
#include "platform_system.hpp"
#include "port_names.hpp"
#include "serial_port.hpp"
#include "wait_posix.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#ifdef __linux__
#include <sched.h>
#include <sys/prctl.h>
#endif
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace kord {

namespace {

// A pause sleeps until this long before its deadline and spins the rest: the
// wake-up of a sleeping thread comes late by about this much.
constexpr long long kPauseSpinNs = 100'000;
// How long a 0x1B at the end of what the terminal delivered waits for the
// rest of an escape sequence, which a terminal sends in one piece.
constexpr int kSequenceGapMs = 25;
// Far more than anyone types ahead; the rest of an endless input is not kept.
constexpr std::size_t kInputPerCall = 4096;
constexpr std::size_t kKeysKept = 256;

using Clock = struct timespec;

Clock monotonicNow()
{
    Clock now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

Clock addNanoseconds(Clock t, long long ns)
{
    const long long total = static_cast<long long>(t.tv_nsec) + ns % 1000000000LL;
    t.tv_sec += static_cast<time_t>(ns / 1000000000LL + (total >= 1000000000LL) - (total < 0));
    t.tv_nsec = static_cast<long>((total % 1000000000LL + 1000000000LL) % 1000000000LL);
    return t;
}

Clock addMilliseconds(Clock t, long ms) { return addNanoseconds(t, ms * 1000000LL); }

long long nanosecondsUntil(const Clock& deadline)
{
    const Clock now = monotonicNow();
    return (static_cast<long long>(deadline.tv_sec) - now.tv_sec) * 1000000000LL +
           (deadline.tv_nsec - now.tv_nsec);
}

// The console's settings as found, put back at every end of the process and
// while it is stopped, and ours (no echo, a key at a time), set again when
// it goes on. The signal handlers read them: set before they are installed.
struct ConsoleModes {
    volatile sig_atomic_t saved = 0;
    termios found{};
    termios ours{};
};
ConsoleModes g_console;

// Not from the background (after Ctrl-Z and bg): the terminal is another's
// then, and a process that sets its controlling terminal's mode there is
// stopped for it, even on its way out.
bool consoleIsOurs()
{
    if (!g_console.saved)
        return false;
    const pid_t foreground = tcgetpgrp(STDIN_FILENO);
    return foreground == -1 || foreground == getpgrp();
}

void restoreConsole()
{
    if (consoleIsOurs())
        tcsetattr(STDIN_FILENO, TCSANOW, &g_console.found);
}

void applyOurMode()
{
    if (consoleIsOurs())
        tcsetattr(STDIN_FILENO, TCSANOW, &g_console.ours);
}

extern "C" void endOnSignal(int signal)
{
    // Output files are written unbuffered, so everything received is already
    // in them; the kernel closes the line and releases its lock.
    restoreConsole();
    _exit(128 + signal);
}

extern "C" void goOnAfterStop(int)
{
    const int saved = errno;
    applyOurMode();
    errno = saved;
}

// Ctrl-Z: the shell gets its terminal as it was, then the process stops as
// the default action stops it. Continued (or never stopped: an orphaned
// process group ignores the stop), it takes the terminal back.
extern "C" void stopOnSignal(int)
{
    const int saved = errno;
    restoreConsole();
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTSTP, &action, nullptr);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    action.sa_handler = stopOnSignal;
    action.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &action, nullptr);
    applyOurMode();
    errno = saved;
}

class PosixPlatform final : public SerialPlatform {
public:
    PosixPlatform()
    {
        setUpConsole();
        // What was typed before the start is dropped here, bounded, before
        // the priority below: an endless standard input is no keyboard to
        // empty at real-time priority.
        dropWaitingInput();
        setUpSignals();
        // Sleeps end as close to their deadline as the system allows: the
        // default slack of 50 us is added to every pause otherwise.
#ifdef PR_SET_TIMERSLACK
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
#ifdef SCHED_RESET_ON_FORK
        // The lowest real-time priority where the system grants it without
        // asking (a real-time limit above 0, or root): on a busy machine the
        // core then comes back as soon as a pause ends. Refused, nothing
        // changes; every wait of kordlink blocks or spins a bounded time.
        sched_param lowest{};
        lowest.sched_priority = sched_get_priority_min(SCHED_FIFO);
        static_cast<void>(sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &lowest));
#endif
    }

    ~PosixPlatform() override { restoreConsole(); }

    std::string linePath(char portDigit) const override { return device(portDigit); }

    // Lands as close after the deadline as the system allows and never
    // before it (the clock needs every pause whole): an absolute deadline on
    // the monotonic clock from the end of the write, a sleep with the least
    // timer slack until just before it, then a short spin on the clock.
    void pause(unsigned milliseconds) override
    {
        pauseDoing(milliseconds, [] {});
    }

    void pauseDoing(unsigned milliseconds, const std::function<void()>& meanwhile) override
    {
        const Clock deadline = addMilliseconds(monotonicNow(), static_cast<long>(milliseconds));
        meanwhile();
        const Clock wake = addNanoseconds(deadline, -kPauseSpinNs);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {}
        while (nanosecondsUntil(deadline) > 0) {}
    }

    std::uint64_t monotonicMs() override
    {
        const Clock now = monotonicNow();
        return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
               static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
    }

    bool escapePressed() override
    {
        takeWaitingInput();
        // One press answers one query, so two quick presses count as two.
        if (escapesPending_ == 0)
            return false;
        --escapesPending_;
        return true;
    }

    void forgetEscapePresses() override
    {
        takeWaitingInput();
        escapesPending_ = 0;
    }

    bool keyWaiting() override
    {
        takeWaitingInput();
        return !keys_.empty();
    }

    bool keysCanCome() override
    {
        takeWaitingInput();
        return keyboard_ || !keys_.empty();
    }

    int takeKey() override
    {
        while (keys_.empty() && keyboard_) {
            serial::pollUntil(STDIN_FILENO, POLLIN, serial::monotonicMs() + 1000);
            takeWaitingInput();
        }
        if (keys_.empty())
            return -1;
        const int key = keys_.front();
        keys_.pop_front();
        return key;
    }

    void print(std::string_view text) override
    {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }

    void printError(std::string_view text) override { std::fwrite(text.data(), 1, text.size(), stderr); }
    bool answersHelpAndVersion() const override { return true; }

private:
    void setUpConsole()
    {
        struct stat st {};
        if (fstat(STDIN_FILENO, &st) != 0)
            return; // closed: no key is ever pressed
        if (isatty(STDIN_FILENO)) {
            // Our controlling terminal with another process group in front
            // (started in the background) is left alone: reading it or
            // changing its mode would stop the process. A terminal that is not
            // our controlling terminal (tcgetpgrp fails) is a keyboard like any
            // other: a program that drives us through a pseudo-terminal.
            const pid_t foreground = tcgetpgrp(STDIN_FILENO);
            if (foreground != -1 && foreground != getpgrp())
                return;
            decoder_ = KeyDecoder(true);
            termios tio{};
            if (tcgetattr(STDIN_FILENO, &tio) == 0) {
                g_console.found = tio;
                tio.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO); // ISIG kept
                tio.c_cc[VMIN] = 1;
                tio.c_cc[VTIME] = 0;
                g_console.ours = tio;
                g_console.saved = 1;
                std::atexit(restoreConsole);
                tcsetattr(STDIN_FILENO, TCSANOW, &tio);
            }
            keyboard_ = true;
        } else if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode)) {
            keyboard_ = true; // a pipe; /dev/null reads as its end at once
        }
    }

    static void setUpSignals()
    {
        struct sigaction action {};
        action.sa_handler = endOnSignal;
        sigemptyset(&action.sa_mask);
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            sigaction(signal, &action, nullptr);
        // Stopped and continued (Ctrl-Z, then fg), the terminal is the
        // shell's while stopped and ours again after.
        action.sa_flags = SA_RESTART;
        action.sa_handler = stopOnSignal;
        sigaction(SIGTSTP, &action, nullptr);
        action.sa_handler = goOnAfterStop;
        sigaction(SIGCONT, &action, nullptr);
        std::signal(SIGPIPE, SIG_IGN);
        // A write past the file-size limit fails with EFBIG, said and ended
        // with its code, instead of killing the run without a word.
        std::signal(SIGXFSZ, SIG_IGN);
    }

    void dropWaitingInput()
    {
        takeWaitingInput();
        keys_.clear();
        escapesPending_ = 0;
    }

    // Moves what the keyboard has sent into the key queue, noting Escape.
    // Bounded: one call reads at most kInputPerCall bytes and the queue keeps
    // at most kKeysKept keys, so a standard input that never ends (a device,
    // a runaway program) costs a bounded time and memory each call.
    void takeWaitingInput()
    {
        std::deque<int> keys;
        for (std::size_t taken = 0; keyboard_ && taken < kInputPerCall;) {
            // A 0x1B just read may begin a key's sequence: give the rest a moment.
            const int waitMs = decoder_.escapePending() ? kSequenceGapMs : 0;
            pollfd p{STDIN_FILENO, POLLIN, 0};
            const int ready = poll(&p, 1, waitMs);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                break;
            if (!(p.revents & POLLIN)) {
                keyboard_ = false; // hung up: nothing more will come
                break;
            }
            unsigned char chunk[64];
            const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (n <= 0) {
                if (n < 0 && (errno == EINTR || errno == EAGAIN))
                    continue;
                keyboard_ = false; // end of input
                break;
            }
            taken += static_cast<std::size_t>(n);
            decoder_.feed(chunk, static_cast<std::size_t>(n), keys);
        }
        decoder_.nothingFollows(keys);
        for (const int key : keys) {
            if (keys_.size() < kKeysKept)
                keys_.push_back(key);
            if (key == kEscapeKey && escapesPending_ < kKeysKept)
                ++escapesPending_;
        }
    }

    bool keyboard_ = false;
    KeyDecoder decoder_{false}; // a pipe's bytes until a terminal is found
    unsigned escapesPending_ = 0;
    std::deque<int> keys_;
};

} // namespace

void OpenClosedStandardStreams()
{
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened < 0) {
            // No null device (a bare chroot): a pipe whose other end is closed
            // reads as its end and takes no write.
            int ends[2];
            if (pipe(ends) != 0)
                continue;
            const bool readEnd = fd == STDIN_FILENO;
            opened = ends[readEnd ? 0 : 1];
            ::close(ends[readEnd ? 1 : 0]);
        }
        if (opened != fd) {
            dup2(opened, fd);
            ::close(opened);
        }
    }
}

std::vector<std::string> CommandLineWords(int argc, char** argv) { return {argv, argv + argc}; }

std::optional<std::string> EnvironmentText(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

std::unique_ptr<Platform> makeSystemPlatform() { return std::make_unique<PosixPlatform>(); }

} // namespace kord

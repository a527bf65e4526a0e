/*
 * Runs test programs under Linux. Console wraps a pseudo-terminal: keys are written to its master
 * side, and the program's output is collected from it. Process forks and execs a binary,
 * optionally on that console, and polls for its end with a time limit. Simulator starts the clock
 * simulator, waits for its ready file, and later reads its log of timed bytes into a transcript or
 * into host-byte times.
 */
#include "pty_harness.hpp"

#include "test_support.hpp"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace kord::test {

// TEST_BINARY_DIR is a build-time macro; the name is appended to that folder.
std::string binary(const char* name) { return std::string(TEST_BINARY_DIR) + "/" + name; }

Console::Console()
{
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    // Show the program's bytes as written, without the terminal's CR before LF.
    termios tio{};
    tcgetattr(slave_, &tio);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(slave_, TCSANOW, &tio);
    // The master is made non-blocking so that shown() can drain it and return once nothing is
    // waiting.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    // Close-on-exec keeps both ends out of exec'd programs. The dup2 copies made onto 0 to 2 do
    // not carry the flag, so only they survive exec.
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
}

Console::~Console()
{
    ::close(master_);
    ::close(slave_);
}

void Console::press(unsigned char key) { [[maybe_unused]] auto n = ::write(master_, &key, 1); }

void Console::type(const std::string& bytes)
{
    [[maybe_unused]] auto n = ::write(master_, bytes.data(), bytes.size());
}

// Appends everything readable now and returns the whole text seen so far. A read of 0 or of -1,
// such as EAGAIN on the non-blocking master, ends the loop.
const std::string& Console::shown()
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0)
            break;
        shown_.append(buffer, static_cast<std::size_t>(n));
    }
    return shown_;
}

Process::Process(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                 Console* console, Stdin in)
{
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int consoleFd = console ? console->slaveFd() : -1;

    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // putenv adds to the environment the child inherited, and the strings stay alive in the
        // child's copy of the parent's memory.
        for (const auto& e : environment)
            putenv(const_cast<char*>(e.c_str()));
        if (consoleFd >= 0) {
            if (in.kind == Stdin::ControllingConsole) {
                // A new session followed by TIOCSCTTY makes the console the child's controlling
                // terminal, so terminal keys such as Ctrl-C reach it as signals.
                setsid();
                ioctl(consoleFd, TIOCSCTTY, 0);
            }
            dup2(in.kind == Stdin::Pipe ? in.pipeFd : consoleFd, 0);
            dup2(consoleFd, 1);
            dup2(consoleFd, 2);
        } else {
            // With no console, standard error stays whatever the test process has.
            const int null = ::open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
        }
        execv(args[0], args.data());
        // Reached only if execv fails; the parent then sees exit code 127.
        _exit(127);
    }
}

Process::~Process()
{
    // A process that was never waited to its end is killed and reaped, so no zombie is left.
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

// Polls without blocking every 5 ms, calling `tick` on each round. On time-out only `timedOut` is
// set and the child keeps running.
Exit Process::wait(std::chrono::milliseconds limit, const std::function<void()>& tick)
{
    Exit result;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        rusage usage{};
        const pid_t done = wait4(pid_, &status, WNOHANG, &usage);
        if (done == pid_) {
            reaped_ = true;
            // User plus system time. For example, 1 s 500000 µs of user time and 0 s 250000 µs of
            // system time give 1.75.
            result.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
            // On Linux, ru_maxrss is counted in kibibytes.
            result.maxResidentKiB = usage.ru_maxrss;
            if (WIFEXITED(status))
                result.code = WEXITSTATUS(status);
            if (WIFSIGNALED(status))
                result.signal = WTERMSIG(status);
            return result;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            result.timedOut = true;
            return result;
        }
        if (tick)
            tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void Process::signal(int number) { ::kill(pid_, number); }

Simulator::Simulator(const std::string& folder, const std::string& scenario,
                     const std::vector<std::string>& extra)
    : link_(folder + "/com1"), logPath_(folder + "/sim.log")
{
    const std::string ready = folder + "/sim.ready";
    std::vector<std::string> argv{binary("talvix-sim"), "--link", link_, "--log", logPath_, "--ready", ready,
                                  "--max-seconds",      "120"};
    if (!scenario.empty()) {
        argv.push_back("--scenario");
        argv.push_back(scenario);
    }
    argv.insert(argv.end(), extra.begin(), extra.end());
    process_ = std::make_unique<Process>(argv, std::vector<std::string>{}, nullptr);
    // The simulator writes the ready file once its link exists. Construction waits up to 10 s for
    // it, polling every 5 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(ready)) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("talvix-sim did not get ready");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

Simulator::~Simulator() { stop(); }

void Simulator::stop()
{
    if (!process_)
        return;
    process_->signal(SIGTERM);
    // If the simulator ignores SIGTERM for 5 s, reset() destroys the Process, which kills it.
    process_->wait(std::chrono::seconds(5));
    process_.reset();
}

std::string Simulator::log() const { return readFile(logPath_); }

// Each log line reads "time sender byte". Only sender H and C lines count. A line is started for
// each new sender and after 16 bytes, so H 01, H 02, C 06 gives "H 01 02\nC 06\n". An empty log
// gives "".
std::string Simulator::transcript() const
{
    std::istringstream lines(log());
    std::string line, out;
    char current = 0;
    int onLine = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        long long at;
        std::string who, byte;
        if (!(fields >> at >> who >> byte) || (who != "H" && who != "C"))
            continue;
        if (who[0] != current || onLine == 16) {
            if (current != 0)
                out += '\n';
            out += who;
            current = who[0];
            onLine = 0;
        }
        out += ' ' + byte;
        ++onLine;
    }
    if (current != 0)
        out += '\n';
    return out;
}

// Times of the host's bytes in log order, as the log writes them.
std::vector<long long> Simulator::hostByteTimes() const
{
    std::istringstream lines(log());
    std::string line;
    std::vector<long long> times;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        long long at;
        std::string who;
        if (fields >> at >> who && who == "H")
            times.push_back(at);
    }
    return times;
}

std::size_t Simulator::hostBytes() const { return hostByteTimes().size(); }

} // namespace kord::test

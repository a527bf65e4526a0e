#include "process.hpp"

#include "temp_files.hpp"

#include <cerrno>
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
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace testkit {

std::string binary(const char* name) { return std::string(TESTKIT_BINARY_DIR) + "/" + name; }

Console::Console()
{
    std::string error;
    if (!sim::openConsolePty(pty_, error))
        throw std::runtime_error(error);
}

void Console::press(unsigned char key) { [[maybe_unused]] auto n = ::write(pty_.master, &key, 1); }

void Console::type(const std::string& bytes)
{
    [[maybe_unused]] auto n = ::write(pty_.master, bytes.data(), bytes.size());
}

const std::string& Console::shown()
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pty_.master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        shown_.append(buffer, static_cast<std::size_t>(n));
    }
    return shown_;
}

unsigned Console::lineMode() const
{
    termios tio{};
    tcgetattr(pty_.slave, &tio);
    return tio.c_lflag & (ICANON | ECHO);
}

namespace {

// In a job's own process: its group in front of the console, taken with
// SIGTTOU held off as a shell takes it for a job it starts.
void takeTheConsole(int consoleFd)
{
    sigset_t ttou, before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &before);
    setpgid(0, 0);
    tcsetpgrp(consoleFd, getpid());
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

// What the test asked of the shell's stand-in: SIGUSR1 fg, SIGUSR2 bg.
volatile sig_atomic_t g_continueJob = 0;

extern "C" void noteContinueJob(int signal) { g_continueJob = signal; }

// The stand-in for the shell: as a shell with job control it takes the
// console back when the job stops and gives it to the job again for fg;
// it ends as the job ends.
[[noreturn]] void actAsTheShell(pid_t job, int consoleFd)
{
    int status = 0;
    for (;;) {
        if (const int how = g_continueJob; how != 0) {
            g_continueJob = 0;
            if (how == SIGUSR1)
                tcsetpgrp(consoleFd, job);
            ::kill(-job, SIGCONT);
        }
        const pid_t changed = waitpid(job, &status, WNOHANG | WUNTRACED);
        if (changed == job && WIFSTOPPED(status))
            tcsetpgrp(consoleFd, getpgrp());
        else if (changed == job || (changed < 0 && errno != EINTR))
            break;
        usleep(2000);
    }
    if (WIFSIGNALED(status)) {
        std::signal(WTERMSIG(status), SIG_DFL);
        ::kill(getpid(), WTERMSIG(status));
        _exit(128 + WTERMSIG(status));
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

// In the child, as it starts: the environment as the launch asks.
void setEnvironment(const Launch& launch)
{
    for (const auto& e : launch.environment) {
        if (e.find('=') == std::string::npos)
            unsetenv(e.c_str());
        else
            putenv(const_cast<char*>(e.c_str()));
    }
}

// In the child: the console as its standard streams, its controlling
// terminal when asked, and as a job of a shell's stand-in when asked (the
// job's pid written to jobPidOut).
void streamsOnConsole(const Launch& launch, int consoleFd, int jobPidOut)
{
    if (launch.in.kind == Stdin::ControllingConsole) {
        setsid();
        ioctl(consoleFd, TIOCSCTTY, 0);
    }
    if (launch.asJob) {
        // Ready for the test's fg and bg before it knows the job.
        std::signal(SIGTTOU, SIG_IGN);
        std::signal(SIGUSR1, noteContinueJob);
        std::signal(SIGUSR2, noteContinueJob);
        const pid_t job = fork();
        if (job > 0) {
            [[maybe_unused]] auto n = ::write(jobPidOut, &job, sizeof job);
            actAsTheShell(job, consoleFd);
        }
        std::signal(SIGTTOU, SIG_DFL);
        std::signal(SIGUSR1, SIG_DFL);
        std::signal(SIGUSR2, SIG_DFL);
        if (job == 0)
            takeTheConsole(consoleFd);
    }
    dup2(launch.in.kind == Stdin::Pipe ? launch.in.pipeFd : consoleFd, 0);
    dup2(consoleFd, 1);
    dup2(consoleFd, 2);
}

// In the child: stream fd to the file (the null device when none is named).
void streamToFile(const Launch& launch, int null, const std::string& file, int fd)
{
    if (file.empty()) {
        dup2(null, fd);
        return;
    }
    const int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int relay[2];
    if (launch.fileSizeLimit < 0 || pipe(relay) != 0) {
        dup2(out, fd);
        return;
    }
    // The limit is the program's: what it says reaches the file through a
    // process of its own, forked before the limit.
    if (fork() == 0) {
        close(relay[1]);
        char buffer[4096];
        for (ssize_t n; (n = ::read(relay[0], buffer, sizeof buffer)) > 0;)
            [[maybe_unused]] auto w = ::write(out, buffer, static_cast<std::size_t>(n));
        _exit(0);
    }
    dup2(relay[1], fd);
    close(relay[0]);
    close(relay[1]);
    close(out);
}

// In the child with no console: standard input from the null device or the
// pipe, output and error to their files.
void streamsWithoutConsole(const Launch& launch)
{
    const int null = ::open("/dev/null", O_RDWR);
    dup2(launch.in.kind == Stdin::Pipe ? launch.in.pipeFd : null, 0);
    streamToFile(launch, null, launch.outputFile, 1);
    if (!launch.errorFile.empty())
        streamToFile(launch, null, launch.errorFile, 2);
}

// The child, from the fork to the program: never returns.
[[noreturn]] void runChild(const Launch& launch, int consoleFd, int jobPidOut, char* const* args)
{
    if (launch.ownGroup)
        setpgid(0, 0);
    setEnvironment(launch);
    if (consoleFd >= 0)
        streamsOnConsole(launch, consoleFd, jobPidOut);
    else
        streamsWithoutConsole(launch);
    for (const int fd : launch.closedStreams)
        ::close(fd);
    if (!launch.workingDir.empty() && chdir(launch.workingDir.c_str()) != 0)
        _exit(127);
    if (launch.fileSizeLimit >= 0) {
        const rlimit limit{static_cast<rlim_t>(launch.fileSizeLimit),
                           static_cast<rlim_t>(launch.fileSizeLimit)};
        if (launch.fileSizeSignalIgnored)
            ::signal(SIGXFSZ, SIG_IGN); // SIG_IGN stays across exec
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(127);
    }
    execv(args[0], args);
    _exit(127);
}

} // namespace

Process::Process(const Launch& launch)
{
    std::vector<char*> args;
    for (const auto& a : launch.argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int consoleFd = launch.console ? launch.console->slaveFd() : -1;
    ownGroup_ = launch.ownGroup;
    int jobPidPipe[2] = {-1, -1};
    if (launch.asJob && pipe2(jobPidPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");

    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0)
        runChild(launch, consoleFd, jobPidPipe[1], args.data());
    if (launch.asJob) {
        ::close(jobPidPipe[1]);
        if (::read(jobPidPipe[0], &jobPid_, sizeof jobPid_) != sizeof jobPid_)
            jobPid_ = -1;
        ::close(jobPidPipe[0]);
    }
}

Process::~Process()
{
    if (!ended_) {
        if (jobPid_ > 0)
            ::kill(jobPid_, SIGKILL); // the shell's stand-in ends with it
        else
            signal(SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

Exit Process::wait(std::chrono::milliseconds limit, const std::function<void()>& tick)
{
    if (ended_)
        return *ended_;
    Exit result;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        rusage usage{};
        const pid_t done = wait4(pid_, &status, WNOHANG, &usage);
        if (done == pid_) {
            result.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
            result.maxResidentKiB = usage.ru_maxrss;
            if (WIFEXITED(status))
                result.code = WEXITSTATUS(status);
            if (WIFSIGNALED(status))
                result.signal = WTERMSIG(status);
            ended_ = result;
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

Finished runToEnd(Launch launch, std::chrono::milliseconds limit)
{
    TempDir streams("run-to-end");
    if (launch.outputFile.empty())
        launch.outputFile = streams.file("output");
    if (launch.errorFile.empty())
        launch.errorFile = streams.file("error");
    Finished finished;
    {
        Process process(launch);
        finished.exit = process.wait(limit);
    }
    finished.output = readFile(launch.outputFile);
    finished.error = readFile(launch.errorFile);
    return finished;
}

std::vector<ListedProcess> processes()
{
    std::vector<ListedProcess> listed;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // "PID (COMM) STATE PPID ...": the name may hold blanks and parentheses.
        const std::string stat = readFile(entry.path() / "stat");
        const std::size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        long parent = 0;
        if (rest >> state >> parent)
            listed.push_back({static_cast<pid_t>(std::stol(pid)), static_cast<pid_t>(parent),
                              stat.substr(open + 1, close - open - 1)});
    }
    return listed;
}

pid_t childNamed(pid_t parent, const std::string& name)
{
    for (const ListedProcess& p : processes())
        if (p.parent == parent && p.name == name)
            return p.pid;
    return -1;
}

void Process::continueJob(bool inFront)
{
    if (!ended_)
        ::kill(pid_, inFront ? SIGUSR1 : SIGUSR2);
}

void Process::signal(int number)
{
    if (ended_)
        return;
    if (jobPid_ > 0)
        ::kill(jobPid_, number);
    else
        ::kill(ownGroup_ ? -pid_ : pid_, number);
}

} // namespace testkit

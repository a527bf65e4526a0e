// A program of ours run for real: its console a pseudo-terminal (its
// controlling terminal, or only its standard input, output and error), its
// end awaited with a limit.
#pragma once

#include "pty.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace testkit {

// A pseudo-terminal that a program gets as its console: its controlling
// terminal, or only its standard input, output and error.
class Console {
public:
    Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    void press(unsigned char key);
    // The bytes in one write, as a terminal sends the sequence of a key.
    void type(const std::string& bytes);
    // Everything the program has written so far.
    const std::string& shown();
    // Line editing and echo (ICANON, ECHO) as they stand: a program that
    // changes them must leave them as it found them.
    unsigned lineMode() const;
    int slaveFd() const { return pty_.slave; }

private:
    sim::Pty pty_;
    std::string shown_;
};

struct Exit {
    bool timedOut = false;
    int code = -1;         // exit code, when it exited
    int signal = 0;        // the signal that ended it, if any
    double cpuSeconds = 0; // user + system time it used
    long maxResidentKiB = 0;
};

// Where a process's standard input comes from.
struct Stdin {
    enum Kind { ControllingConsole, Console, Pipe } kind = ControllingConsole;
    int pipeFd = -1; // Pipe: the read end
};

// How a process is started: its arguments, what its environment gains or
// loses, its streams and its folder.
struct Launch {
    std::vector<std::string> argv;
    // "NAME=VALUE" sets NAME; a bare "NAME" takes it out.
    std::vector<std::string> environment;
    // stdin/stdout/stderr come from the console when one is given, else
    // /dev/null or the files named; stdin possibly from a pipe instead.
    Console* console = nullptr;
    Stdin in{};
    std::string outputFile; // standard output, when there is no console
    std::string errorFile;  // standard error, when there is no console (else it is ours)
    std::string workingDir; // empty: ours
    // A process group of its own, which signals reach whole: a program that
    // runs its work in a child (Wine's loader for a 32-bit program) gets
    // Ctrl-C as from a terminal.
    bool ownGroup = false;
    // The size in bytes a file it writes may grow to (RLIMIT_FSIZE, `ulimit
    // -f`), as a full disk; -1: none. Its output and error files are filled
    // from outside the limit.
    long fileSizeLimit = -1;
    // SIGXFSZ ignored from the start, for a program that cannot ignore it
    // itself (one under Wine): a write past the limit then fails (EFBIG).
    bool fileSizeSignalIgnored = false;
    // Standard streams (0, 1, 2) the program starts with closed, as `>&-`
    // starts it.
    std::vector<int> closedStreams{};
    // Started as a shell with job control starts it: in a process group of
    // its own, in front of its controlling console, its parent a stand-in
    // for the shell in the console's session. Ctrl-Z on the console stops it
    // then (a session leader's own group would ignore the stop), and the
    // stand-in takes the console back as a shell does. Needs a console and
    // standard input from it.
    bool asJob = false;
};

class Process {
public:
    explicit Process(const Launch& launch);
    Process(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            Console* console, Stdin in = {}, const std::string& errorFile = {})
        : Process(Launch{argv, environment, console, in, {}, errorFile, {}})
    {}
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Waits until the process ends or the limit passes; `tick` runs every few
    // milliseconds meanwhile (to press keys at the right moment). Once it has
    // ended, every wait gives how it ended.
    Exit wait(std::chrono::milliseconds limit, const std::function<void()>& tick = {});
    bool running() { return wait(std::chrono::milliseconds(0)).timedOut; }
    // To the process (for a job, the program's own), or to its group when
    // it has one of its own.
    void signal(int number);
    // The program's own process (for a job, not the shell's stand-in).
    pid_t pid() const { return jobPid_ > 0 ? jobPid_ : pid_; }
    // A stopped job continued as the shell's fg does it (the console given
    // back to it first), or as bg does it (the console kept).
    void continueJob(bool inFront);

private:
    pid_t pid_ = -1;
    pid_t jobPid_ = -1;
    bool ownGroup_ = false;
    std::optional<Exit> ended_; // once reaped: its pid may be another's now
};

// A program run to its end, stopped once the limit passes, with what it
// wrote on standard output and error (to the launch's files when it names
// them, else to temporary ones).
struct Finished {
    Exit exit;
    std::string output;
    std::string error;
};
Finished runToEnd(Launch launch, std::chrono::milliseconds limit);

// A child of parent running the program name, as `pgrep -P PARENT -x NAME`
// finds it (a caller's orvelle); -1 while there is none.
pid_t childNamed(pid_t parent, const std::string& name);

// A process of /proc, with its parent and its name (its comm).
struct ListedProcess {
    pid_t pid;
    pid_t parent;
    std::string name;
};
// Every process /proc shows now.
std::vector<ListedProcess> processes();

// A program of this build, by name ("kordlink", "talvix-sim").
std::string binary(const char* name);

} // namespace testkit

// The clock engines' side of a line: an engine takes the host's bytes one at
// a time and answers with actions; the runner performs them on a file
// descriptor (the master side of a pseudo-terminal) and logs every byte.
#pragma once

#include "wire_log.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sim {

struct Action {
    enum class Kind {
        Note,         // a line for the log, now
        Alert,        // a line for the log and, with the program's name, for standard error
        Send,         // one write of `bytes`, `delayMs` after the later of now and the send before it
        Hangup,       // after the sends before it and `delayMs`: close the line and stop; `text` says why
        DropPending,  // a new exchange began: forget unsent bytes of the last one
        DiscardInput, // the host starts afresh: drop what it left unread
    };
    Kind kind = Kind::Note;
    wire::Bytes bytes;
    unsigned delayMs = 0;
    std::string text;

    static Action of(Kind kind)
    {
        Action a;
        a.kind = kind;
        return a;
    }
    static Action note(std::string text) { return {Kind::Note, {}, 0, std::move(text)}; }
    static Action alert(std::string text) { return {Kind::Alert, {}, 0, std::move(text)}; }
    static Action send(wire::Bytes bytes, unsigned delayMs)
    {
        return {Kind::Send, std::move(bytes), delayMs, {}};
    }
    static Action hangup(std::string why, unsigned delayMs = 0)
    {
        return {Kind::Hangup, {}, delayMs, std::move(why)};
    }
};

class ClockEngine {
public:
    virtual ~ClockEngine() = default;
    // Before the first host byte.
    virtual void start(std::vector<Action>&) {}
    virtual void feed(std::uint8_t byte, std::vector<Action>& out) = 0;
    // How long the host may stay silent after its last byte before quiet()
    // is called, in milliseconds; asked after each byte; 0: never.
    virtual unsigned quietLimitMs() const { return 0; }
    // The host has sent nothing for quietLimitMs().
    virtual void quiet(std::vector<Action>&) {}
};

struct Line {
    int master = -1; // put in non-blocking mode by the runner
    int slave = -1;  // our own descriptor on the device, or -1 (no flush of unread bytes then)
};

struct Limits {
    const std::atomic<bool>* stop = nullptr; // polled at least every 50 ms
    int wakeFd = -1;                         // readable: stop (a signal handler's pipe)
    std::int64_t deadlineMicros = 0;         // monotonic; 0: none
};

enum class Ending { Stopped, TimeLimit, Hangup, Error };

// Called with the bytes of every read and every write, in order.
using Observer = std::function<void(bool fromHost, const wire::Bytes& bytes)>;

// Serves the host until a stop, the deadline, or a hang-up the engine asks
// for (the caller then closes the line). Host bytes are logged one a line, the
// clock's one line a write; the ending is logged as a note.
// Alerts go to standard error prefixed with `program`.
Ending serve(Line line, ClockEngine& engine, wire::Writer& log, const Limits& limits, const char* program,
             const Observer& observe = {});

// The options both simulators take.
struct Options {
    std::string link;
    std::string log;
    std::string ready;
    std::string replay;
    std::string run; // with --replay: a run's number, "all", or empty (the first)
    unsigned maxSeconds = 300;
};

// Both simulators end alike: 0 after a stop, the time limit or a hang-up;
// 1 when the set-up failed; 2 for a command line, scenario or recording that
// cannot be used. The reason goes to standard error.
constexpr int kExitSetUpFailed = 1;
constexpr int kExitUsage = 2;
enum class OptionResult { Taken, NotOurs, Bad };
// Looks at argv[i] ("--name value" or "--name=value"); on Taken, i is left
// on the last word used.
OptionResult takeOption(int argc, char** argv, int& i, Options& options);
extern const char* const kOptionsUsage;

// For a word no option takes: the usage followed by the common options, on
// stdout with 0 when the word asks for help (--help, -h); the program's name
// and version on stdout with 0 for --version; else the usage on stderr with
// kExitUsage.
int usageFor(const std::string& word, const char* program, const char* usage);

// "program: message" on standard error.
void say(const char* program, const std::string& message);

// Reads a "--name value" / "--name=value" option of a program's own into value.
bool takeValue(int argc, char** argv, int& i, const std::string& name, std::string& value);

// A simulator's main: a new pseudo-terminal (its device printed on stdout,
// the link and the ready file made, `lineNote` after "line DEVICE" in the
// log), the engine served until SIGTERM/SIGINT, the time limit or a hang-up.
// Returns the exit code: 0, or 1 when the set-up failed (reason on stderr).
// The log, when asked for, starts afresh: it holds this run alone, as a
// replay of the run wants it. A time limit that ends the run is said on
// standard error.
int runOnPty(const char* program, const Options& options, ClockEngine& engine, const std::string& lineNote);

} // namespace sim

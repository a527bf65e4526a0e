// The operations kordlink needs from the machine it runs on, in five parts:
// the serial line, pauses and time, the keys, the console, the files. The
// commands see only these; each system has its own implementation
// (platform_posix.cpp, platform_win.cpp, files_posix.cpp, files_win.cpp) and
// the tests use an in-memory line with a virtual clock, and files in memory
// where they need no real one.
#pragma once

#include "port_results.hpp"
#include "trouble.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kord {

// What one attempt to read a byte from the line gave: Byte, TimedOut (the
// read time-out, 200 ms, ran out with no byte) or Failed (no line is held,
// or the device went away: nothing will come). How an attempt to open the
// line ended: Configured (open, with the clock's settings and time-outs
// applied), Unsettled (open, but settings or time-outs were refused; kept as
// it is) or Failed (not open). The serial layer's own results, so that a
// platform on its port hands them on as they are.
using LineRead = serial::Read;
using LineOpen = serial::Opened;

// Why the line did not open, or why it was lost, with what the user can do.
using LineFault = serial::Fault;
using LineTrouble = serial::Trouble;

// The key takeKey gives for Escape.
inline constexpr int kEscapeKey = 27;

// The serial line to the clock. At most one is held at a time.
class ClockLine {
public:
    virtual ~ClockLine() = default;
    virtual LineOpen openLine(char portDigit) = 0;
    virtual void closeLine() = 0;
    virtual bool lineHeld() const = 0;
    // The device a port digit opens ("/dev/ttyS0", "COM1").
    virtual std::string linePath(char portDigit) const = 0;
    // Why the last open failed or left the line unsettled, or why a read
    // failed on a held line; None when nothing went wrong.
    virtual LineTrouble lineTrouble() const = 0;
    // One byte; waits at most the read time-out. Failed returns at once.
    virtual LineRead readByte(std::uint8_t& byte) = 0;
    // One byte; gives up after the write time-out. False when not written.
    virtual bool writeByte(std::uint8_t byte) = 0;
};

// Pauses that the clock needs whole, and time that only goes forward.
class Pauses {
public:
    virtual ~Pauses() = default;
    virtual void pause(unsigned milliseconds) = 0;
    // A pause counted from now, with `meanwhile` done inside it: work that must
    // not lengthen the pause (the trace's writing).
    virtual void pauseDoing(unsigned milliseconds, const std::function<void()>& meanwhile)
    {
        meanwhile();
        pause(milliseconds);
    }
    // Milliseconds on a clock that only goes forward.
    virtual std::uint64_t monotonicMs() = 0;
};

// The user's keys: Escape as a key state, and the console keyboard.
class Keys {
public:
    virtual ~Keys() = default;
    // Whether Escape is down now or was pressed since the previous query.
    // Does not take the key away from the console keyboard.
    virtual bool escapePressed() = 0;
    // Escape presses made so far no longer count.
    virtual void forgetEscapePresses() = 0;
    // Console keyboard: is a key waiting, and take one without echo.
    virtual bool keyWaiting() = 0;
    virtual int takeKey() = 0;
    // False when no key can ever come (standard input at its end, or no
    // keyboard at all): only KORDLINK_TIMEOUT can end a wait then.
    virtual bool keysCanCome() { return true; }
};

// Standard output and standard error.
class Console {
public:
    virtual ~Console() = default;
    virtual void print(std::string_view text) = 0; // standard output
    virtual void printError(std::string_view text) = 0;
    // Whether "--help" and "--version", each word alone, print the usage or
    // the version: where a person at a shell expects them (POSIX); elsewhere
    // they are a command line like any other.
    virtual bool answersHelpAndVersion() const = 0;
};

// A file created for writing, with nothing held back: each write goes to the
// system before it returns.
class WrittenFile {
public:
    virtual ~WrittenFile() = default;
    // All of bytes; false (errno set) when not all of it was written.
    virtual bool write(std::string_view bytes) = 0;
    // The file cut back to `size` bytes; a FIFO or a device stays as it is.
    virtual void cutBackTo(std::size_t size) = 0;
    // False (errno set) when the close failed; nothing is written after it.
    virtual bool close() = 0;
};

// What an upload's input file is, asked before it is read and before the
// output file is created.
enum class InputKind {
    Regular,
    Missing,    // cannot be looked at: it does not open either
    NotRegular, // a folder, a device, a pipe
    TheOutput,  // the output file itself, by whatever path
};

// The files of a command, by their names in UTF-8, opened untranslated.
class Files {
public:
    virtual ~Files() = default;
    // Creates or empties the file; nothing, with the reason in why, when it
    // cannot be opened, and at once for a FIFO with no reader.
    virtual std::unique_ptr<WrittenFile> create(const std::string& path, std::string& why) = 0;
    // Up to `limit` bytes of the file; nothing, with the system's reason in
    // why, when it cannot be opened or read (why is left as it is otherwise).
    virtual std::optional<std::string> read(const std::string& path, std::size_t limit, std::string& why) = 0;
    virtual InputKind inputKind(const std::string& inputPath, const std::string& outputPath) = 0;
};

// Everything kordlink asks of the machine it runs on, one implementation per
// system (and the tests' in-memory one).
class Platform : public ClockLine, public Pauses, public Keys, public Console {
public:
    virtual Files& files() = 0;
};

} // namespace kord

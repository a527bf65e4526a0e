// The wire log: what crossed a serial line, one event a line, as text.
//
//   <microseconds> <tag> <payload>
//
// microseconds: since the writer started, from the monotonic clock.
// tag H: bytes from the host, C: bytes from the clock, as two-digit upper-case
// hex separated by single spaces (one or more bytes a line); tag #: a note in
// free text. A simulator's log starts with "# line <device path> ..."; a
// program's trace starts each run with its header (runHeaderNotes), then
// "# line ...". Lines are flushed as they are written, so a reader may
// follow a log that is still growing.
#pragma once

#include "wire_log_system.hpp"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wire {

using Bytes = std::vector<std::uint8_t>;

enum class Tag : char { Host = 'H', Clock = 'C', Note = '#' };

struct Entry {
    std::int64_t micros = 0;
    Tag tag = Tag::Note;
    Bytes bytes;      // H and C
    std::string note; // #
    bool operator==(const Entry&) const = default;
};

std::string hex(std::uint8_t byte);
// "02 81 57"
std::string hex(const Bytes& bytes);
std::int64_t monotonicMicros();

// Writes entries to a file or a stream, or nowhere when it has neither.
class Writer {
public:
    explicit Writer(std::int64_t startMicros = monotonicMicros()) : start_(startMicros) {}
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Truncates path, or appends to it (a log then holds several runs, each
    // from its "# line"); false (errno set) when it cannot be written.
    bool open(const std::string& path, bool append = false);
    void attach(std::ostream* out) { out_ = out; }
    void host(const Bytes& bytes) { write(Tag::Host, hex(bytes)); }
    void clock(const Bytes& bytes) { write(Tag::Clock, hex(bytes)); }
    void note(std::string_view text) { write(Tag::Note, text); }
    // Microseconds since the start: the time of an entry written later.
    std::int64_t elapsed() const { return monotonicMicros() - start_; }
    // An entry taken earlier, with its own time.
    void put(const Entry& entry);
    // False once a line could not be written (a full disk, no file).
    bool good() const { return out_ != nullptr && out_->good(); }

private:
    void write(Tag tag, std::string_view payload) { writeAt(elapsed(), tag, payload); }
    void writeAt(std::int64_t micros, Tag tag, std::string_view payload);

    std::int64_t start_;
    LogFile file_;
    std::ostream* out_ = nullptr;
};

// A log for a program on a paced line: entries are held in memory with their
// time and written only when the program calls flush, at a moment when the
// writing costs the line nothing. Once a write fails the log stops, and the
// program goes on untraced.
class HeldLog {
public:
    // Appends to path; false (errno set) when it cannot be written.
    bool open(const std::string& path);
    bool active() const { return active_; }
    std::int64_t elapsed() const { return writer_.elapsed(); }
    // Kept for the next flush; nothing when the log is not active.
    void hold(Entry entry);
    void holdNote(std::string text) { hold({elapsed(), Tag::Note, {}, std::move(text)}); }
    // Writes what is held; false when this write failed and the log stopped.
    bool flush();

private:
    Writer writer_;
    bool active_ = false;
    std::vector<Entry> held_;
};

// One line as written by Writer (without its newline); nullopt when it is
// not such a line.
std::optional<Entry> parseLine(std::string_view line);

struct Parsed {
    std::vector<Entry> entries;
    int badLine = 0; // 1-based number of the first line that is not an entry; 0: none
};
// A whole log; an empty last line is allowed.
Parsed parse(std::string_view text);
// A log that may still be growing: an unfinished last line is left out.
Parsed parseSoFar(std::string_view text);

// The bytes without times or notes: a line per run of one direction, at most
// perLine bytes a line (0: no limit), e.g. "H 41 44 47 53\nC 4F\n". What crossed the line
// compares so whatever the pauses and however the writes were split.
std::string transcript(const std::vector<Entry>& entries, std::size_t perLine = 16);

// Who made a run of a trace: the first notes a program writes.
struct RunHeader {
    std::string started;              // local date and time, "2026-12-13 17:10:02 +0100"
    std::string program;              // "kordlink 1.0"
    std::string system;               // "Linux 6.1.0-18-amd64", "Windows 10.0.19045"
    std::vector<std::string> command; // the words, the program's first

    // This run, now, from the system's clock.
    static RunHeader ofThisRun(std::string program, std::vector<std::string> command);
};
// "run <started>", "program <program> on <system>", "command <words>": a word
// with a space, a quote or nothing in it is in double quotes.
std::vector<std::string> runHeaderNotes(const RunHeader& header);

// A simulator's note that a write went out later than its time, woken late
// on a busy machine: "late write: 31 ms". lateWriteMs reads the milliseconds
// back; nothing for another note.
inline constexpr std::string_view lateWriteNote = "late write: ";
std::string lateWriteText(std::int64_t lateMs);
std::optional<std::int64_t> lateWriteMs(std::string_view note);

// One run of a log that several runs appended to. A run starts at a "run"
// note (a program's header) or at a "line" note that is not its header's.
struct Run {
    std::size_t first = 0, end = 0;        // its entries: [first, end)
    std::string started, program, command; // from its header; empty without one
    std::size_t hostBytes = 0, clockBytes = 0;
    std::string ending; // the last "exit ..." or "hangup" note; empty: none
};
std::vector<Run> runs(const std::vector<Entry>& entries);

} // namespace wire

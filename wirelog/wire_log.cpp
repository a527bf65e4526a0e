/*
 * Writes and reads the wire log. Writer turns each entry into one flushed line of time, tag and
 * payload; HeldLog keeps entries in memory and passes them to its Writer only on flush; parseLine,
 * parse and parseSoFar turn that text back into Entry values. transcript, runs and lateWriteMs
 * build views from parsed entries. runHeaderNotes and lateWriteText produce the notes that runs
 * and lateWriteMs look for, so the prefixes "run ", "program ", "command ", "line " and
 * lateWriteNote must stay in step on both sides.
 */
#include "wire_log.hpp"

#include "hex_text.hpp"
#include "wire_log_system.hpp"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace wire {

std::string hex(std::uint8_t byte) { return hex_text::digits(byte); }

std::string hex(const Bytes& bytes)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            out += ' ';
        out += hex(bytes[i]);
    }
    return out;
}

std::int64_t monotonicMicros()
{
    // steady_clock: the monotonic clock, on every system a program may trace on.
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool Writer::open(const std::string& path, bool append)
{
    // A failed open sets out_ to null, so later writes go nowhere, even to a stream attached
    // earlier.
    out_ = file_.open(path, append) ? &file_.stream() : nullptr;
    return out_ != nullptr;
}

void Writer::put(const Entry& entry)
{
    // The entry's own time is written, not elapsed(), so a held entry keeps the moment it
    // happened.
    writeAt(entry.micros, entry.tag, entry.tag == Tag::Note ? entry.note : hex(entry.bytes));
}

void Writer::writeAt(std::int64_t micros, Tag tag, std::string_view payload)
{
    // With neither a file nor a stream, every write is dropped without a sign; the flush after
    // each line lets a reader follow the file as it grows.
    if (!out_)
        return;
    *out_ << micros << ' ' << static_cast<char>(tag) << ' ' << payload << '\n' << std::flush;
}

bool HeldLog::open(const std::string& path)
{
    held_.reserve(64);
    // Always appends, so the runs of a program share one trace.
    active_ = writer_.open(path, true);
    return active_;
}

void HeldLog::hold(Entry entry)
{
    // While inactive (never opened, or stopped by a failed flush) entries are dropped, so memory
    // does not grow.
    if (active_)
        held_.push_back(std::move(entry));
}

bool HeldLog::flush()
{
    if (!active_)
        return true;
    // Entries go out in the order they were held, and the list is cleared even when a write
    // failed; a failure shows only afterwards, through the stream's state.
    for (const Entry& entry : held_)
        writer_.put(entry);
    held_.clear();
    // After a failure, hold drops entries and later flushes return true with nothing to write, so
    // the failure is reported once.
    active_ = writer_.good();
    return active_;
}

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

std::optional<Entry> parseLine(std::string_view line)
{
    // Dropping a trailing \r lets logs with CRLF line ends parse too.
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // Digits only: from_chars alone would take "-0" for a time.
    if (line.empty() || line.front() < '0' || line.front() > '9')
        return std::nullopt;
    Entry e;
    const char* end = line.data() + line.size();
    const auto [p, ec] = std::from_chars(line.data(), end, e.micros);
    // The time must be followed by a space and a tag character: for "120 H 41 42", micros is 120
    // and rest is " 41 42".
    if (ec != std::errc() || e.micros < 0 || end - p < 2 || p[0] != ' ')
        return std::nullopt;
    std::string_view rest(p + 2, static_cast<std::size_t>(end - p - 2));
    switch (p[1]) {
    case '#':
        e.tag = Tag::Note;
        // Only the one separating space is dropped; further spaces belong to the note, and "5 #"
        // gives an empty note.
        if (!rest.empty() && rest.front() == ' ')
            rest.remove_prefix(1);
        e.note = std::string(rest);
        return e;
    case 'H': e.tag = Tag::Host; break;
    case 'C': e.tag = Tag::Clock; break;
    default: return std::nullopt;
    }
    // " HH" repeated, at least once.
    if (rest.empty() || rest.size() % 3 != 0)
        return std::nullopt;
    // Each byte takes three characters, a space and two hex digits: " 41 42" has size 6 and gives
    // 0x41, 0x42, while " 4" fails the size check.
    for (std::size_t i = 0; i < rest.size(); i += 3) {
        const int hi = hexDigit(rest[i + 1]), lo = hexDigit(rest[i + 2]);
        if (rest[i] != ' ' || hi < 0 || lo < 0)
            return std::nullopt;
        e.bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return e;
}

Parsed parse(std::string_view text)
{
    Parsed out;
    int number = 0;
    while (!text.empty()) {
        ++number;
        const auto nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        // A text ending in \n stops the loop with nothing left, so no empty last line is parsed;
        // an empty line in the middle fails parseLine and is reported.
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        auto e = parseLine(line);
        if (!e) {
            // Stops at the first bad line: entries holds only the lines before it.
            out.badLine = number;
            return out;
        }
        out.entries.push_back(std::move(*e));
    }
    return out;
}

Parsed parseSoFar(std::string_view text)
{
    const auto lastNewline = text.rfind('\n');
    // Keeps everything through the last newline; with none, nothing is parsed, so a lone
    // unfinished line gives no entries and no bad line.
    return parse(text.substr(0, lastNewline == std::string_view::npos ? 0 : lastNewline + 1));
}

std::string transcript(const std::vector<Entry>& entries, std::size_t perLine)
{
    std::string out;
    // Note stands for "no line open yet", since notes never start a line.
    Tag current = Tag::Note;
    std::size_t onLine = 0;
    for (const Entry& e : entries) {
        if (e.tag == Tag::Note)
            continue;
        for (const std::uint8_t byte : e.bytes) {
            // A new line starts when the direction changes or the line holds perLine bytes. With
            // perLine 2, entries H{41,42}, H{43}, C{4F} give "H 41 42\nH 43\nC 4F\n". With perLine
            // 0, onLine is already 1 after a line's first byte, so the limit is never reached;
            // entries with no bytes add nothing.
            if (e.tag != current || onLine == perLine) {
                if (current != Tag::Note)
                    out += '\n';
                out += static_cast<char>(e.tag);
                current = e.tag;
                onLine = 0;
            }
            out += ' ' + hex(byte);
            ++onLine;
        }
    }
    if (current != Tag::Note)
        out += '\n';
    return out;
}

namespace {

// "2026-12-13 17:10:02 +0100": the offset worked out from the two broken-down
// times, as strftime's %z gives a zone's name on some systems.
std::string localTimeText(std::time_t now)
{
    std::tm local{}, utc{};
    brokenDown(now, local, utc);
    // Local and UTC days of the year differ by at most one, except across a new year: local day 0
    // against UTC day 364 gives -364, folded back to +1.
    int days = local.tm_yday - utc.tm_yday;
    if (days > 1 || days < -1) // the two sides of a new year
        days = days > 0 ? -1 : 1;
    // Local 00:30 on day 0 against UTC 23:30 on day 364 gives 1440 - 1380 + 0 = 60 minutes,
    // written as "+0100".
    const int minutes = days * 1440 + (local.tm_hour - utc.tm_hour) * 60 + (local.tm_min - utc.tm_min);
    char text[64];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    const int offset = minutes < 0 ? -minutes : minutes;
    char zone[16];
    std::snprintf(zone, sizeof zone, " %c%02d%02d", minutes < 0 ? '-' : '+', offset / 60 % 100, offset % 60);
    return std::string(text, n) + zone;
}

// A word with a space in it shows where it ends; a line end in it would
// break the log.
std::string quotedIfNeeded(const std::string& word)
{
    // An empty word is not plain, so it is written as "" and still shows as a word.
    bool plain = !word.empty();
    for (const char c : word)
        plain = plain && static_cast<unsigned char>(c) > ' ' && c != '"' && c != '\x7F';
    if (plain)
        return word;
    std::string out = "\"";
    for (const char c : word) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < ' ' || c == '\x7F') {
            // Control characters and DEL become \x and two hex digits, so no line end reaches the
            // log.
            out += "\\x" + hex(static_cast<std::uint8_t>(c));
        } else {
            out += c;
        }
    }
    return out + '"';
}

// rfind from position 0 can match only at the start, so this tests a prefix.
bool startsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

} // namespace

RunHeader RunHeader::ofThisRun(std::string program, std::vector<std::string> command)
{
    return {localTimeText(std::time(nullptr)), std::move(program), systemName(), std::move(command)};
}

std::vector<std::string> runHeaderNotes(const RunHeader& header)
{
    std::string command = "command";
    for (const std::string& word : header.command) {
        command += ' ';
        command += quotedIfNeeded(word);
    }
    // runs relies on this order: "program" and "command" are taken only after a "run" note and
    // before a "line" note.
    return {"run " + header.started, "program " + header.program + " on " + header.system, command};
}

std::string lateWriteText(std::int64_t lateMs)
{
    return std::string(lateWriteNote) + std::to_string(lateMs) + " ms";
}

std::optional<std::int64_t> lateWriteMs(std::string_view note)
{
    // Reads back exactly what lateWriteText writes, "late write: 31 ms" giving 31; any other text
    // between the prefix and " ms", including an empty number, gives nothing.
    if (!note.starts_with(lateWriteNote) || !note.ends_with(" ms"))
        return std::nullopt;
    const std::string_view number = note.substr(lateWriteNote.size(), note.size() - lateWriteNote.size() - 3);
    std::int64_t ms = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), ms);
    if (error != std::errc{} || end != number.data() + number.size())
        return std::nullopt;
    return ms;
}

std::vector<Run> runs(const std::vector<Entry>& entries)
{
    std::vector<Run> out;
    // A run starts at the first entry, at a "run" note once the current run has a header or a
    // line, or at a "line" note once it has a line; header then line stay one run, while a second
    // line starts a run without a header.
    bool headed = false, lined = false; // the current run has its header, its line
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const bool header = e.tag == Tag::Note && startsWith(e.note, "run ");
        // orvelle's "line failed: ..." is a line lost, not a run's line.
        const bool line =
            e.tag == Tag::Note && startsWith(e.note, "line ") && !startsWith(e.note, "line failed");
        // Notes before a log's first header or line belong to its first run.
        if (out.empty() || (header && (headed || lined)) || (line && lined)) {
            // The previous run ends where this one begins.
            if (!out.empty())
                out.back().end = i;
            out.push_back({});
            out.back().first = i;
            headed = lined = false;
        }
        Run& run = out.back();
        headed = headed || header;
        lined = lined || line;
        // Header fields are taken only between a run's header and its line, so later notes with
        // the same prefixes are ignored; an "exit" or "hangup" note later in the run replaces an
        // earlier one.
        if (header)
            run.started = e.note.substr(4);
        else if (headed && !lined && startsWith(e.note, "program "))
            run.program = e.note.substr(8);
        else if (headed && !lined && startsWith(e.note, "command "))
            run.command = e.note.substr(8);
        else if (e.tag == Tag::Note && (startsWith(e.note, "exit ") || e.note == "hangup"))
            run.ending = e.note;
        else if (e.tag == Tag::Host)
            run.hostBytes += e.bytes.size();
        else if (e.tag == Tag::Clock)
            run.clockBytes += e.bytes.size();
    }
    // The last run ends after the last entry; empty entries give no runs.
    if (!out.empty())
        out.back().end = entries.size();
    return out;
}

} // namespace wire

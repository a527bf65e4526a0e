#include "wire_log.hpp"

#include <filesystem>

#include <charconv>
#include <chrono>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace wire {

std::string hex(std::uint8_t byte)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    return {digits[byte >> 4], digits[byte & 0x0F]};
}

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
#ifndef _WIN32
    // A FIFO that no program reads would hold the open for ever: it is a
    // log that cannot be written.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
        const int probe = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0)
            return false; // errno says why: ENXIO for no reader
        file_.open(path, std::ios::out | std::ios::app | std::ios::binary);
        ::close(probe);
        out_ = file_ ? &file_ : nullptr;
        return out_ != nullptr;
    }
    const std::string& name = path;
#else
    // By its wide name: a path in any script, whatever the ANSI code page.
    const std::filesystem::path name(
        std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
#endif
    file_.open(name, std::ios::out | (append ? std::ios::app : std::ios::trunc) | std::ios::binary);
    out_ = file_ ? &file_ : nullptr;
    return out_ != nullptr;
}

void Writer::put(const Entry& entry)
{
    writeAt(entry.micros, entry.tag, entry.tag == Tag::Note ? entry.note : hex(entry.bytes));
}

void Writer::writeAt(std::int64_t micros, Tag tag, std::string_view payload)
{
    if (!out_)
        return;
    *out_ << micros << ' ' << static_cast<char>(tag) << ' ' << payload << '\n' << std::flush;
}

bool HeldLog::open(const std::string& path)
{
    held_.reserve(64);
    active_ = writer_.open(path, true);
    return active_;
}

void HeldLog::hold(Entry entry)
{
    if (active_)
        held_.push_back(std::move(entry));
}

bool HeldLog::flush()
{
    if (!active_)
        return true;
    for (const Entry& entry : held_)
        writer_.put(entry);
    held_.clear();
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
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // Digits only: from_chars alone would take "-0" for a time.
    if (line.empty() || line.front() < '0' || line.front() > '9')
        return std::nullopt;
    Entry e;
    const char* end = line.data() + line.size();
    const auto [p, ec] = std::from_chars(line.data(), end, e.micros);
    if (ec != std::errc() || e.micros < 0 || end - p < 2 || p[0] != ' ')
        return std::nullopt;
    std::string_view rest(p + 2, static_cast<std::size_t>(end - p - 2));
    switch (p[1]) {
    case '#':
        e.tag = Tag::Note;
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
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        auto e = parseLine(line);
        if (!e) {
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
    return parse(text.substr(0, lastNewline == std::string_view::npos ? 0 : lastNewline + 1));
}

std::string transcript(const std::vector<Entry>& entries, std::size_t perLine)
{
    std::string out;
    Tag current = Tag::Note;
    std::size_t onLine = 0;
    for (const Entry& e : entries) {
        if (e.tag == Tag::Note)
            continue;
        for (const std::uint8_t byte : e.bytes) {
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

} // namespace wire

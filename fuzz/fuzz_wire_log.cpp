// Fuzz target: the wire-log reader, as talvix-sim --replay and fenmar-sim
// --replay read a trace from the field.
//
// Input: the trace file, byte for byte.
//
// Rules checked: the file is refused exactly when one of its lines is not an
// entry (a model of the line's form, written apart from the reader), and then
// with "<name>:<n>: not a wire-log line" for the first such line; a file taken
// is played back whole (--run all): fed the recorded host bytes in order, the
// replay sends every recorded clock write in order, each after the recorded
// pause (whole milliseconds, none below 0, each run's times from 0), and
// reports no difference; one host byte more is reported as a difference.
#include "replay.hpp"
#include "wire_log.hpp"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void finding(const std::string& rule)
{
    std::fprintf(stderr, "\n*** FINDING: %s\n", rule.c_str());
    std::abort();
}

bool hexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// One line of the model: "<micros> <tag> <payload>", micros decimal digits
// within 64 bits; H and C: " HH" once or more; #: anything. A CR before the
// newline is not part of the line.
struct Line {
    bool entry = false;
    std::int64_t micros = 0;
    char tag = 0;
    std::vector<std::uint8_t> bytes;
    std::string note;
};

Line modelLine(std::string_view s)
{
    Line l;
    if (!s.empty() && s.back() == '\r')
        s.remove_suffix(1);
    std::size_t i = 0;
    std::int64_t value = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        const int digit = s[i] - '0';
        if (value > (INT64_MAX - digit) / 10)
            return l;
        value = value * 10 + digit;
        ++i;
    }
    if (i == 0 || i + 2 > s.size() || s[i] != ' ')
        return l;
    l.micros = value;
    l.tag = s[i + 1];
    std::string_view rest = s.substr(i + 2);
    if (l.tag == '#') {
        if (!rest.empty() && rest.front() == ' ')
            rest.remove_prefix(1);
        l.note = std::string(rest);
        l.entry = true;
        return l;
    }
    if (l.tag != 'H' && l.tag != 'C')
        return l;
    if (rest.empty() || rest.size() % 3 != 0)
        return l;
    for (std::size_t k = 0; k < rest.size(); k += 3) {
        if (rest[k] != ' ' || !hexDigit(rest[k + 1]) || !hexDigit(rest[k + 2]))
            return l;
        l.bytes.push_back(
            static_cast<std::uint8_t>(std::stoi(std::string(rest.substr(k + 1, 2)), nullptr, 16)));
    }
    l.entry = true;
    return l;
}

void run(std::string_view text)
{
    // The model's reading: the first line that is not an entry, if any.
    std::vector<Line> lines;
    int bad = 0;
    for (std::string_view rest = text; !rest.empty();) {
        const std::size_t nl = rest.find('\n');
        lines.push_back(modelLine(rest.substr(0, nl)));
        rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
        if (!lines.back().entry) {
            bad = static_cast<int>(lines.size());
            break;
        }
    }

    std::string error;
    std::unique_ptr<sim::Replay> replay = sim::Replay::fromText(text, "trace", error, "all");
    if (bad != 0) {
        const std::string want = "trace:" + std::to_string(bad) + ": not a wire-log line";
        if (replay || error != want)
            finding("line " + std::to_string(bad) + " is not an entry, but the reader said \"" + error +
                    "\"");
        return;
    }
    if (!replay)
        finding("a wire log refused: \"" + error + "\"");

    // The clock's writes and their pauses as the recording has them.
    struct Write {
        std::vector<std::uint8_t> bytes;
        unsigned delayMs;
    };
    std::vector<Write> writes;
    std::vector<std::uint8_t> host;
    std::int64_t lastHost = 0, lastWrite = 0;
    // A run begins at a header's "run" note, or at a "line" note ("line
    // failed" is a line lost) that is not its header's.
    bool headed = false, lined = false;
    for (const Line& l : lines) {
        const bool header = l.tag == '#' && l.note.rfind("run ", 0) == 0;
        const bool line =
            l.tag == '#' && l.note.rfind("line ", 0) == 0 && l.note.rfind("line failed", 0) != 0;
        if ((header && (headed || lined)) || (line && lined)) {
            lastHost = lastWrite = 0;
            headed = lined = false;
        }
        headed = headed || header;
        lined = lined || line;
        if (l.tag == 'H') {
            host.insert(host.end(), l.bytes.begin(), l.bytes.end());
            lastHost = l.micros;
        } else if (l.tag == 'C') {
            const std::int64_t gap = l.micros - std::max(lastHost, lastWrite);
            const std::int64_t ms = gap < 0 ? 0 : gap / 1000;
            writes.push_back({l.bytes, static_cast<unsigned>(std::min<std::int64_t>(ms, UINT_MAX))});
            lastWrite = l.micros;
        }
    }

    std::vector<sim::Action> out;
    replay->start(out);
    for (std::uint8_t b : host)
        replay->feed(b, out);
    std::size_t next = 0;
    for (const sim::Action& a : out) {
        if (a.kind == sim::Action::Kind::Alert)
            finding("the recorded host bytes were reported as a difference: " + a.text);
        if (a.kind != sim::Action::Kind::Send)
            continue;
        if (next >= writes.size() || a.bytes != writes[next].bytes)
            finding("clock write " + std::to_string(next + 1) + " is not the recorded one");
        if (a.delayMs != writes[next].delayMs)
            finding("clock write " + std::to_string(next + 1) + " after " + std::to_string(a.delayMs) +
                    " ms, recorded " + std::to_string(writes[next].delayMs) + " ms later");
        ++next;
    }
    if (next != writes.size())
        finding(std::to_string(writes.size() - next) + " recorded clock writes never sent");
    if (replay->diverged())
        finding("the replay diverged on the recorded host bytes");
    out.clear();
    replay->feed(0x41, out);
    if (!replay->diverged() || out.empty() || out.back().kind != sim::Action::Kind::Alert)
        finding("a host byte beyond the recording was not reported");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    run(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}

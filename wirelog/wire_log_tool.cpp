// The wire log for scripts, read by the one reader of it:
//
//   wire-log transcript [--per-line N] LOG   the bytes without times (wire::transcript)
//   wire-log bytes H|C LOG                   how many bytes went that way
//   wire-log count H|C HEX... LOG            how often those bytes went that way in a row
//   wire-log writes H|C LOG                  each write that way in hex, one a line
//   wire-log gaps H|C LOG                    microseconds between the bytes of the
//                                            longest unbroken run that way, one a line
//   wire-log notes LOG                       the notes' texts, one a line
//   wire-log runs LOG                        the runs a log holds, one a line:
//                                            number, started, program, command,
//                                            bytes each way, end (tab-separated)
//
// A log may be read while it grows: an unfinished last line is left out. Any
// other line that is not an entry: the reason on standard error and code 1;
// code 2 for a bad command line.
#include "tr.hpp"
#include "wire_log.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

int usage()
{
    std::fputs(i18n::tr("usage: wire-log transcript [--per-line N] LOG\n"
                        "       wire-log bytes H|C LOG\n"
                        "       wire-log count H|C HEX... LOG\n"
                        "       wire-log writes H|C LOG\n"
                        "       wire-log gaps H|C LOG\n"
                        "       wire-log notes LOG\n"
                        "       wire-log runs LOG\n")
                   .c_str(),
               stderr);
    return 2;
}

bool readLog(const char* path, wire::Parsed& parsed)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "wire-log: %s\n",
                     i18n::tr("cannot read %s: %s", path, std::strerror(errno)).c_str());
        return false;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    parsed = wire::parseSoFar(text);
    if (parsed.badLine != 0) {
        std::fprintf(
            stderr, "wire-log: %s\n",
            i18n::tr("%s line %s is not a wire log line", path, std::to_string(parsed.badLine)).c_str());
        return false;
    }
    return true;
}

bool isWay(const char* word) { return std::strcmp(word, "H") == 0 || std::strcmp(word, "C") == 0; }

// Every byte that went one way, in order, with its time.
std::vector<std::pair<long long, std::uint8_t>> bytesOneWay(const wire::Parsed& parsed, char way)
{
    std::vector<std::pair<long long, std::uint8_t>> out;
    for (const wire::Entry& e : parsed.entries)
        if (static_cast<char>(e.tag) == way)
            for (std::uint8_t b : e.bytes)
                out.emplace_back(e.micros, b);
    return out;
}

// Each command: its words (argv[1] is its name) and what it prints; usage()
// for words it does not take.
int transcriptCommand(int argc, char** argv)
{
    std::size_t perLine = 16;
    int at = 2;
    if (argc == 5 && std::strcmp(argv[2], "--per-line") == 0) {
        char* end = nullptr;
        const unsigned long n = std::strtoul(argv[3], &end, 10);
        if (*argv[3] < '0' || *argv[3] > '9' || *end != '\0')
            return usage();
        perLine = n;
        at = 4;
    }
    wire::Parsed parsed;
    if (argc < 3 || at != argc - 1)
        return usage();
    if (!readLog(argv[at], parsed))
        return 1;
    std::fputs(wire::transcript(parsed.entries, perLine).c_str(), stdout);
    return 0;
}

int countCommand(int argc, char** argv)
{
    if (argc < 5 || !isWay(argv[2]))
        return usage();
    std::string pattern;
    for (int i = 3; i < argc - 1; ++i) {
        char* end = nullptr;
        const unsigned long b = std::strtoul(argv[i], &end, 16);
        if (std::strlen(argv[i]) != 2 || *end != '\0' || b > 0xFF)
            return usage();
        pattern += static_cast<char>(b);
    }
    wire::Parsed parsed;
    if (!readLog(argv[argc - 1], parsed))
        return 1;
    std::string stream;
    for (const auto& [micros, b] : bytesOneWay(parsed, argv[2][0]))
        stream += static_cast<char>(b);
    std::size_t n = 0;
    for (std::size_t at = stream.find(pattern); at != std::string::npos;
         at = stream.find(pattern, at + pattern.size()))
        ++n;
    std::printf("%zu\n", n);
    return 0;
}

// The commands with fixed words print what they read of the log that their
// last word names; `way` is H or C where the command takes one.
void printBytes(const wire::Parsed& parsed, char way)
{
    std::size_t n = 0;
    for (const wire::Entry& e : parsed.entries)
        if (static_cast<char>(e.tag) == way)
            n += e.bytes.size();
    std::printf("%zu\n", n);
}

void printWrites(const wire::Parsed& parsed, char way)
{
    for (const wire::Entry& e : parsed.entries)
        if (static_cast<char>(e.tag) == way)
            std::printf("%s\n", wire::hex(e.bytes).c_str());
}

void printNotes(const wire::Parsed& parsed, char)
{
    for (const wire::Entry& e : parsed.entries)
        if (e.tag == wire::Tag::Note)
            std::printf("%s\n", e.note.c_str());
}

void printRuns(const wire::Parsed& parsed, char)
{
    // A run without a header (a simulator's log, an older trace) has "-"
    // for what only a header says; one with no end was cut short.
    auto orDash = [](const std::string& text) { return text.empty() ? std::string("-") : text; };
    int number = 0;
    for (const wire::Run& run : wire::runs(parsed.entries))
        std::printf("%d\t%s\t%s\t%s\tH %zu C %zu\t%s\n", ++number, orDash(run.started).c_str(),
                    orDash(run.program).c_str(), orDash(run.command).c_str(), run.hostBytes, run.clockBytes,
                    run.ending.empty() ? "no end" : run.ending.c_str());
}

void printGaps(const wire::Parsed& parsed, char way)
{
    // The longest run of entries that way with none the other way between.
    std::size_t best = 0, bestFirst = 0, first = 0, length = 0;
    std::vector<long long> times;
    for (const wire::Entry& e : parsed.entries) {
        if (e.tag == wire::Tag::Note)
            continue;
        if (static_cast<char>(e.tag) != way) {
            length = 0;
            continue;
        }
        if (length == 0)
            first = times.size();
        for (std::size_t i = 0; i < e.bytes.size(); ++i)
            times.push_back(e.micros);
        length += e.bytes.size();
        if (length > best) {
            best = length;
            bestFirst = first;
        }
    }
    for (std::size_t i = bestFirst + 1; i < bestFirst + best; ++i)
        std::printf("%lld\n", times[i] - times[i - 1]);
}

constexpr struct {
    const char* name;
    int words; // with the program's name
    bool way;
    void (*print)(const wire::Parsed& parsed, char way);
} kLogCommands[] = {
    {"bytes", 4, true, printBytes},  {"writes", 4, true, printWrites}, {"gaps", 4, true, printGaps},
    {"notes", 3, false, printNotes}, {"runs", 3, false, printRuns},
};

int logCommand(int argc, char** argv)
{
    for (const auto& command : kLogCommands) {
        if (std::strcmp(argv[1], command.name) != 0)
            continue;
        if (argc != command.words || (command.way && !isWay(argv[2])))
            return usage();
        wire::Parsed parsed;
        if (!readLog(argv[argc - 1], parsed))
            return 1;
        command.print(parsed, command.way ? argv[2][0] : '\0');
        return 0;
    }
    return usage();
}

} // namespace

int main(int argc, char** argv)
{
    i18n::followUserLanguage();
    if (argc < 2)
        return usage();
    if (std::strcmp(argv[1], "transcript") == 0)
        return transcriptCommand(argc, argv);
    if (std::strcmp(argv[1], "count") == 0)
        return countCommand(argc, argv);
    return logCommand(argc, argv);
}

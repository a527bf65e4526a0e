// The wire log for scripts, read by the one reader of it:
//
//   wire-log transcript [--per-line N] LOG   the bytes without times (wire::transcript)
//   wire-log bytes H|C LOG                   how many bytes went that way
//
// A log may be read while it grows: an unfinished last line is left out. Any
// other line that is not an entry: the reason on standard error and code 1;
// code 2 for a bad command line.
#include "wire_log.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: wire-log transcript [--per-line N] LOG\n"
                         "       wire-log bytes H|C LOG\n");
    return 2;
}

bool readLog(const char* path, wire::Parsed& parsed)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "wire-log: cannot read %s: %s\n", path, std::strerror(errno));
        return false;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    parsed = wire::parseSoFar(text);
    if (parsed.badLine != 0) {
        std::fprintf(stderr, "wire-log: %s line %d is not a wire log line\n", path, parsed.badLine);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    wire::Parsed parsed;
    if (argc >= 3 && std::strcmp(argv[1], "transcript") == 0) {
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
        if (at != argc - 1)
            return usage();
        if (!readLog(argv[at], parsed))
            return 1;
        std::fputs(wire::transcript(parsed.entries, perLine).c_str(), stdout);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "bytes") == 0 &&
        (std::strcmp(argv[2], "H") == 0 || std::strcmp(argv[2], "C") == 0)) {
        if (!readLog(argv[3], parsed))
            return 1;
        std::size_t n = 0;
        for (const wire::Entry& e : parsed.entries)
            if (static_cast<char>(e.tag) == argv[2][0])
                n += e.bytes.size();
        std::printf("%zu\n", n);
        return 0;
    }
    return usage();
}

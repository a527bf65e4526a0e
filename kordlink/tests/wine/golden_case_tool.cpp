// Prints a recorded session's `case` file as shell assignments, for the Wine
// runner (run.sh) to eval: command, code, port, clock, output (the output
// file's name), output_links_input (1: a hard link to input.txt), and one entry per key
// press in press_key (press, twice or interrupt), press_kind (host, output or
// console), press_count and press_text. A bad case file: the reason on
// standard error and exit code 1.
#include "golden_case.hpp"

#include <cstdio>
#include <string>

namespace {

std::string quoted(const std::string& s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace

int main(int argc, char** argv)
{
    using kord::test::Press;
    if (argc != 2) {
        std::fprintf(stderr, "usage: kordlink_golden_case CASE_FILE\n");
        return 1;
    }
    std::string error;
    const auto c = kord::test::ReadGoldenCase(argv[1], error);
    if (!c) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::string keys, kinds, counts, texts;
    for (const Press& p : c->presses) {
        keys += ' ' + quoted(p.key == Press::Interrupt     ? "interrupt"
                             : p.key == Press::EscapeTwice ? "twice"
                                                           : "press");
        kinds += ' ' + quoted(p.when == Press::AfterHostBytes     ? "host"
                              : p.when == Press::AfterOutputBytes ? "output"
                                                                  : "console");
        counts += ' ' + quoted(std::to_string(p.count));
        texts += ' ' + quoted(p.text);
    }
    std::printf("command=%s\ncode=%d\nport=%c\nclock=%s\n", quoted(c->command).c_str(), c->code, c->port,
                c->clockPresent ? "present" : "absent");
    std::printf("output=%s\noutput_links_input=%d\n", quoted(c->output).c_str(), c->outputLinksInput ? 1 : 0);
    std::printf("press_key=(%s)\npress_kind=(%s)\npress_count=(%s)\npress_text=(%s)\n", keys.c_str(),
                kinds.c_str(), counts.c_str(), texts.c_str());
    return 0;
}

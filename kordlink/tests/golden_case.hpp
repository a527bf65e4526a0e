// The `case` file of a recorded session (golden/*/case, wine/cases/*/case):
// the command, the exit code it must end with and the user's key presses.
// The Linux tests read it here; the Wine runner reads it through the
// kordlink_golden_case tool, which prints it for a shell.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kord::test {

struct Press {
    enum Key {
        Escape,
        EscapeTwice,
        Interrupt
    } key = Escape; // twice: quicker than one read; Interrupt: Ctrl-C
    enum When { AfterHostBytes, AfterOutputBytes, AfterConsoleText } when = AfterHostBytes;
    std::size_t count = 0;
    std::string text; // AfterConsoleText: the text shown `count` times
};

struct GoldenCase {
    std::string command;
    int code = -1;
    char port = '1';
    bool clockPresent = true;
    std::string output = "out.txt"; // the output file as kordlink is given it
    bool outputLinksInput = false;  // made before the run as a hard link to input.txt
    std::vector<Press> presses;     // in order, each done once
};

// The case in `file`, or nothing with the reason in `error`.
std::optional<GoldenCase> ReadGoldenCase(const std::filesystem::path& file, std::string& error);

} // namespace kord::test

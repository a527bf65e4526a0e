// The `case` file of a recorded session (golden/*/case):
// the command, the exit code it must end with and the user's key presses.
#pragma once

#include <cstddef>
#include <cstdint>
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
    // Absent: nothing at the port; RegularFile: a file of text in its place,
    // which must come out of the run unchanged.
    enum Clock { Present, Absent, RegularFile } clock = Present;
    std::string timeLimit;            // KORDLINK_TIMEOUT, when set
    bool windowsOnly = false;         // a behaviour of Windows' file names
    std::string output = "out.txt";   // the output file as kordlink is given it
    bool outputLinksInput = false;    // made before the run as a hard link to input.txt
    std::vector<Press> presses;       // in order, each done once
    std::vector<int> closedStreams{}; // standard streams kordlink starts with closed (0, 1, 2)
    std::uint64_t fileSizeLimit = 0;  // bytes (RLIMIT_FSIZE); 0: none

    bool streamClosed(int fd) const
    {
        for (const int closed : closedStreams)
            if (closed == fd)
                return true;
        return false;
    }
};

// The case in `file`, or nothing with the reason in `error`.
std::optional<GoldenCase> ReadGoldenCase(const std::filesystem::path& file, std::string& error);

} // namespace kord::test

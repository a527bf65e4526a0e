/*
 * Reads a golden case file line by line, where each line is a key followed by its words, into a
 * GoldenCase. Keys may come in any order; a repeated key overwrites its earlier value, except the
 * press and closed-streams keys, which add to their lists. The first bad line stops the read, with
 * the file, the line number and the reason in `error`. Only after the whole file has been read is
 * the case checked for the two things it must have: a command and a non-negative exit code.
 */
#include "golden_case.hpp"

#include <fstream>
#include <sstream>

namespace kord::test {

std::optional<GoldenCase> ReadGoldenCase(const std::filesystem::path& file, std::string& error)
{
    std::ifstream in(file);
    if (!in) {
        error = "cannot read " + file.string();
        return std::nullopt;
    }
    GoldenCase c;
    std::string line;
    // The line number counts blank lines too, so an error names the line as an editor shows it.
    for (int number = 1; std::getline(in, line); ++number) {
        std::istringstream words(line);
        std::string key;
        // A line with no words is skipped rather than rejected.
        if (!(words >> key))
            continue;
        // The lambda returns std::nullopt, so `return bad(...)` both records the reason and ends
        // the read with no case.
        const auto bad = [&](const std::string& why) {
            error = file.string() + ":" + std::to_string(number) + ": " + why;
            return std::nullopt;
        };
        if (key == "command") {
            // Only the first word is taken, so the command cannot contain a space.
            if (!(words >> c.command))
                return bad("command without a CMD");
        } else if (key == "code") {
            if (!(words >> c.code))
                return bad("code without a number");
        } else if (key == "port") {
            std::string port;
            // Only the single digits 1 to 3 are accepted, and the first character is stored as the
            // port.
            if (!(words >> port) || (port != "1" && port != "2" && port != "3"))
                return bad("port is 1, 2 or 3");
            c.port = port[0];
        } else if (key == "clock") {
            std::string state;
            // If the word is missing, `state` stays empty and falls through to the error.
            words >> state;
            if (state == "present")
                c.clock = GoldenCase::Present;
            else if (state == "absent")
                c.clock = GoldenCase::Absent;
            else if (state == "regular-file")
                c.clock = GoldenCase::RegularFile;
            else
                return bad("clock is present, absent or regular-file");
        } else if (key == "time-limit") {
            if (!(words >> c.timeLimit))
                return bad("time-limit without seconds");
        } else if (key == "only") {
            std::string system;
            if (!(words >> system) || system != "windows")
                return bad("only windows");
            c.windowsOnly = true;
        } else if (key == "closed-streams") {
            // Reading stops at the first word that is not a number. The eof check then rejects a
            // line such as "closed-streams 0 x", where "x" is left unread.
            for (int fd; words >> fd;) {
                if (fd < 0 || fd > 2)
                    return bad("closed-streams takes 0, 1 and 2");
                c.closedStreams.push_back(fd);
            }
            if (c.closedStreams.empty() || !words.eof())
                return bad("closed-streams takes 0, 1 and 2");
        } else if (key == "file-size-limit") {
            // Zero is refused because the field's zero means no limit at all.
            if (!(words >> c.fileSizeLimit) || c.fileSizeLimit == 0)
                return bad("file-size-limit without a number of bytes");
        } else if (key == "output" || key == "output-hard-link") {
            if (!(words >> c.output))
                return bad(key + " without a file name");
            c.outputLinksInput = key == "output-hard-link";
        } else if (key.rfind("press-after-", 0) == 0 || key.rfind("press-twice-after-", 0) == 0 ||
                   key.rfind("interrupt-after-", 0) == 0) {
            Press p;
            // The kind of key comes from the prefix: a leading 'i' means interrupt-after-. For
            // example, "press-twice-after-console" gives EscapeTwice, and 7 skips the seven
            // characters of "-after-", leaving "console".
            p.key = key[0] == 'i'                       ? Press::Interrupt
                    : key.rfind("press-twice-", 0) == 0 ? Press::EscapeTwice
                                                        : Press::Escape;
            const std::string when = key.substr(key.find("-after-") + 7);
            if (when == "host-bytes")
                p.when = Press::AfterHostBytes;
            else if (when == "output-bytes")
                p.when = Press::AfterOutputBytes;
            else if (when == "console" && p.key != Press::Interrupt)
                p.when = Press::AfterConsoleText;
            else
                return bad("unknown key " + key);
            if (!(words >> p.count))
                return bad(key + " without a count");
            if (p.when == Press::AfterConsoleText) {
                // Leading blanks are dropped. The rest of the line, spaces included, becomes the
                // text to watch for.
                words >> std::ws;
                std::getline(words, p.text);
                if (p.text.empty())
                    return bad(key + " without a text");
            }
            c.presses.push_back(p);
        } else {
            return bad("unknown key " + key);
        }
    }
    // The default code of -1 marks a case with no code line.
    if (c.command.empty() || c.code < 0) {
        error = file.string() + ": a case needs a command and a code";
        return std::nullopt;
    }
    return c;
}

} // namespace kord::test

/*
 * Reads Wine's loader, server and prefix from the environment into a Wine value, then builds
 * command lines through that loader and starts or stops Wine's server, each call limited to 30 s
 * by runToEnd. It also tells a run that Wine never started from a run the program ended itself,
 * and names a local path as a Windows program sees it.
 */
#include "wine.hpp"

#include <chrono>
#include <cstdlib>
#include <sstream>

namespace testkit {

std::optional<Wine> Wine::fromEnvironment(std::string& error)
{
    Wine wine;
    for (auto [name, into] : {std::pair{"WINE64", &wine.loader_}, std::pair{"WINESERVER", &wine.server_}}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') {
            error = std::string(name) + " is not set: run this through its run.sh";
            return std::nullopt;
        }
        *into = value;
    }
    const char* prefix = std::getenv("WINEPREFIX");
    if (prefix == nullptr || *prefix == '\0') {
        error = "WINEPREFIX is not set: run this through its run.sh";
        return std::nullopt;
    }
    wine.prefix_ = prefix;
    return wine;
}

std::vector<std::string> Wine::command(const std::string& program,
                                       const std::vector<std::string>& arguments) const
{
    std::vector<std::string> argv{loader_, program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

void Wine::stopServer() const
{
    using namespace std::chrono_literals;
    // "-k" ends the server, then "-w" waits until it is gone; each call has its own 30 s, and
    // neither result is checked.
    for (const char* how : {"-k", "-w"})
        runToEnd(Launch{{server_, how}, {}, nullptr, {}, {}, {}, {}}, 30s);
}

bool Wine::startServer() const
{
    using namespace std::chrono_literals;
    const Exit exit = runToEnd(Launch{{server_, "-p"}, {}, nullptr, {}, {}, {}, {}}, 30s).exit;
    return !exit.timedOut && exit.signal == 0 && exit.code == 0;
}

bool wineNeverStartedIt(int code, const std::string& standardError)
{
    if (code != 1)
        return false;
    std::istringstream lines(standardError);
    // Once a trailing \r is dropped, any non-empty line without one of Wine's prefixes means the
    // program spoke; an empty error stream with code 1 counts as never started.
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Wine's own messages: "err:channel:function text", "wine: text".
        if (!line.empty() && !line.starts_with("err:") && !line.starts_with("fixme:") &&
            !line.starts_with("wine:"))
            return false;
    }
    return true;
}

std::string windowsPath(const std::filesystem::path& path)
{
    // A relative path is made absolute against the current directory first: "/tmp/a/../b.txt"
    // becomes "Z:\tmp\b.txt".
    std::string text = "Z:" + std::filesystem::absolute(path).lexically_normal().string();
    for (char& c : text)
        if (c == '/')
            c = '\\';
    return text;
}

} // namespace testkit

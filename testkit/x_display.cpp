#include "x_display.hpp"

#include "process.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testkit {

using namespace std::chrono_literals;

namespace {

// Xvfb started on display :number with the write end of a pipe as
// descriptor 3, where it writes the number once it takes connections.
pid_t startXvfb(int number, const std::string& screen, int& readEnd)
{
    const std::string display = ':' + std::to_string(number);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(ends[1], 3); // dup2 clears close-on-exec on the copy
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        // -noreset: an X server resets when its last client goes, and a
        // program started then (the next run of a case) is refused, or
        // dropped once connected (SIGPIPE).
        ::execlp("Xvfb", "Xvfb", display.c_str(), "-displayfd", "3", "-noreset", "-screen", "0",
                 screen.c_str(), "-nolisten", "tcp", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ends[1]);
    readEnd = ends[0];
    return pid;
}

// The display answers: its socket takes a connection. Two servers that
// raced for one display number can leave it to neither.
bool acceptsConnections(const std::string& number)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = "/tmp/.X11-unix/X" + number;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

} // namespace

OwnDisplay::OwnDisplay(const std::string& screen)
{
    if (const char* display = std::getenv("DISPLAY"); display != nullptr) {
        hadBefore_ = true;
        before_ = display;
    }
    // A number drawn at random from a wide range, not the lowest free one:
    // two servers started at once by suites side by side would both go for
    // that one, and the X server's lock does not always keep one of them
    // off, so that one server's socket is then removed under the other's
    // clients (testkit/xvfb.sh draws the same way). A number taken already
    // ends that Xvfb at once.
    std::random_device random;
    std::uniform_int_distribution<int> numbers(1000, 30999);
    for (int tries = 0; tries < 10; ++tries)
        if (startServer(numbers(random), screen))
            return;
}

bool OwnDisplay::startServer(int displayNumber, const std::string& screen)
{
    int readEnd = -1;
    const pid_t pid = startXvfb(displayNumber, screen, readEnd);
    if (pid < 0) {
        error_ = "Xvfb could not be started";
        return false;
    }
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{readEnd, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0)
            continue;
        char buffer[16];
        const ssize_t n = ::read(readEnd, buffer, sizeof buffer);
        if (n <= 0)
            break; // Xvfb ended (missing, or the number taken)
        number.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(readEnd);
    server_ = pid;
    if (number.find('\n') == std::string::npos) {
        error_ = "Xvfb did not start (is it installed? apt-get install xvfb)";
        stop();
        return false;
    }
    number.resize(number.find('\n'));
    if (!acceptsConnections(number)) {
        error_ = "Xvfb took display :" + number + " but takes no connection there";
        stop();
        return false;
    }
    error_.clear();
    name_ = ':' + number;
    ::setenv("DISPLAY", name_.c_str(), 1);
    return true;
}

OwnDisplay::~OwnDisplay()
{
    stop();
    if (hadBefore_)
        ::setenv("DISPLAY", before_.c_str(), 1);
    else
        ::unsetenv("DISPLAY");
}

void OwnDisplay::stop()
{
    if (server_ < 0)
        return;
    ::kill(server_, SIGTERM);
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 200 && (done = ::waitpid(server_, &status, WNOHANG)) == 0; ++i)
        std::this_thread::sleep_for(25ms);
    if (done == 0) {
        ::kill(server_, SIGKILL);
        ::waitpid(server_, &status, 0);
    }
    server_ = -1;
}

std::string onPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((std::filesystem::path(dir) / name).c_str(), X_OK) == 0)
            return (std::filesystem::path(dir) / name).string();
    return name;
}

std::string xdotool(const std::vector<std::string>& arguments)
{
    static const std::string path = onPath("xdotool");
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runToEnd(Launch{argv, {}, nullptr, {}, {}, {}, {}}, 10s).output;
}

std::vector<std::string> windowsNamed(const std::string& pattern, bool visibleOnly)
{
    std::vector<std::string> arguments{"search"};
    if (visibleOnly)
        arguments.push_back("--onlyvisible");
    arguments.insert(arguments.end(), {"--name", pattern});
    std::vector<std::string> ids;
    std::istringstream lines(xdotool(arguments));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() &&
            std::all_of(line.begin(), line.end(), [](unsigned char ch) { return std::isdigit(ch); }))
            ids.push_back(line);
    return ids;
}

void clickAt(const std::string& window, int x, int y)
{
    xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
}

void keyTo(const std::string& window, const std::string& key)
{
    xdotool({"mousemove", "--window", window, "5", "5"});
    std::this_thread::sleep_for(200ms);
    xdotool({"key", key});
}

} // namespace testkit

// talvix-sim: a Talvix clock on a pseudo-terminal.
#include "engine.hpp"
#include "scenario.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

using talvix::Action;

constexpr int kExitUsage = 2;
constexpr int kExitSetup = 1;

struct Options {
    std::string link;
    std::string scenario;
    std::string log;
    std::string ready;
    unsigned maxSeconds = 300;
};

const char* const kUsage =
    "usage: talvix-sim [--link PATH] [--scenario FILE] [--log FILE] [--ready FILE] [--max-seconds N]\n";

std::int64_t monotonicMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

class Log {
public:
    explicit Log(std::int64_t start) : start_(start) {}
    ~Log()
    {
        if (file_)
            std::fclose(file_);
    }
    bool open(const std::string& path)
    {
        file_ = std::fopen(path.c_str(), "w");
        return file_ != nullptr;
    }
    void byte(char who, std::uint8_t b) { line(who, talvix::hex2(b)); }
    void event(const std::string& text) { line('#', text); }

private:
    void line(char kind, const std::string& text)
    {
        if (!file_)
            return;
        // Flushed per line: tests poll the file while the sim runs.
        std::fprintf(file_, "%lld %c %s\n", static_cast<long long>(monotonicMicros() - start_), kind,
                     text.c_str());
        std::fflush(file_);
    }

    std::int64_t start_;
    std::FILE* file_ = nullptr;
};

// Signals reach the poll loop through a pipe, so a signal between two polls is never missed.
int signalPipe[2] = {-1, -1};

extern "C" void onSignal(int)
{
    const int saved = errno;
    const char c = 's';
    [[maybe_unused]] auto n = write(signalPipe[1], &c, 1);
    errno = saved;
}

bool setFlags(int fd, int statusFlags)
{
    const int fl = fcntl(fd, F_GETFL);
    const int fdfl = fcntl(fd, F_GETFD);
    return fl >= 0 && fdfl >= 0 && fcntl(fd, F_SETFL, fl | statusFlags) == 0 &&
           fcntl(fd, F_SETFD, fdfl | FD_CLOEXEC) == 0;
}

std::optional<Options> parseOptions(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        const auto eq = arg.find('=');
        if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
        } else if (i + 1 < argc && arg != "--help") {
            value = argv[++i];
        } else {
            return std::nullopt;
        }
        if (arg == "--link") {
            o.link = value;
        } else if (arg == "--scenario") {
            o.scenario = value;
        } else if (arg == "--log") {
            o.log = value;
        } else if (arg == "--ready") {
            o.ready = value;
        } else if (arg == "--max-seconds") {
            char* end = nullptr;
            errno = 0;
            const unsigned long n = std::strtoul(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || errno != 0 || n > 1000000)
                return std::nullopt;
            o.maxSeconds = static_cast<unsigned>(n);
        } else {
            return std::nullopt;
        }
    }
    return o;
}

// Replaces `path` in one step so a reader never sees it half made.
bool replaceSymlink(const std::string& target, const std::string& path)
{
    const std::string tmp = path + ".tmp" + std::to_string(getpid());
    unlink(tmp.c_str());
    if (symlink(target.c_str(), tmp.c_str()) != 0)
        return false;
    if (rename(tmp.c_str(), path.c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

bool writeFileAtomically(const std::string& path, const std::string& content)
{
    const std::string tmp = path + ".tmp" + std::to_string(getpid());
    std::FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f)
        return false;
    const bool written = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    if (std::fclose(f) != 0 || !written || rename(tmp.c_str(), path.c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

struct Pty {
    int master = -1;
    int slave = -1;
    std::string slavePath;

    void close()
    {
        if (slave >= 0)
            ::close(slave);
        if (master >= 0)
            ::close(master);
        slave = master = -1;
    }
};

std::optional<Pty> openPty(std::string& error)
{
    Pty p;
    p.master = posix_openpt(O_RDWR | O_NOCTTY);
    if (p.master < 0) {
        error = std::string("posix_openpt: ") + std::strerror(errno);
        return std::nullopt;
    }
    const char* name = nullptr;
    if (grantpt(p.master) != 0 || unlockpt(p.master) != 0 || (name = ptsname(p.master)) == nullptr) {
        error = std::string("pty setup: ") + std::strerror(errno);
        p.close();
        return std::nullopt;
    }
    p.slavePath = name;
    // Our own slave descriptor keeps the line alive while the host closes
    // and reopens the device between frames; it is never read.
    p.slave = open(p.slavePath.c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    if (p.slave < 0 || tcgetattr(p.slave, &t) != 0) {
        error = p.slavePath + ": " + std::strerror(errno);
        p.close();
        return std::nullopt;
    }
    cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | PARENB);
    t.c_cflag |= CS8 | CSTOPB | CREAD | CLOCAL;
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    if (tcsetattr(p.slave, TCSANOW, &t) != 0 || !setFlags(p.master, O_NONBLOCK) || !setFlags(p.slave, 0)) {
        error = p.slavePath + ": " + std::strerror(errno);
        p.close();
        return std::nullopt;
    }
    return p;
}

struct Queued {
    bool hangup = false;
    std::uint8_t byte = 0;
    unsigned delayMs = 0;
};

class Simulator {
public:
    Simulator(const Options& options, talvix::Scenario scenario, Pty pty, Log& log)
        : options_(options), engine_(std::move(scenario)), pty_(std::move(pty)), log_(log)
    {}

    int run(std::int64_t start)
    {
        const std::int64_t deadline = options_.maxSeconds > 0 ? start + options_.maxSeconds * 1000000LL : 0;
        std::int64_t backoffUntil = 0;
        for (;;) {
            std::int64_t now = monotonicMicros();
            bool wantWrite = false;
            if (sendDue(now, wantWrite))
                return finish("hangup", true);

            std::int64_t wake = deadline;
            if (headDue_ && !wantWrite && (wake == 0 || *headDue_ < wake))
                wake = *headDue_;
            const bool watchMaster = now >= backoffUntil;
            if (!watchMaster && (wake == 0 || backoffUntil < wake))
                wake = backoffUntil;
            int timeoutMs = -1;
            if (wake != 0)
                timeoutMs = static_cast<int>(std::max<std::int64_t>(0, (wake - now + 999) / 1000));

            pollfd fds[2] = {
                {signalPipe[0], POLLIN, 0},
                {watchMaster ? pty_.master : -1, static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0}};
            const int r = poll(fds, 2, timeoutMs);
            if (r < 0 && errno != EINTR) {
                log_.event(std::string("poll failed: ") + std::strerror(errno));
                return finish("error", false, 1);
            }
            if (r > 0 && (fds[0].revents & POLLIN))
                return finish("stop signal", false);
            now = monotonicMicros();
            if (deadline != 0 && now >= deadline)
                return finish("time limit", false);
            if (r <= 0)
                continue;

            const short rev = fds[1].revents;
            bool lineDown = (rev & (POLLHUP | POLLERR | POLLNVAL)) != 0 && !(rev & POLLIN);
            if (rev & POLLIN)
                lineDown = !readHost() || lineDown;
            // A line without any slave open reports hang-up at once; wait instead of spinning.
            if (lineDown)
                backoffUntil = monotonicMicros() + 100000;
        }
    }

private:
    // Sends every byte whose time has come; true when a hang-up is due.
    bool sendDue(std::int64_t now, bool& wantWrite)
    {
        while (!queue_.empty()) {
            const Queued& q = queue_.front();
            if (!headDue_)
                headDue_ = now + static_cast<std::int64_t>(q.delayMs) * 1000;
            if (now < *headDue_)
                return false;
            if (q.hangup) {
                letHostReadAll();
                return true;
            }
            const ssize_t n = write(pty_.master, &q.byte, 1);
            if (n == 1) {
                log_.byte('C', q.byte);
                queue_.pop_front();
                headDue_.reset();
                now = monotonicMicros();
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                // The byte is lost, as on a dead line; retrying would spin.
                log_.event("lost " + talvix::hex2(q.byte) + ": " + std::strerror(errno));
                queue_.pop_front();
                headDue_.reset();
                continue;
            }
            wantWrite = true; // the host is not reading; wait for room
            return false;
        }
        return false;
    }

    // Closing the master discards what the host has not read yet; give it up
    // to a second to take the bytes sent before the line drops.
    void letHostReadAll()
    {
        constexpr int kStepMs = 10;
        constexpr int kLimitMs = 1000;
        for (int waited = 0; waited < kLimitMs; waited += kStepMs) {
            poll(nullptr, 0, kStepMs);
            int pending = 0;
            if (ioctl(pty_.slave, FIONREAD, &pending) != 0 || pending == 0)
                break;
        }
        poll(nullptr, 0, kStepMs);
    }

    // Reads what the host sent; false when the line reports an error.
    bool readHost()
    {
        std::uint8_t buf[4096];
        const ssize_t n = read(pty_.master, buf, sizeof buf);
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        if (n == 0)
            return false;
        for (ssize_t i = 0; i < n; ++i) {
            log_.byte('H', buf[i]);
            actions_.clear();
            engine_.feed(buf[i], actions_);
            perform();
        }
        return true;
    }

    void perform()
    {
        for (const Action& a : actions_) {
            switch (a.kind) {
            case Action::Kind::Event: log_.event(a.text); break;
            case Action::Kind::Send: queue_.push_back({false, a.byte, a.delayMs}); break;
            case Action::Kind::Hangup: queue_.push_back({true, 0, 0}); break;
            case Action::Kind::DropPending: dropPending(); break;
            case Action::Kind::DiscardInput: discardUnread(); break;
            }
        }
    }

    void dropPending()
    {
        if (!queue_.empty()) {
            log_.event("dropped " + std::to_string(queue_.size()) + " unsent items of the last frame");
            queue_.clear();
            headDue_.reset();
        }
        discardUnread();
    }

    // A freshly opened port holds nothing from before; drop what the host left unread.
    void discardUnread()
    {
        int pending = 0;
        if (ioctl(pty_.slave, FIONREAD, &pending) == 0 && pending > 0) {
            tcflush(pty_.slave, TCIFLUSH);
            log_.event("discarded " + std::to_string(pending) + " unread bytes");
        }
    }

    int finish(const std::string& why, bool hangup, int code = 0)
    {
        log_.event(hangup ? "hangup" : "exit " + why);
        pty_.close();
        if (!options_.link.empty()) {
            char target[4096];
            const ssize_t n = readlink(options_.link.c_str(), target, sizeof target - 1);
            if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == slavePath())
                unlink(options_.link.c_str());
        }
        return code;
    }

    const std::string& slavePath() const { return pty_.slavePath; }

    const Options& options_;
    talvix::Engine engine_;
    Pty pty_;
    Log& log_;
    std::vector<Action> actions_;
    std::deque<Queued> queue_;
    std::optional<std::int64_t> headDue_;
};

} // namespace

int main(int argc, char** argv)
{
    const std::int64_t start = monotonicMicros();
    const auto options = parseOptions(argc, argv);
    if (!options) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }

    talvix::Scenario scenario;
    if (!options->scenario.empty()) {
        std::ifstream in(options->scenario, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "talvix-sim: cannot read scenario %s\n", options->scenario.c_str());
            return kExitUsage;
        }
        std::stringstream text;
        text << in.rdbuf();
        auto parsed = talvix::parseScenario(text.str());
        if (!parsed.ok) {
            std::fprintf(stderr, "talvix-sim: %s:%d: %s\n", options->scenario.c_str(), parsed.line,
                         parsed.message.c_str());
            return kExitUsage;
        }
        scenario = std::move(parsed.scenario);
    }

    if (!options->ready.empty())
        unlink(options->ready.c_str());
    Log log(start);
    if (!options->log.empty() && !log.open(options->log)) {
        std::fprintf(stderr, "talvix-sim: cannot write log %s: %s\n", options->log.c_str(),
                     std::strerror(errno));
        return kExitSetup;
    }

    if (pipe(signalPipe) != 0 || !setFlags(signalPipe[0], O_NONBLOCK) ||
        !setFlags(signalPipe[1], O_NONBLOCK)) {
        std::perror("talvix-sim: pipe");
        return kExitSetup;
    }
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::string error;
    auto pty = openPty(error);
    if (!pty) {
        std::fprintf(stderr, "talvix-sim: %s\n", error.c_str());
        return kExitSetup;
    }
    const std::string slavePath = pty->slavePath;

    std::printf("%s\n", slavePath.c_str());
    std::fflush(stdout);
    if (!options->link.empty() && !replaceSymlink(slavePath, options->link)) {
        std::fprintf(stderr, "talvix-sim: cannot link %s: %s\n", options->link.c_str(), std::strerror(errno));
        pty->close();
        return kExitSetup;
    }
    log.event("line " + slavePath +
              (scenario.frames.empty() ? " built-in clock"
                                       : " scenario " + options->scenario + ", " +
                                             std::to_string(scenario.frames.size()) + " frames"));
    if (!options->ready.empty() && !writeFileAtomically(options->ready, slavePath + "\n")) {
        std::fprintf(stderr, "talvix-sim: cannot write %s: %s\n", options->ready.c_str(),
                     std::strerror(errno));
        pty->close();
        return kExitSetup;
    }

    Simulator sim(*options, std::move(scenario), std::move(*pty), log);
    return sim.run(start);
}

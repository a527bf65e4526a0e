#include "runner.hpp"

#include "pty.hpp"
#include "tr.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

constexpr int kStopPollMs = 50;
constexpr std::int64_t kLineDownBackoffMicros = 100000;
// Woken this late, a write is noted as late: well past a wake-up's usual
// lateness, well short of what a pause in a scenario can stand.
constexpr std::int64_t kLateNoteMicros = 10000;

class Server {
public:
    Server(Line line, ClockEngine& engine, wire::Writer& log, const Limits& limits, const char* program,
           const Observer& observe)
        : line_(line), engine_(engine), log_(log), limits_(limits), program_(program), observe_(observe)
    {}

    Ending run()
    {
        const int fl = fcntl(line_.master, F_GETFL);
        if (fl < 0 || fcntl(line_.master, F_SETFL, fl | O_NONBLOCK) != 0)
            return end(Ending::Error, std::string("line: ") + std::strerror(errno));
        actions_.clear();
        engine_.start(actions_);
        perform();
        std::int64_t backoffUntil = 0;
        for (;;) {
            std::int64_t now = wire::monotonicMicros();
            bool wantWrite = false;
            if (sendDue(now, wantWrite))
                return end(Ending::Hangup, hangupWhy_);

            std::int64_t wake = limits_.deadlineMicros;
            auto wakeBy = [&](std::int64_t t) {
                if (wake == 0 || t < wake)
                    wake = t;
            };
            if (headDue_ && !wantWrite)
                wakeBy(*headDue_);
            if (quietDue_)
                wakeBy(*quietDue_);
            const bool watchLine = now >= backoffUntil;
            if (!watchLine)
                wakeBy(backoffUntil);
            if (limits_.stop)
                wakeBy(now + kStopPollMs * 1000);
            const int timeoutMs =
                wake == 0 ? -1 : static_cast<int>(std::max<std::int64_t>(0, (wake - now + 999) / 1000));

            pollfd fds[2] = {
                {limits_.wakeFd, POLLIN, 0},
                {watchLine ? line_.master : -1, static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0}};
            const int r = poll(fds, 2, timeoutMs);
            if (r < 0 && errno != EINTR)
                return end(Ending::Error, std::string("exit poll failed: ") + std::strerror(errno));
            if ((r > 0 && (fds[0].revents & POLLIN)) || (limits_.stop && limits_.stop->load())) {
                takeInWhatIsWaiting();
                return end(Ending::Stopped, "exit stop signal");
            }
            now = wire::monotonicMicros();
            if (limits_.deadlineMicros != 0 && now >= limits_.deadlineMicros)
                return end(Ending::TimeLimit, "exit time limit");
            if (quietDue_ && now >= *quietDue_) {
                quietDue_.reset();
                actions_.clear();
                engine_.quiet(actions_);
                perform();
            }
            if (r <= 0)
                continue;

            const short rev = fds[1].revents;
            bool lineDown = (rev & (POLLHUP | POLLERR | POLLNVAL)) != 0 && !(rev & POLLIN);
            if (rev & POLLIN)
                lineDown = !readHost() || lineDown;
            // A pty without any slave open reports hang-up at once; wait instead of spinning.
            if (lineDown)
                backoffUntil = wire::monotonicMicros() + kLineDownBackoffMicros;
        }
    }

private:
    struct Queued {
        bool hangup = false;
        wire::Bytes bytes;
        unsigned delayMs = 0;
        std::string why;
    };

    // What the host sent before the simulator was stopped is in its log: a
    // test that stops the clock as soon as the program has ended reads every
    // byte the program put on the line.
    void takeInWhatIsWaiting()
    {
        for (;;) {
            pollfd p{line_.master, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN) || !readHost())
                return;
        }
    }

    Ending end(Ending how, const std::string& note)
    {
        log_.note(note);
        return how;
    }

    // Sends every write whose time has come; true when a hang-up is due.
    bool sendDue(std::int64_t now, bool& wantWrite)
    {
        while (!queue_.empty()) {
            Queued& q = queue_.front();
            // A write queued behind another is timed from when that one was
            // due, not from when it went: a dribbling clock keeps its pace
            // however late this process is woken.
            if (!headDue_)
                headDue_ = chainFrom_.value_or(now) + static_cast<std::int64_t>(q.delayMs) * 1000;
            if (now < *headDue_)
                return false;
            if (q.hangup) {
                noteIfLate(now - *headDue_);
                hangupWhy_ = q.why;
                letHostReadAll();
                return true;
            }
            const ssize_t n = write(line_.master, q.bytes.data(), q.bytes.size());
            if (n > 0) {
                noteIfLate(now - *headDue_);
                const wire::Bytes sent(q.bytes.begin(), q.bytes.begin() + n);
                log_.clock(sent);
                if (observe_)
                    observe_(false, sent);
                if (static_cast<std::size_t>(n) == q.bytes.size()) {
                    queue_.pop_front();
                    chainFrom_ = queue_.empty() ? std::nullopt : headDue_;
                    headDue_.reset();
                } else {
                    q.bytes.erase(q.bytes.begin(), q.bytes.begin() + n); // the rest goes on at once
                }
                now = wire::monotonicMicros();
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                // The bytes are lost, as on a dead line; retrying would spin.
                log_.note("lost " + wire::hex(q.bytes) + ": " + std::strerror(errno));
                queue_.pop_front();
                headDue_.reset();
                chainFrom_.reset();
                continue;
            }
            wantWrite = true; // the host is not reading; wait for room
            return false;
        }
        return false;
    }

    // A clock keeps its timing; this process, on a busy machine, may be woken
    // late. A write that went late changed the pauses the host saw, so the
    // log says so: a run whose outcome hangs on those pauses says nothing of
    // the host then.
    void noteIfLate(std::int64_t lateMicros)
    {
        if (lateMicros >= kLateNoteMicros)
            log_.note(wire::lateWriteText(lateMicros / 1000));
    }

    // Closing the master discards what the host has not read yet; give it up
    // to a second to take the bytes sent before the line drops.
    void letHostReadAll()
    {
        constexpr int kStepMs = 10;
        constexpr int kLimitMs = 1000;
        if (line_.slave >= 0) {
            for (int waited = 0; waited < kLimitMs; waited += kStepMs) {
                poll(nullptr, 0, kStepMs);
                int pending = 0;
                if (ioctl(line_.slave, FIONREAD, &pending) != 0 || pending == 0)
                    break;
            }
        }
        poll(nullptr, 0, kStepMs);
    }

    // Reads what the host sent; false when the line reports an error or its end.
    bool readHost()
    {
        std::uint8_t buf[4096];
        const ssize_t n = read(line_.master, buf, sizeof buf);
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        if (n == 0)
            return false;
        if (observe_)
            observe_(true, wire::Bytes(buf, buf + n));
        for (ssize_t i = 0; i < n; ++i) {
            log_.host({buf[i]});
            actions_.clear();
            engine_.feed(buf[i], actions_);
            perform();
        }
        const unsigned quietMs = engine_.quietLimitMs();
        quietDue_.reset();
        if (quietMs > 0)
            quietDue_ = wire::monotonicMicros() + static_cast<std::int64_t>(quietMs) * 1000;
        return true;
    }

    void perform()
    {
        for (Action& a : actions_) {
            switch (a.kind) {
            case Action::Kind::Note: log_.note(a.text); break;
            case Action::Kind::Alert:
                log_.note(a.text);
                std::fprintf(stderr, "%s: %s\n", program_, a.text.c_str());
                break;
            case Action::Kind::Send: queue_.push_back({false, std::move(a.bytes), a.delayMs, {}}); break;
            case Action::Kind::Hangup: queue_.push_back({true, {}, a.delayMs, a.text}); break;
            case Action::Kind::DropPending: dropPending(); break;
            case Action::Kind::DiscardInput: discardUnread(); break;
            }
        }
    }

    void dropPending()
    {
        if (!queue_.empty()) {
            log_.note("dropped " + std::to_string(queue_.size()) + " unsent items of the last frame");
            queue_.clear();
            headDue_.reset();
            chainFrom_.reset();
        }
        discardUnread();
    }

    // A freshly opened port holds nothing from before; drop what the host left unread.
    void discardUnread()
    {
        int pending = 0;
        if (line_.slave >= 0 && ioctl(line_.slave, FIONREAD, &pending) == 0 && pending > 0) {
            tcflush(line_.slave, TCIFLUSH);
            log_.note("discarded " + std::to_string(pending) + " unread bytes");
        }
    }

    Line line_;
    ClockEngine& engine_;
    wire::Writer& log_;
    const Limits& limits_;
    const char* program_;
    const Observer& observe_;
    std::vector<Action> actions_;
    std::deque<Queued> queue_;
    std::optional<std::int64_t> headDue_;
    std::optional<std::int64_t> chainFrom_; // when the write sent just before the head was due
    std::optional<std::int64_t> quietDue_;  // when the host's silence is the engine's to hear
    std::string hangupWhy_;
};

// Signals reach the poll loop through a pipe, so a signal between two polls is never missed.
int signalPipe[2] = {-1, -1};

extern "C" void onStopSignal(int)
{
    const int saved = errno;
    const char c = 's';
    [[maybe_unused]] auto n = write(signalPipe[1], &c, 1);
    errno = saved;
}

bool setUpSignals()
{
    if (pipe2(signalPipe, O_NONBLOCK | O_CLOEXEC) != 0)
        return false;
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

} // namespace

Ending serve(Line line, ClockEngine& engine, wire::Writer& log, const Limits& limits, const char* program,
             const Observer& observe)
{
    return Server(line, engine, log, limits, program, observe).run();
}

const char* const kOptionsUsage =
    i18n::marked("  --link PATH       a symbolic link PATH to the device (removed at exit)\n"
                 "  --log FILE        the wire log, every byte and event one a line, started\n"
                 "                    afresh (without it nothing is logged)\n"
                 "  --ready FILE      written with the device path once everything is set up\n"
                 "  --max-seconds N   give up after N seconds (default 300, 0: no limit)\n"
                 "  --replay FILE     play the clock's side of a wire log instead of a scenario\n"
                 "  --run N|all       with --replay: play run N of a log that several runs\n"
                 "                    appended to (default 1), or each in turn\n"
                 "  --help, --version this text, or the version, on standard output\n"
                 "Exit status: 0 after SIGTERM or SIGINT, the time limit or a hang-up; 1 when\n"
                 "the set-up failed; 2 for a command line, scenario or recording that cannot\n"
                 "be used.\n");

void say(const char* program, const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
}

int usageFor(const std::string& word, const char* program, const char* usage)
{
    if (word == "--version") {
        std::printf("%s %s\n", program, CLOCKS_VERSION);
        return 0;
    }
    const bool help = word == "--help" || word == "-h";
    std::FILE* out = help ? stdout : stderr;
    const std::string text = i18n::tr(usage) + i18n::tr(kOptionsUsage);
    std::fputs(text.c_str(), out);
    return help ? 0 : kExitUsage;
}

bool takeValue(int argc, char** argv, int& i, const std::string& name, std::string& value)
{
    const std::string arg = argv[i];
    if (arg.rfind(name + "=", 0) == 0) {
        value = arg.substr(name.size() + 1);
        return true;
    }
    if (arg == name && i + 1 < argc) {
        value = argv[++i];
        return true;
    }
    return false;
}

OptionResult takeOption(int argc, char** argv, int& i, Options& options)
{
    const int at = i;
    std::string value;
    for (auto [name, field] :
         {std::pair{"--link", &options.link}, std::pair{"--log", &options.log},
          std::pair{"--ready", &options.ready}, std::pair{"--replay", &options.replay}}) {
        if (takeValue(argc, argv, i, name, *field))
            return OptionResult::Taken;
    }
    if (takeValue(argc, argv, i, "--run", value)) {
        // A run's number from 1, or all of them.
        const bool number = !value.empty() && value.size() < 10 && value[0] != '0' &&
                            value.find_first_not_of("0123456789") == std::string::npos;
        if (!number && value != "all")
            return OptionResult::Bad;
        options.run = value;
        return OptionResult::Taken;
    }
    if (takeValue(argc, argv, i, "--max-seconds", value)) {
        char* end = nullptr;
        errno = 0;
        const unsigned long n = std::strtoul(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || errno != 0 || n > 1000000 || value[0] == '-')
            return OptionResult::Bad;
        options.maxSeconds = static_cast<unsigned>(n);
        return OptionResult::Taken;
    }
    i = at;
    const std::string arg = argv[i];
    for (const char* name : {"--link", "--log", "--ready", "--replay", "--run", "--max-seconds"})
        if (arg == name)
            return OptionResult::Bad; // without its value
    return OptionResult::NotOurs;
}

int runOnPty(const char* program, const Options& options, ClockEngine& engine, const std::string& lineNote)
{
    const std::int64_t start = wire::monotonicMicros();
    if (!options.ready.empty())
        unlink(options.ready.c_str());
    wire::Writer log(start);
    if (!options.log.empty() && !log.open(options.log, false)) {
        say(program, i18n::tr("cannot write log %s: %s", options.log, std::strerror(errno)));
        return kExitSetUpFailed;
    }
    if (!setUpSignals()) {
        std::fprintf(stderr, "%s: pipe: %s\n", program, std::strerror(errno));
        return kExitSetUpFailed;
    }
    Pty pty;
    std::string error;
    if (!openPty(pty, true, error)) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        return kExitSetUpFailed;
    }
    if (!options.link.empty() && !replaceSymlink(pty.device, options.link)) {
        say(program, i18n::tr("cannot link %s: %s", options.link, std::strerror(errno)));
        return kExitSetUpFailed;
    }
    log.note("line " + pty.device + (lineNote.empty() ? "" : " " + lineNote));
    std::printf("%s\n", pty.device.c_str());
    std::fflush(stdout);
    if (!options.ready.empty() && !writeFileAtomically(options.ready, pty.device + "\n")) {
        say(program, i18n::tr("cannot write %s: %s", options.ready, std::strerror(errno)));
        if (!options.link.empty())
            removeSymlinkTo(pty.device, options.link);
        return kExitSetUpFailed;
    }

    Limits limits;
    limits.wakeFd = signalPipe[0];
    if (options.maxSeconds > 0)
        limits.deadlineMicros = start + static_cast<std::int64_t>(options.maxSeconds) * 1000000;
    const Ending ending = serve({pty.master, pty.slave}, engine, log, limits, program);
    const std::string device = pty.device;
    pty.close();
    if (!options.link.empty())
        removeSymlinkTo(device, options.link);
    // Otherwise the next program on the link finds only a missing device.
    if (ending == Ending::TimeLimit)
        say(program,
            i18n::tr("ended after %s s (--max-seconds); %s is gone", std::to_string(options.maxSeconds),
                     options.link.empty() ? device : options.link));
    return ending == Ending::Error ? kExitSetUpFailed : 0;
}

} // namespace sim

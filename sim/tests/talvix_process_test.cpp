// talvix-sim as a process: the pty, the ready file, the link, the log and the ways it ends.
#include "process.hpp"
#include "simulator.hpp"
#include "temp_files.hpp"
#include "wait.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Guards against a hung test only; nothing asserts on how long things take.
constexpr auto kGuard = std::chrono::seconds(20);

// The directory's path is copied into a const member, so tests can write dir.path / "name".
struct TempDir : testkit::TempDir {
    TempDir() : testkit::TempDir("talvix-sim-test") {}
    const fs::path path = testkit::TempDir::path();
};

using testkit::readFile;

// talvix-sim as a process with the given options, its standard error kept.
class Sim {
public:
    // Starts talvix-sim with `args` after the fixed options, and sends its standard error to
    // `errPath` so tests can read it back.
    Sim(const std::vector<std::string>& args, const fs::path& errPath)
        : process_(withProgram(args), {}, nullptr, {}, errPath.string())
    {}

    // Exit code, or -1 when it did not end normally.
    int wait()
    {
        // -1 covers both a run that outlived kGuard and one ended by a signal.
        const testkit::Exit exit = process_.wait(kGuard);
        return exit.timedOut || exit.signal != 0 ? -1 : exit.code;
    }
    void signal(int sig) { process_.signal(sig); }

private:
    static std::vector<std::string> withProgram(const std::vector<std::string>& args)
    {
        std::vector<std::string> all{testkit::binary("talvix-sim"), "--max-seconds", "60"};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }

    testkit::Process process_;
};

// Polls every 10 ms until the ready file exists, then returns its text without one trailing
// newline. The tests use that text as the pty device path.
std::string waitForReady(const fs::path& ready)
{
    testkit::waitFor(
        kGuard, [&] { return fs::exists(ready); }, std::chrono::milliseconds(10));
    std::string text = readFile(ready);
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

class Host {
public:
    // O_NOCTTY keeps the pty from becoming the test's controlling terminal. cfmakeraw turns off
    // the line discipline, so bytes such as 0x03 or 0x0D pass through unchanged. If open fails,
    // fd_ stays negative and ok() reports it.
    explicit Host(const std::string& path)
    {
        fd_ = open(path.c_str(), O_RDWR | O_NOCTTY);
        termios t{};
        if (fd_ >= 0 && tcgetattr(fd_, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(fd_, TCSANOW, &t);
        }
    }
    ~Host()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    bool ok() const { return fd_ >= 0; }

    // Sends one byte per write with a 3 ms pause between them. The log checks below look for
    // single-byte entries such as "H 53" and count one "H " entry per byte sent.
    void send(const Bytes& bytes)
    {
        for (auto b : bytes) {
            ASSERT_EQ(write(fd_, &b, 1), 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    }
    void sendText(const std::string& s) { send(Bytes(s.begin(), s.end())); }

    // Up to `count` bytes; fewer when the line ends.
    Bytes receive(std::size_t count)
    {
        Bytes out;
        const auto until = std::chrono::steady_clock::now() + kGuard;
        while (out.size() < count && std::chrono::steady_clock::now() < until) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            std::uint8_t buf[256];
            const ssize_t n = read(fd_, buf, std::min(sizeof buf, count - out.size()));
            if (n <= 0)
                break; // EOF or EIO: the sim hung up
            out.insert(out.end(), buf, buf + n);
        }
        return out;
    }

private:
    int fd_ = -1;
};

// Uses the same 8-bit sum as the engine tests; command('l') ends in 0x38.
Bytes command(char code, const Bytes& data = {})
{
    Bytes out;
    for (char c : {'A', 'D', 'G', code})
        out.push_back(static_cast<std::uint8_t>(c));
    for (std::uint8_t b : data)
        out.push_back(b);
    out.push_back(static_cast<std::uint8_t>(std::accumulate(out.begin(), out.end(), 0u)));
    return out;
}

// Log entries without their times ("H 41", "# hangup"); checks the times never go back.
std::vector<std::string> logEntries(const fs::path& log)
{
    std::vector<std::string> out;
    std::istringstream in(readFile(log));
    std::string line;
    long long last = -1;
    while (std::getline(in, line)) {
        const auto space = line.find(' ');
        const long long t = std::stoll(line.substr(0, space));
        EXPECT_GE(t, last) << line;
        last = t;
        out.push_back(line.substr(space + 1));
    }
    return out;
}

// Returns entries.size() when the entry is absent. If an earlier lookup fails, passing its result
// as `from` makes every later lookup fail too, so a single EXPECT_LT on the last index checks the
// whole order.
std::size_t indexOf(const std::vector<std::string>& entries, const std::string& entry, std::size_t from = 0)
{
    for (std::size_t i = from; i < entries.size(); ++i)
        if (entries[i] == entry)
            return i;
    return entries.size();
}

// The first host opens the symlink; the second reopens the pty by its real path after the first
// has closed it.
TEST(SimProcess, AnswersOverThePtyAcrossReopensAndStopsOnSigterm)
{
    TempDir dir;
    const fs::path log = dir.path / "log", ready = dir.path / "ready", link = dir.path / "ttyT0";
    Sim sim({"--log", log, "--ready", ready, "--link", link}, dir.path / "err");
    const std::string slave = waitForReady(ready);
    ASSERT_FALSE(slave.empty());
    EXPECT_EQ(fs::read_symlink(link).string(), slave);

    Bytes record;
    {
        Host host(link);
        ASSERT_TRUE(host.ok());
        host.sendText("ADGS");
        EXPECT_EQ(host.receive(1), Bytes{'O'});
        host.send(command('l'));
        record = host.receive(104);
    }
    ASSERT_EQ(record.size(), 104u);
    // The checksum is the low byte of the sum of all reply bytes before it, the answer byte
    // included.
    EXPECT_EQ(record.back(),
              static_cast<std::uint8_t>(std::accumulate(record.begin(), record.end() - 1, 0u)));
    {
        // The device was closed in between; the clock is still there.
        Host host(slave);
        host.sendText("ADGS");
        EXPECT_EQ(host.receive(1), Bytes{'O'});
        host.send(command('L', Bytes(102, 'a')));
        EXPECT_EQ(host.receive(2), (Bytes{'O', 0x4F}));
    }

    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait(), 0);
    EXPECT_FALSE(fs::is_symlink(link));

    const auto entries = logEntries(log);
    ASSERT_GE(entries.size(), 8u);
    // The chain is 'S' of the status query, the 'O' reply, the 0x38 checksum of command('l'), the
    // checksum note and then the answer. So the answer is logged only after the host's checksum
    // has been verified.
    const std::size_t query = indexOf(entries, "H 53");
    const std::size_t status = indexOf(entries, "C 4F", query);
    const std::size_t checksum = indexOf(entries, "H 38", status);
    const std::size_t ok = indexOf(entries, "# host checksum ok", checksum);
    const std::size_t answer = indexOf(entries, "C 4F", ok);
    EXPECT_LT(status, entries.size());
    EXPECT_LT(answer, entries.size()) << "the answer follows the verified host checksum";
    EXPECT_LT(indexOf(entries, "# upload SF 102 bytes", indexOf(entries, "# frame 2 code 4C")),
              entries.size());
    EXPECT_EQ(entries.back(), "# exit stop signal");
}

// An upload cut off mid-frame (the host killed) leaves the clock inside that
// frame; once the host has been silent for the frame time-out the clock
// waits for a status query again, says so in its log, and the next run's
// command is answered.
TEST(SimProcess, AFrameCutOffIsGivenUpAndTheNextCommandAnswered)
{
    TempDir dir;
    const fs::path log = dir.path / "log", ready = dir.path / "ready";
    // The 300 ms time-out keeps the wait short. The host then closes with 'L' cut after two data
    // bytes, leaving 100 to come.
    Sim sim({"--log", log, "--ready", ready, "--frame-timeout", "300"}, dir.path / "err");
    const std::string slave = waitForReady(ready);
    ASSERT_FALSE(slave.empty());
    {
        Host host(slave);
        ASSERT_TRUE(host.ok());
        host.sendText("ADGS");
        EXPECT_EQ(host.receive(1), Bytes{'O'});
        host.send(Bytes{'A', 'D', 'G', 'L', 'a', 'a'}); // 100 bytes of SF never come
    }
    const std::string givenUp = "# frame 1 given up: the host was silent for 300 ms with 100 bytes to come; "
                                "waiting for a status query";
    EXPECT_TRUE(testkit::waitFor(std::chrono::duration_cast<std::chrono::milliseconds>(kGuard), [&] {
        // Log lines carry a time before the entry, so the text is searched without its leading "#
        // ".
        return readFile(log).find(givenUp.substr(2)) != std::string::npos;
    })) << "the simulator never gave the frame up";
    {
        Host host(slave);
        host.sendText("ADGS");
        EXPECT_EQ(host.receive(1), Bytes{'O'});
        host.send(command('l'));
        EXPECT_EQ(host.receive(104).size(), 104u);
    }
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait(), 0);
    const auto entries = logEntries(log);
    const std::size_t cut = indexOf(entries, givenUp);
    ASSERT_LT(cut, entries.size());
    EXPECT_LT(indexOf(entries, "# frame 2 code 6C", cut), entries.size());
}

// After three data bytes the sim drops the line. receive then ends early on EOF or EIO, and the
// sim exits 0 on its own, with no signal sent.
TEST(SimProcess, HangupSendsItsBytesThenDropsTheLine)
{
    TempDir dir;
    const fs::path scenario = dir.path / "s.scn", log = dir.path / "log", ready = dir.path / "ready";
    std::ofstream(scenario) << "frame\ndata 01 02 03 04 05\nhangup-after 3\n";
    Sim sim({"--scenario", scenario, "--log", log, "--ready", ready}, dir.path / "err");
    const std::string slave = waitForReady(ready);
    Host host(slave);
    ASSERT_TRUE(host.ok());
    host.sendText("ADGS");
    EXPECT_EQ(host.receive(1), Bytes{'O'});
    host.send(command('v'));
    EXPECT_EQ(host.receive(100), (Bytes{'O', 0x01, 0x02, 0x03}));
    EXPECT_EQ(sim.wait(), 0);
    EXPECT_EQ(logEntries(log).back(), "# hangup");
}

// A clock keeps its timing; a simulator woken late says so in its log, so
// that a run whose outcome hangs on a pause is not taken for the host's fault.
// The late bytes still all go.
TEST(SimProcess, AWriteWokenPastItsTimeIsNotedAsLate)
{
    // The answer is due 300 ms after the command. Once all 4+5 host bytes have been logged, the
    // sim is stopped for 800 ms, so its answer goes out several hundred ms late. The reply
    // checksum is 0x4F+0x01+0x02 = 0x52.
    TempDir dir;
    const fs::path scenario = dir.path / "s.scn", log = dir.path / "log", ready = dir.path / "ready";
    std::ofstream(scenario) << "frame\nanswer-delay-ms 300\ndata 01 02\n";
    Sim sim({"--scenario", scenario, "--log", log, "--ready", ready}, dir.path / "err");
    Host host(waitForReady(ready));
    ASSERT_TRUE(host.ok());
    host.sendText("ADGS");
    EXPECT_EQ(host.receive(1), Bytes{'O'});
    const Bytes v = command('v');
    host.send(v);
    const auto heard = [&] {
        const auto entries = logEntries(log);
        return static_cast<std::size_t>(
                   std::count_if(entries.begin(), entries.end(),
                                 [](const std::string& e) { return e.starts_with("H "); })) >= 4 + v.size();
    };
    ASSERT_TRUE(testkit::waitFor(kGuard, heard)) << "the simulator never heard the command";
    // The fault itself: stopped from before the answer's time to 500 ms past it.
    sim.signal(SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    sim.signal(SIGCONT);
    EXPECT_EQ(host.receive(4), (Bytes{'O', 0x01, 0x02, 0x52}));
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait(), 0);
    EXPECT_GE(testkit::latestWriteMs(testkit::notesOf(log.string())), 400) << readFile(log);
}

// A scenario error exits with status 2, names the file and line, and leaves no ready file.
TEST(SimProcess, BadScenarioExitsWithItsLine)
{
    TempDir dir;
    const fs::path scenario = dir.path / "s.scn", ready = dir.path / "ready", err = dir.path / "err";
    std::ofstream(scenario) << "frame\nstatus maybe\n";
    Sim sim({"--scenario", scenario, "--ready", ready}, err);
    EXPECT_EQ(sim.wait(), 2);
    EXPECT_NE(readFile(err).find("s.scn:2: expected a letter, 0xNN or silent, got 'maybe'"),
              std::string::npos)
        << readFile(err);
    EXPECT_FALSE(fs::exists(ready));
}

TEST(SimProcess, AFrameTimeOutThatIsNoNumberOfMillisecondsIsRefused)
{
    // A unit suffix, a negative value, an empty value and an out-of-range value are each refused
    // with exit 2 and one exact stderr line, before any ready file is written.
    for (const std::string value : {"2s", "-1", "", "99999999999"}) {
        TempDir dir;
        const fs::path ready = dir.path / "ready", err = dir.path / "err";
        Sim sim({"--frame-timeout=" + value, "--ready", ready}, err);
        EXPECT_EQ(sim.wait(), 2) << value;
        EXPECT_EQ(readFile(err), "talvix-sim: --frame-timeout takes milliseconds, not \"" + value + "\"\n");
        EXPECT_FALSE(fs::exists(ready)) << value;
    }
}

} // namespace

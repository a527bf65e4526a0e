// talvix-sim as a process: the pty, the ready file, the link, the log and the ways it ends.
#include <gtest/gtest.h>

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
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// posix_spawn below receives this so the simulator inherits the test's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Guards against a hung test only; nothing asserts on how long things take.
constexpr auto kGuard = std::chrono::seconds(20);

struct TempDir {
    fs::path path;
    TempDir()
    {
        // mkdtemp replaces the XXXXXX in place, so the buffer must be writable.
        std::string templ = (fs::temp_directory_path() / "talvix-sim-test-XXXXXX").string();
        path = mkdtemp(templ.data());
    }
    ~TempDir()
    {
        std::error_code ec;
        // Errors are ignored so that clean-up never fails a test.
        fs::remove_all(path, ec);
    }
};

// A file that cannot be opened reads as an empty string.
std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Sim {
public:
    Sim(const std::vector<std::string>& args, const fs::path& errPath)
    {
        // --max-seconds 60 comes before the test's own arguments.
        std::vector<std::string> all{TALVIX_SIM_PATH, "--max-seconds", "60"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // stdout is discarded, while stderr goes to errPath so that tests can read the simulator's
        // messages.
        posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        // If the spawn fails, pid_ stays -1, so wait returns -1 and the destructor signals
        // nothing.
        if (posix_spawn(&pid_, all[0].c_str(), &fa, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~Sim()
    {
        // A process the test did not wait for is killed and reaped here.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Exit code, or -1 when it did not end normally.
    int wait()
    {
        int status = 0;
        if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_)
            return -1;
        // Clearing pid_ after a reap stops the destructor from signalling a pid that may have been
        // reused.
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void signal(int sig) { kill(pid_, sig); }

private:
    pid_t pid_ = -1;
};

// Polls every 10 ms until the file exists or kGuard runs out, and returns its text without a
// trailing newline, or "" if it never appears. The tests use that text as the slave device path.
std::string waitForReady(const fs::path& ready)
{
    const auto until = std::chrono::steady_clock::now() + kGuard;
    while (!fs::exists(ready) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string text = readFile(ready);
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

class Host {
public:
    explicit Host(const std::string& path)
    {
        // O_NOCTTY stops the pty from becoming the test's controlling terminal, and raw mode
        // passes every byte through unchanged.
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

    void send(const Bytes& bytes)
    {
        for (auto b : bytes) {
            // The 3 ms pause sends the bytes one by one; a failed write returns from send only,
            // not from the test.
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
        // The 100 ms poll lets the loop check the deadline again, and each read asks only for the
        // bytes still missing.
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

// Builds a command with its checksum by the engine's rule: command('l') is 41 44 47 6C 38.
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
        // Each line is "TIME TEXT"; stoll reads the time before the first space.
        const auto space = line.find(' ');
        const long long t = std::stoll(line.substr(0, space));
        EXPECT_GE(t, last) << line;
        last = t;
        out.push_back(line.substr(space + 1));
    }
    return out;
}

// Returns entries.size() when the entry is missing, so EXPECT_LT against the size means it was
// found. Passing the last index as from checks the order of entries.
std::size_t indexOf(const std::vector<std::string>& entries, const std::string& entry, std::size_t from = 0)
{
    for (std::size_t i = from; i < entries.size(); ++i)
        if (entries[i] == entry)
            return i;
    return entries.size();
}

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
        // 104 bytes is the answer 'O', 102 data bytes and the checksum, which must equal the sum
        // of all bytes before it.
        record = host.receive(104);
    }
    ASSERT_EQ(record.size(), 104u);
    EXPECT_EQ(record.back(),
              static_cast<std::uint8_t>(std::accumulate(record.begin(), record.end() - 1, 0u)));
    {
        // The device was closed in between; the clock is still there.
        Host host(slave);
        host.sendText("ADGS");
        EXPECT_EQ(host.receive(1), Bytes{'O'});
        host.send(command('L', Bytes(102, 'a')));
        // 'L' is answered with 'O' and a checksum of 0x4F, the sum of 'O' alone, so the built-in
        // reply carries no data.
        EXPECT_EQ(host.receive(2), (Bytes{'O', 0x4F}));
    }

    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait(), 0);
    EXPECT_FALSE(fs::is_symlink(link));

    const auto entries = logEntries(log);
    ASSERT_GE(entries.size(), 8u);
    // The chain follows frame 1: the query 'S' (53), status 'O' (4F), the 'l' command's checksum
    // 38, the ok note, and only then the answer.
    const std::size_t query = indexOf(entries, "H 53");
    const std::size_t status = indexOf(entries, "C 4F", query);
    const std::size_t checksum = indexOf(entries, "H 38", status);
    const std::size_t ok = indexOf(entries, "# host checksum ok", checksum);
    const std::size_t answer = indexOf(entries, "C 4F", ok);
    EXPECT_LT(status, entries.size());
    EXPECT_LT(answer, entries.size()) << "the answer follows the verified host checksum";
    // 4C is 'L', the second frame's command.
    EXPECT_LT(indexOf(entries, "# upload SF 102 bytes", indexOf(entries, "# frame 2 code 4C")),
              entries.size());
    EXPECT_EQ(entries.back(), "# exit stop signal");
}

TEST(SimProcess, HangupSendsItsBytesThenDropsTheLine)
{
    TempDir dir;
    const fs::path scenario = dir.path / "s.scn", log = dir.path / "log", ready = dir.path / "ready";
    // hangup-after 3 lets only 01 02 03 out; 04, 05 and the checksum are never sent.
    std::ofstream(scenario) << "frame\ndata 01 02 03 04 05\nhangup-after 3\n";
    Sim sim({"--scenario", scenario, "--log", log, "--ready", ready}, dir.path / "err");
    const std::string slave = waitForReady(ready);
    Host host(slave);
    ASSERT_TRUE(host.ok());
    host.sendText("ADGS");
    EXPECT_EQ(host.receive(1), Bytes{'O'});
    host.send(command('v'));
    // Asking for 100 bytes works because receive stops at EOF or EIO once the line drops.
    EXPECT_EQ(host.receive(100), (Bytes{'O', 0x01, 0x02, 0x03}));
    // After a hangup the simulator ends by itself with code 0.
    EXPECT_EQ(sim.wait(), 0);
    EXPECT_EQ(logEntries(log).back(), "# hangup");
}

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
    // The ready file is never written because the scenario fails to parse before the pty is set
    // up.
    EXPECT_FALSE(fs::exists(ready));
}

} // namespace

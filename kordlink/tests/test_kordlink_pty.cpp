// The real kordlink against talvix-sim over pseudo-terminals: every recorded
// session in golden/ must give the same exit code, the same output file and
// the same bytes on the wire. UPDATE_GOLDEN=1 rewrites the expected files.
#include "linux_face.hpp"
#include "pty_harness.hpp"
#include "recorded_session.hpp"
#include "test_support.hpp"
#include "wait.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include <algorithm>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace kord::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Golden : public ::testing::TestWithParam<RecordedSession> {};

TEST_P(Golden, SameCodeFileAndWire)
{
    const RecordedSession& s = GetParam();
    LinuxFace face;
    if (!face.runs(s.c))
        GTEST_SKIP() << "a behaviour of Windows' file names";
    TempDir dir;
    const Outcome o = runSession(s, face, dir.path());
    if (std::getenv("UPDATE_GOLDEN") != nullptr) {
        rewriteRecording(s, o);
        return;
    }
    for (const std::string& difference : differences(s, o))
        ADD_FAILURE() << difference;
}

INSTANTIATE_TEST_SUITE_P(Sessions, Golden, ::testing::ValuesIn(sessionsIn(GOLDEN_DIR)), [](const auto& info) {
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

// --- the line and the console of the real program ---------------------------

// kordlink running one command on the port, with the console as its terminal.
std::unique_ptr<Process> startKordlink(const std::string& port, const std::string& command,
                                       const std::string& out, Console& console)
{
    return std::make_unique<Process>(std::vector<std::string>{binary("kordlink"), "1", command, out},
                                     std::vector<std::string>{"KORDLINK_COM1=" + port}, &console);
}

// Waits until the condition holds, looking every 5 ms; false when it did
// not within the limit.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s)
{
    return testkit::waitFor(limit, condition, 5ms);
}

// A port that cannot be opened is no clock to wait for: the run ends at once
// with "Error" and the reason, whatever the keyboard.
TEST(RealLine, MissingPortEndsTheRunAtOnce)
{
    TempDir dir;
    Console console;
    const std::string out = dir.file("out.txt");
    const std::string port = dir.file("no-such-port");
    auto kordlink = startKordlink(port, "GS", out, console);
    // No time limit is set: a wait for the clock would last until a key.
    const Exit exit = kordlink->wait(20s);
    ASSERT_FALSE(exit.timedOut) << "it waited on a port that is not there";
    EXPECT_EQ(exit.code, 6);
    EXPECT_EQ(readFile(out), "Error");
    EXPECT_NE(console.shown().find("kordlink: cannot open COM1 (" + port + "): No such file or directory"),
              std::string::npos)
        << console.shown();
}

TEST(RealLine, TimeLimitEndsTheWaitOfAProgramWithNoKeyboard)
{
    // Standard input at /dev/null: no Escape will ever come.
    TempDir dir;
    const std::string scenario = dir.file("silent.scn");
    writeFile(scenario, "frame\nstatus silent\n");
    Simulator sim(dir.path().string(), scenario);
    struct Case {
        const char* setting;
        int code;
        std::optional<std::string> file;
    };
    const Case cases[] = {{"0.5", 6, "Error"}, {"soon", 1, std::nullopt}, {"-2", 1, std::nullopt}};
    for (const auto& c : cases) {
        const std::string out = dir.file(std::string("out-") + c.setting);
        Process kordlink({binary("kordlink"), "1", "GS", out},
                         {"KORDLINK_COM1=" + sim.link(), std::string("KORDLINK_TIMEOUT=") + c.setting},
                         nullptr);
        const Exit exit = kordlink.wait(20s);
        ASSERT_FALSE(exit.timedOut) << c.setting;
        EXPECT_EQ(exit.code, c.code) << c.setting;
        EXPECT_EQ(fs::exists(out), c.file.has_value()) << c.setting;
        if (c.file) {
            EXPECT_EQ(readFile(out), *c.file) << c.setting;
        }
    }
    EXPECT_EQ(sim.hostBytes(), 4u) << "an invalid setting opens nothing";
}

TEST(Keyboard, EscapeAloneEndsAWaitWhateverTheConsole)
{
    // The clock answers the command 3 s late; the user types while kordlink
    // waits. Escape loses the answer (7); a key that sends an escape sequence
    // is not Escape, so the answer arrives (0).
    TempDir dir;
    const std::string scenario = dir.file("late.scn");
    writeFile(scenario, "frame\nanswer-delay-ms 3000\n");
    struct Case {
        Stdin::Kind stdinKind;
        std::string typed;
        int code;
    };
    const Case cases[] = {
        {Stdin::ControllingConsole, "\x1b", 7},
        {Stdin::Console, "\x1b", 7}, // a terminal that is not kordlink's controlling terminal
        {Stdin::Pipe, "\x1b", 7},
        {Stdin::ControllingConsole, "\x1b[A", 0}, // an arrow key
        {Stdin::Console, "\x1bOP", 0},            // F1
        {Stdin::ControllingConsole, "\x1bx", 0},  // Alt+x
    };
    for (const auto& c : cases) {
        TempDir run;
        Simulator sim(run.path().string(), scenario);
        Console console;
        int pipeFds[2];
        ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
        const unsigned before = console.lineMode();
        const std::string out = run.file("out.txt");
        Process kordlink({binary("kordlink"), "1", "GF", out}, {"KORDLINK_COM1=" + sim.link()}, &console,
                         Stdin{c.stdinKind, pipeFds[0]});
        ::close(pipeFds[0]);
        ASSERT_TRUE(waitFor([&] { return sim.hostBytes() >= 9; }));
        if (c.stdinKind == Stdin::Pipe) {
            [[maybe_unused]] auto n = ::write(pipeFds[1], c.typed.data(), c.typed.size());
        } else {
            console.type(c.typed);
        }
        const Exit exit = kordlink.wait(20s);
        ::close(pipeFds[1]);
        ASSERT_FALSE(exit.timedOut) << c.stdinKind << " " << c.typed.size();
        EXPECT_EQ(exit.code, c.code) << c.stdinKind << " " << c.typed.size();
        EXPECT_EQ(console.lineMode(), before) << c.stdinKind;
    }
}

TEST(Keyboard, TwoEscapesInOneWriteFromAPipeAreTwoPresses)
{
    // A stream that falls silent at a record start ends on the second Escape.
    TempDir dir;
    const std::string scenario = dir.file("stream.scn");
    writeFile(scenario, "frame\nrecords 86 2 FF\nsilent-after 173\n");
    Simulator sim(dir.path().string(), scenario);
    Console console;
    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
    const std::string out = dir.file("out.txt");
    Process kordlink({binary("kordlink"), "1", "GV", out}, {"KORDLINK_COM1=" + sim.link()}, &console,
                     Stdin{Stdin::Pipe, pipeFds[0]});
    ::close(pipeFds[0]);
    ASSERT_TRUE(waitFor([&] { return readFile(out).size() >= 2 * 88; }));
    [[maybe_unused]] auto n = ::write(pipeFds[1], "\x1b\x1b", 2);
    const Exit exit = kordlink.wait(20s);
    ::close(pipeFds[1]);
    ASSERT_FALSE(exit.timedOut);
    EXPECT_EQ(exit.code, 6);
    EXPECT_EQ(readFile(out).substr(2 * 88), "Error");
}

TEST(RealLine, PortHeldByAnotherProgramIsNotShared)
{
    TempDir dir;
    const std::string scenario = dir.file("slow.scn");
    writeFile(scenario, "frame\nstatus silent\n");
    Simulator sim(dir.path().string(), scenario);
    Console first, second;
    auto holder = startKordlink(sim.link(), "GS", dir.file("a.txt"), first);
    // Wait until the first program has the line and is waiting for the clock.
    waitFor([&] { return sim.hostBytes() >= 4; }, 10s);
    ASSERT_EQ(sim.hostBytes(), 4u);

    // The second ends by itself, at once: a held port is one that did not open.
    auto other = startKordlink(sim.link(), "GS", dir.file("b.txt"), second);
    const Exit otherExit = other->wait(20s);
    ASSERT_FALSE(otherExit.timedOut) << "it waited on a port another program holds";
    EXPECT_EQ(otherExit.code, 6);
    EXPECT_EQ(readFile(dir.file("b.txt")), "Error");
    EXPECT_NE(second.shown().find("kordlink: cannot open COM1 (" + sim.link() + "): held by another program"),
              std::string::npos)
        << second.shown();
    EXPECT_EQ(sim.hostBytes(), 4u) << "the second program's query must not reach the clock";
    first.press(27);
    EXPECT_EQ(holder->wait(10s).code, 6);
}

TEST(RealLine, ConsoleIsRestoredAfterTheClockRefuses)
{
    TempDir dir;
    const std::string scenario = dir.file("refuse.scn");
    writeFile(scenario, "frame\nanswer C\n");
    Simulator sim(dir.path().string(), scenario);
    Console console;
    const unsigned before = console.lineMode();
    ASSERT_EQ(before, static_cast<unsigned>(ICANON | ECHO)) << "a console that edits lines and echoes";
    auto kordlink = startKordlink(sim.link(), "GF", dir.file("out.txt"), console);
    EXPECT_EQ(kordlink->wait(20s).code, 10);
    EXPECT_EQ(console.lineMode(), before);
}

TEST(RealLine, SignalEndsTheRunKeepingWhatWasReceived)
{
    // SIGTERM from a program, SIGQUIT from Ctrl-\ at the terminal.
    const std::pair<int, unsigned char> cases[] = {{SIGTERM, 0}, {SIGQUIT, 0x1C}};
    for (const auto& [signal, key] : cases) {
        TempDir dir;
        const std::string scenario = dir.file("stream.scn");
        // Two flight records, then the clock falls silent in the middle of the stream.
        writeFile(scenario, "frame\nrecords 86 2 FF\nsilent-after 173\n");
        Simulator sim(dir.path().string(), scenario);
        Console console;
        const unsigned before = console.lineMode();
        const std::string out = dir.file("out.txt");
        auto kordlink = startKordlink(sim.link(), "GV", out, console);
        waitFor([&] { return readFile(out).size() >= 2 * 88; });
        if (key != 0)
            console.press(key);
        else
            kordlink->signal(signal);
        const Exit exit = kordlink->wait(10s);
        EXPECT_EQ(exit.code, 128 + signal) << signal;
        EXPECT_EQ(readFile(out).size(), 2 * 88u) << signal;
        EXPECT_EQ(console.lineMode(), before) << signal;
    }
}

// The state letter of a process in /proc: 'T' while it is stopped.
char stateOf(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto name = line.rfind(')');
    return name == std::string::npos || name + 2 >= line.size() ? '?' : line[name + 2];
}

// kordlink started as a shell with job control starts it, in front of its
// console, and waiting for a silent clock with the console in its own mode.
struct Job {
    TempDir dir;
    Simulator sim;
    Console console;
    const unsigned shells = console.lineMode();
    const std::string out = dir.file("out.txt");
    std::unique_ptr<Process> kordlink;

    explicit Job(const std::string& timeLimit)
        : sim(dir.path().string(), writeScenario(dir, "frame\nstatus silent\n"))
    {
        testkit::Launch launch;
        launch.argv = {binary("kordlink"), "1", "GS", out};
        launch.environment = {"KORDLINK_COM1=" + sim.link(), "KORDLINK_TIMEOUT=" + timeLimit};
        launch.console = &console;
        launch.asJob = true;
        kordlink = std::make_unique<Process>(launch);
    }
    static std::string writeScenario(const TempDir& dir, const std::string& text)
    {
        writeFile(dir.file("silent.scn"), text);
        return dir.file("silent.scn");
    }
    bool waiting()
    {
        return waitFor([&] { return sim.hostBytes() >= 4 && console.lineMode() == 0; });
    }
    bool stopped()
    {
        return waitFor([&] { return stateOf(kordlink->pid()) == 'T'; });
    }
};

// Ctrl-Z gives the shell its terminal as it was; fg gives kordlink its own
// mode again, so that Escape works. A stop it cannot catch (SIGSTOP), while
// the shell sets its own mode, is mended the same way.
TEST(Keyboard, StoppedThenContinuedTheTerminalIsTheShellsThenOursAgain)
{
    Job job("");
    ASSERT_TRUE(job.waiting());

    job.console.press(0x1A); // Ctrl-Z
    ASSERT_TRUE(job.stopped());
    EXPECT_EQ(job.console.lineMode(), job.shells);
    job.kordlink->continueJob(true); // fg
    EXPECT_TRUE(waitFor([&] { return job.console.lineMode() == 0; })) << "the terminal left as the shell's";
    EXPECT_TRUE(waitFor([&] { return stateOf(job.kordlink->pid()) != 'T'; }));

    job.kordlink->signal(SIGSTOP);
    ASSERT_TRUE(job.stopped());
    termios tio{};
    ASSERT_EQ(tcgetattr(job.console.slaveFd(), &tio), 0);
    tio.c_lflag |= ICANON | ECHO;
    ASSERT_EQ(tcsetattr(job.console.slaveFd(), TCSANOW, &tio), 0);
    job.kordlink->continueJob(true);
    EXPECT_TRUE(waitFor([&] { return job.console.lineMode() == 0; })) << "the terminal left as the shell's";

    job.console.press(27);
    const Exit exit = job.kordlink->wait(10s);
    ASSERT_FALSE(exit.timedOut) << "Escape did not reach it";
    EXPECT_EQ(exit.code, 6);
    EXPECT_EQ(readFile(job.out), "Error");
    EXPECT_EQ(job.console.lineMode(), job.shells);
}

// Ctrl-Z, then bg: the terminal is the shell's, and kordlink, behind it,
// leaves it alone to the end (setting it there would stop kordlink).
TEST(Keyboard, ContinuedInTheBackgroundItLeavesTheTerminalAlone)
{
    Job job("3");
    ASSERT_TRUE(job.waiting());
    job.console.press(0x1A);
    ASSERT_TRUE(job.stopped());
    job.kordlink->continueJob(false); // bg
    const Exit exit = job.kordlink->wait(10s);
    ASSERT_FALSE(exit.timedOut) << "it did not end by itself; state " << stateOf(job.kordlink->pid());
    EXPECT_EQ(exit.code, 6);
    EXPECT_EQ(readFile(job.out), "Error");
    EXPECT_EQ(job.console.lineMode(), job.shells);
}

TEST(LineFaults, HangUpInTheMiddleOfAStreamEndsWithOneEscapeKeepingTheRecords)
{
    TempDir dir;
    const std::string scenario = dir.file("hangup.scn");
    // The first record, a filler and 13 bytes of the second, then the line drops.
    writeFile(scenario, "frame\nrecords 86 3 FF\nhangup-after 100\n");
    Simulator sim(dir.path().string(), scenario);
    Console console;
    const std::string out = dir.file("out.txt");
    auto kordlink = startKordlink(sim.link(), "GV", out, console);
    ASSERT_TRUE(waitFor([&] { return sim.log().find("# hangup") != std::string::npos; }));
    ASSERT_TRUE(kordlink->wait(1s).timedOut) << "a dropped line is waited on until the user gives up";
    console.press(27); // the second record can no longer pass: one press ends the download
    const Exit exit = kordlink->wait(30s);
    ASSERT_FALSE(exit.timedOut);
    EXPECT_EQ(exit.code, 6);
    const std::string file = readFile(out);
    ASSERT_EQ(file.size(), 88u + 5u);
    EXPECT_EQ(file.substr(86), "\r\nError");
}

TEST(LineFaults, DevicePathThatVanishesBetweenFramesFailsTheNextStep)
{
    TempDir dir;
    const std::string scenario = dir.file("vanish.scn");
    // The flights frame is sent whole, then the clock's device goes away.
    writeFile(scenario, "frame\nrecords 86 1 FF\nhangup-after 174\n");
    Simulator sim(dir.path().string(), scenario);
    Console console;
    const std::string out = dir.file("out.txt");
    auto kordlink = startKordlink(sim.link(), "GE", out, console);
    ASSERT_TRUE(waitFor([&] { return !std::filesystem::exists(sim.link()); }));
    // The next step finds no port after the 2 s pause between the steps and
    // ends there by itself, keeping the flights.
    const Exit exit = kordlink->wait(20s);
    ASSERT_FALSE(exit.timedOut) << "it waited on a port that is gone";
    EXPECT_EQ(exit.code, 6);
    EXPECT_EQ(readFile(out).size(), 88u + 5u);
    EXPECT_EQ(readFile(out).substr(88), "Error");
    EXPECT_NE(
        console.shown().find("kordlink: cannot open COM1 (" + sim.link() + "): No such file or directory"),
        std::string::npos)
        << console.shown();
}

TEST(LineFaults, OutputOnAFullDeviceIsNeverSuccess)
{
    TempDir dir;
    Simulator sim(dir.path().string(), "");
    // RR ends by itself at the first ring it cannot store, and never says
    // that ring was received.
    for (const char* command : {"GS", "GF", "GR", "RR"}) {
        Console console;
        auto kordlink = startKordlink(sim.link(), command, "/dev/full", console);
        const Exit exit = kordlink->wait(20s);
        EXPECT_EQ(exit.code, 4) << command;
        EXPECT_EQ(console.shown().find("Ring received"), std::string::npos) << command;
        if (command[0] == 'R') {
            EXPECT_NE(
                console.shown().find("kordlink: the ring just read could not be stored; reading stopped"),
                std::string::npos)
                << console.shown();
        }
    }
}

// A standard input that never ends (a device, a runaway program) neither
// holds the start back nor fills the memory: the command runs.
TEST(Keyboard, EndlessStandardInputDoesNotHoldTheStart)
{
    TempDir dir;
    Simulator sim(dir.path().string(), "");
    Console console;
    const int zero = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(zero, 0);
    const std::string out = dir.file("out.txt");
    Process kordlink({binary("kordlink"), "1", "GS", out}, {"KORDLINK_COM1=" + sim.link()}, &console,
                     Stdin{Stdin::Pipe, zero});
    ::close(zero);
    const Exit exit = kordlink.wait(30s);
    ASSERT_FALSE(exit.timedOut) << "kordlink never reached the port";
    EXPECT_EQ(exit.code, 0);
    EXPECT_EQ(readFile(out), "OK");
}

// An output or trace path that is a FIFO: with no program reading it the
// open fails at once (4 for the output, nothing sent; the trace is said and
// the run goes on); with a reader it is written as a file is.
TEST(Files, FifoIsWrittenOnlyWhenAProgramReadsIt)
{
    TempDir dir;
    Simulator sim(dir.path().string(), "");
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    {
        Console console;
        auto kordlink = startKordlink(sim.link(), "GS", fifo, console);
        const Exit exit = kordlink->wait(20s);
        ASSERT_FALSE(exit.timedOut) << "the output's open blocked";
        EXPECT_EQ(exit.code, 4);
        EXPECT_NE(console.shown().find("it is a FIFO that no program reads"), std::string::npos)
            << console.shown();
        EXPECT_EQ(sim.hostBytes(), 0u);
    }
    {
        Console console;
        const std::string out = dir.file("out.txt");
        Process kordlink({binary("kordlink"), "1", "GS", out},
                         {"KORDLINK_COM1=" + sim.link(), "KORDLINK_TRACE=" + fifo}, &console);
        const Exit exit = kordlink.wait(20s);
        ASSERT_FALSE(exit.timedOut) << "the trace's open blocked";
        EXPECT_EQ(exit.code, 0);
        EXPECT_EQ(readFile(out), "OK");
        EXPECT_NE(console.shown().find("kordlink: cannot open the trace " + fifo +
                                       ": it is a FIFO that no program reads; the run goes on untraced"),
                  std::string::npos)
            << console.shown();
    }
    {
        std::string read;
        std::thread reader([&] {
            const int fd = ::open(fifo.c_str(), O_RDONLY);
            char chunk[64];
            for (ssize_t n; fd >= 0 && (n = ::read(fd, chunk, sizeof chunk)) > 0;)
                read.append(chunk, static_cast<std::size_t>(n));
            if (fd >= 0)
                ::close(fd);
        });
        // The reader is there once the open for reading is waiting on the FIFO.
        Console console;
        const int keepOpen = ::open(fifo.c_str(), O_WRONLY); // meets the reader's open
        ASSERT_GE(keepOpen, 0);
        auto kordlink = startKordlink(sim.link(), "GS", fifo, console);
        const Exit exit = kordlink->wait(20s);
        ::close(keepOpen);
        reader.join();
        EXPECT_EQ(exit.code, 0);
        EXPECT_EQ(read, "OK");
    }
}

// Past the file-size limit a write fails rather than ending the run without
// a word: a trace already at the limit is said once and the run goes on (the
// output file past it: the recorded session gv-file-size-limit).
TEST(Files, TraceAtTheFileSizeLimitIsSaidOnceAndTheRunGoesOn)
{
    TempDir dir;
    Simulator sim(dir.path().string(), "");
    const std::string trace = dir.file("trace.log");
    const std::string full(4096, '#');
    writeFile(trace, full);
    Console console;
    const std::string out = dir.file("out.txt");
    testkit::Launch launch;
    launch.argv = {binary("kordlink"), "1", "GS", out};
    launch.environment = {"KORDLINK_COM1=" + sim.link(), "KORDLINK_TRACE=" + trace};
    launch.console = &console;
    launch.fileSizeLimit = static_cast<long>(full.size());
    Process kordlink(launch);
    const Exit exit = kordlink.wait(20s);
    ASSERT_FALSE(exit.timedOut);
    EXPECT_EQ(exit.signal, 0);
    EXPECT_EQ(exit.code, 0);
    EXPECT_EQ(readFile(out), "OK");
    EXPECT_EQ(readFile(trace), full);
    EXPECT_EQ(testkit::occurrences(console.shown(),
                                   "kordlink: cannot write the trace " + trace + ": File too large\n"),
              1u)
        << console.shown();
}

// A wait for a silent clock says, once, what kordlink waits for and how to
// end the wait; standard output stays as it was.
TEST(Keyboard, ALongWaitSaysHowToEndIt)
{
    TempDir dir;
    const std::string scenario = dir.file("silent.scn");
    writeFile(scenario, "frame\nstatus silent\n");
    struct Case {
        bool keyboard;
        const char* hint;
    };
    const Case cases[] = {
        {true, "; press Escape to give up\n"},
        {false, "; standard input can give no Escape: set KORDLINK_TIMEOUT (seconds) to give up\n"},
    };
    for (const Case& c : cases) {
        Simulator sim(dir.path().string(), scenario);
        Console console;
        const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(null, 0);
        Process kordlink({binary("kordlink"), "1", "GS", dir.file("out.txt")},
                         {"KORDLINK_COM1=" + sim.link()}, &console,
                         c.keyboard ? Stdin{} : Stdin{Stdin::Pipe, null});
        ::close(null);
        const std::string hint = "kordlink: waiting for the clock on COM1 (" + sim.link() + ")" + c.hint;
        EXPECT_TRUE(waitFor([&] { return console.shown().find(hint) != std::string::npos; }))
            << console.shown();
        if (c.keyboard) {
            console.press(27);
            EXPECT_EQ(kordlink.wait(10s).code, 6);
        } else {
            kordlink.signal(SIGTERM);
            EXPECT_EQ(kordlink.wait(10s).code, 128 + SIGTERM);
        }
        const std::string shown = console.shown();
        EXPECT_EQ(shown.find(hint), shown.rfind(hint)) << "said once";
    }
}

TEST(CommandLine, UnknownCommandLetterIsSaid)
{
    TempDir dir;
    Simulator sim(dir.path().string(), "");
    for (const char* command : {"GX", "RX"}) {
        Console console;
        const std::string out = dir.file(std::string("out-") + command);
        auto kordlink = startKordlink(sim.link(), command, out, console);
        EXPECT_EQ(kordlink->wait(20s).code, 2) << command;
        EXPECT_NE(console.shown().find(std::string("kordlink: unknown command ") + command +
                                       "; the commands are GS GF GD GE GV GR GC GH SD SF SR RR\n"),
                  std::string::npos)
            << console.shown();
    }
}

} // namespace
} // namespace kord::test

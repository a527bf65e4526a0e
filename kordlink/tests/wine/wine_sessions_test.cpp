// kordlink.exe under Wine: every recorded session of golden/ run as the
// Linux tests run it, against talvix-sim on the port the registry maps COM1
// or COM2 to; the same sessions through other COM names; two runs on one
// port; the line's settings and the pauses checked by programs of their
// own; and clock-ports.exe, the technician's port finder, on the same ports.
//
// run.sh prepares Wine and starts this with KORDLINK_WIN_BIN (the cross
// build's bin folder), KORDLINK_WINE_PORTS (the folder where the registry
// leads COM1, COM2, COM3, COM7 and COM12: com1, com2, com3, com7, com12) and
// KORDLINK_WINE_DISPLAY (a display for the runs that need a console window).
#include "held_port.hpp"
#include "recorded_session.hpp"
#include "simulator.hpp"
#include "temp_files.hpp"
#include "wait.hpp"
#include "wine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace kord::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testkit::Launch;
using testkit::Process;

std::string setting(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        throw std::runtime_error(std::string(name) + " is not set: run this through run.sh");
    return value;
}

const testkit::Wine& wine()
{
    static const testkit::Wine w = [] {
        std::string error;
        auto found = testkit::Wine::fromEnvironment(error);
        if (!found)
            throw std::runtime_error(error);
        return *found;
    }();
    return w;
}

fs::path windowsBin() { return setting("KORDLINK_WIN_BIN"); }
fs::path ports() { return setting("KORDLINK_WINE_PORTS"); }

std::chrono::seconds runLimit()
{
    const char* limit = std::getenv("KORDLINK_WINE_TIMEOUT");
    return std::chrono::seconds(limit != nullptr ? std::atoi(limit) : 120);
}

// The display: set for a run in a console window, else none, so that
// Wine runs headless.
std::string displaySetting(bool inConsoleWindow)
{
    return inConsoleWindow ? "DISPLAY=" + setting("KORDLINK_WINE_DISPLAY") : "DISPLAY";
}

// kordlink.exe, headless with its standard output and error in files, or in
// a console window of its own (console_run.exe) whose keyboard Escape
// reaches; the console's text then goes to one file. A standard stream the
// case closes is a handle it is not given: Wine itself cannot start with a
// closed descriptor (its server's socket takes the number and becomes the
// program's standard error).
class WineRun : public RunningKordlink {
public:
    // presses: the case presses Escape; a presser is started beside the run.
    WineRun(const std::vector<std::string>& words, const fs::path& run, const fs::path& work,
            bool inConsoleWindow, const std::vector<int>& closedStreams, std::vector<std::string> environment,
            bool presses = false)
        : shownFile_(work / "console.txt"), errorFile_(work / "stderr.txt"),
          pressedFile_(work / "pressed.txt"), inConsoleWindow_(inConsoleWindow)
    {
        const std::string exe = (windowsBin() / "kordlink.exe").string();
        // Wine's own errors go with kordlink's standard error: a run that
        // fails shows them.
        environment.push_back("WINEDEBUG=-all,err+all");
        environment.push_back(displaySetting(inConsoleWindow));
        Launch launch{{}, std::move(environment), nullptr, {}, {}, errorFile_.string(), run.string()};
        if (inConsoleWindow) {
            std::vector<std::string> arguments;
            if (!closedStreams.empty()) {
                std::string without;
                for (const int fd : closedStreams)
                    without += static_cast<char>('0' + fd);
                arguments = {"--without", without};
            }
            arguments.insert(arguments.end(), {testkit::windowsPath(shownFile_), testkit::windowsPath(exe)});
            arguments.insert(arguments.end(), words.begin(), words.end());
            launch.argv = wine().command((windowsBin() / "console_run.exe").string(), arguments);
        } else {
            launch.argv = wine().command(exe, words);
            launch.outputFile = shownFile_.string();
        }
        launch.ownGroup = true;
        process_ = std::make_unique<Process>(launch);
        if (presses)
            startPresser(work);
    }
    ~WineRun() override
    {
        if (pressRequests_ >= 0)
            ::close(pressRequests_); // the presser's input ends, and with it the presser
    }
    testkit::Exit wait(std::chrono::milliseconds limit, const std::function<void()>& tick) override
    {
        return process_->wait(std::min<std::chrono::milliseconds>(limit, runLimit()), tick);
    }
    // Through the system's input queue (SendInput), which the program sees
    // in the asynchronous key state and, in a console window, as a key.
    void pressEscape(int times) override
    {
        if (presser_) {
            // The presser runs already: it presses as soon as asked.
            const std::size_t before = pressesDone();
            const std::string request = std::to_string(times) + "\n";
            if (::write(pressRequests_, request.data(), request.size()) !=
                    static_cast<ssize_t>(request.size()) ||
                !waitUntil([&] { return pressesDone() > before; }, 60s))
                std::cerr << "press_escape.exe --serve did not press\n";
            return;
        }
        Process press(
            Launch{wine().command((windowsBin() / "press_escape.exe").string(), {std::to_string(times)}),
                   {displaySetting(inConsoleWindow_)},
                   nullptr,
                   {},
                   {},
                   "/dev/null",
                   {}});
        const testkit::Exit exit = press.wait(60s);
        if (exit.code != 0)
            std::cerr << "press_escape.exe failed\n";
    }
    // Wine passes SIGINT on as Ctrl-C; it goes to the group, as a terminal
    // sends it, since a 32-bit program runs in a child of the loader.
    void interrupt() override { process_->signal(SIGINT); }
    std::string shown() override { return testkit::readFile(shownFile_); }
    std::string errorText() override { return testkit::readFile(errorFile_); }

private:
    // press_escape.exe --serve, on the run's display, reading its requests
    // from a pipe.
    void startPresser(const fs::path& work)
    {
        int requests[2];
        if (::pipe2(requests, O_CLOEXEC) != 0)
            return;
        Launch launch{wine().command((windowsBin() / "press_escape.exe").string(), {"--serve"}),
                      {displaySetting(inConsoleWindow_), "WINEDEBUG=-all"},
                      nullptr,
                      testkit::Stdin{testkit::Stdin::Pipe, requests[0]},
                      pressedFile_.string(),
                      "/dev/null",
                      work.string()};
        presser_ = std::make_unique<Process>(launch);
        ::close(requests[0]);
        pressRequests_ = requests[1];
    }
    std::size_t pressesDone() const
    {
        const std::string said = testkit::readFile(pressedFile_);
        return static_cast<std::size_t>(std::count(said.begin(), said.end(), '\n'));
    }
    static bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
    {
        return testkit::waitFor(limit, done, 5ms);
    }

    fs::path shownFile_;
    fs::path errorFile_;
    fs::path pressedFile_;
    bool inConsoleWindow_;
    std::unique_ptr<Process> process_;
    std::unique_ptr<Process> presser_;
    int pressRequests_ = -1;
};

class WineFace : public Face {
public:
    // A file-size limit is the POSIX system's; under Wine it would bind
    // Wine's own files too.
    bool runs(const GoldenCase& c) const override { return c.fileSizeLimit == 0; }
    // The registry leads COM1 and COM2 there.
    fs::path clockLink(char port, const fs::path&) const override
    {
        return ports() / (std::string("com") + port);
    }
    std::unique_ptr<RunningKordlink> start(const GoldenCase& c, const std::vector<std::string>& words,
                                           const fs::path& run, const fs::path& work, char, const fs::path&,
                                           bool watchesConsole,
                                           const std::vector<std::string>& environment) override
    {
        // Only console_run.exe can start it without a handle.
        return std::make_unique<WineRun>(words, run, work, watchesConsole || !c.closedStreams.empty(),
                                         c.closedStreams, environment, !c.presses.empty());
    }
    // Windows keeps one "pressed since the last query" flag: a second press
    // must wait until the first has met a query (one per 200 ms read).
    std::chrono::milliseconds pauseBetweenPresses() const override { return 1s; }
    // Wine's server may still hold the line: it ends before the pty closes.
    void afterRun() override { wine().stopServer(); }
};

// Wine now and then ends a program it has just started before the program
// runs a line of its own (code 1, nothing shown, written or sent), or fails
// to give it a console (console_run.exe's 125), and now
// and then kills one that ends itself on Ctrl-C (SIGKILL), ways Windows
// never takes. Such a run is worth one more; a fault of kordlink's own fails
// that one as well.
std::string wineFault(const RecordedSession& s, const Outcome& o)
{
    if (o.exit.timedOut || o.exit.code == s.c.code)
        return {};
    const bool nothingDone = o.console.empty() && !o.output && o.transcript.find("H ") == std::string::npos;
    if (nothingDone && testkit::wineNeverStartedIt(o.exit.code, o.errorLines))
        return "kordlink.exe did not get going";
    // console_run.exe's own failure: no console, or kordlink.exe not started.
    if (nothingDone && o.exit.code == 125)
        return "console_run.exe could not start kordlink.exe in a console";
    if (s.c.code == 130 && o.exit.signal == SIGKILL)
        return "Wine killed kordlink.exe as it ended on Ctrl-C";
    return {};
}

void runAndCompare(const RecordedSession& s, const std::optional<PortOverride>& port = std::nullopt)
{
    WineFace face;
    for (int attempt = 1;; ++attempt) {
        testkit::TempDir work("kordlink-wine");
        const Outcome o = runSession(s, face, work.path(), RunChanges{port, {}, {}});
        const std::vector<std::string> found = differences(s, o);
        const std::string fault = wineFault(s, o);
        if (!fault.empty() && attempt == 1) {
            std::cout << "AGAIN " << s.name << ": " << fault << "\n";
            for (const std::string& difference : found)
                std::cout << "    " << difference << "\n";
            continue;
        }
        for (const std::string& difference : found)
            ADD_FAILURE() << difference;
        if (!found.empty() && !o.errorLines.empty())
            std::cout << "standard error:\n" << o.errorLines;
        return;
    }
}

class Sessions : public ::testing::TestWithParam<RecordedSession> {};

TEST_P(Sessions, SameCodeFileAndWire)
{
    if (!WineFace().runs(GetParam().c))
        GTEST_SKIP() << "a file-size limit: the POSIX system's own";
    runAndCompare(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Golden, Sessions, ::testing::ValuesIn(sessionsIn(GOLDEN_DIR)), [](const auto& info) {
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

RecordedSession session(const std::string& name)
{
    for (RecordedSession& s : sessionsIn(GOLDEN_DIR))
        if (s.name == name)
            return s;
    throw std::runtime_error("no recorded session " + name);
}

// Any COM port through KORDLINK_COM1 / KORDLINK_COM2: the registry leads
// COM7 and COM12 (a name Windows opens only in its \\.\ form) to links of
// their own, and the case's own port nowhere; the sessions run as recorded.
TEST(NamedPorts, SessionsRunAsRecorded)
{
    struct Case {
        const char* session;
        const char* variable;
        const char* link;
    };
    const Case cases[] = {{"gr", "KORDLINK_COM1=COM7", "com7"},
                          {"gr", "KORDLINK_COM1=\\\\.\\COM12", "com12"},
                          {"gs-com2", "KORDLINK_COM2=COM12", "com12"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        runAndCompare(session(c.session), PortOverride{c.variable, ports() / c.link});
    }
}

// Two kordlink.exe on COM1 at once: the second, started once the first has
// reached the clock, is refused by the port's lock and sends nothing; the
// first's GV comes out as recorded, file and wire. A run that Wine never got
// going is worth one more, as a session's.
TEST(HeldPort, SecondKordlinkRefused)
{
    const RecordedSession gv = session("gv");
    for (int attempt = 1;; ++attempt) {
        testkit::TempDir work("kordlink-wine");
        const fs::path first = work.path() / "first", second = work.path() / "second";
        fs::create_directories(first);
        fs::create_directories(second);
        testkit::writeFile(work.file("slow.scn"), held_port::slowGvClock);
        fs::remove(ports() / "com1");
        testkit::Simulator sim("talvix-sim", work.path().string(), work.file("slow.scn"), {},
                               (ports() / "com1").string());
        WineRun holder({"1", "GV", "out.txt"}, first, first, false, {}, {});
        const auto holding = [&] { return holder.wait(0ms, {}).timedOut; };
        testkit::waitFor(runLimit(), [&] { return !holding() || sim.hostBytes() > 0; });
        bool refusedWhileHeld = false;
        testkit::Exit refused;
        if (holding() && sim.hostBytes() > 0) {
            WineRun other({"1", "GS", "out.txt"}, second, second, false, {}, {held_port::refusedTimeLimit});
            refused = other.wait(60s, {});
            refusedWhileHeld = holding();
        }
        const testkit::Exit held = holder.wait(90s, {});
        wine().stopServer();
        sim.stop();

        const std::string heldError = testkit::readFile(first / "stderr.txt"),
                          refusedError = testkit::readFile(second / "stderr.txt");
        if (attempt == 1 && ((testkit::wineNeverStartedIt(held.code, heldError) && sim.hostBytes() == 0) ||
                             testkit::wineNeverStartedIt(refused.code, refusedError))) {
            std::cout << "AGAIN: a kordlink.exe did not get going\n";
            continue;
        }
        EXPECT_TRUE(refusedWhileHeld) << "the second run did not end while the first held the port";
        if (const std::string wrong = held_port::refusalWrong(
                refused,
                fs::exists(second / "out.txt") ? std::optional(testkit::readFile(second / "out.txt"))
                                               : std::nullopt,
                refusedError);
            !wrong.empty())
            ADD_FAILURE() << wrong;
        EXPECT_FALSE(held.timedOut) << "the holder did not end";
        EXPECT_EQ(held.code, 0) << "the holder said:\n" << heldError;
        EXPECT_EQ(testkit::readFile(first / "out.txt"), testkit::readFile(gv.folder / "expected.out"))
            << "the holder's file is not GV's";
        EXPECT_EQ(sim.transcript(), testkit::readFile(gv.folder / "expected.wire"))
            << "the wire is not the holder's GV alone";
        return;
    }
}

// --- Callers: kordlink.exe started as management programs start it.

// A run of kordlink.exe under Wine as a Windows caller makes it: through
// caller.exe with its options when there are any, in `folder`, its standard
// error in folder/stderr.txt, with a UTF-8 locale so that the file names
// reach Wine whole (English, unless `environment` names another).
std::unique_ptr<Process> startCalled(const fs::path& folder, const std::vector<std::string>& callerOptions,
                                     const std::vector<std::string>& words,
                                     std::vector<std::string> environment = {})
{
    const std::string exe = (windowsBin() / "kordlink.exe").string();
    std::vector<std::string> argv;
    if (callerOptions.empty()) {
        argv = wine().command(exe, words);
    } else {
        std::vector<std::string> arguments = callerOptions;
        arguments.push_back(testkit::windowsPath(exe));
        arguments.insert(arguments.end(), words.begin(), words.end());
        argv = wine().command((windowsBin() / "caller.exe").string(), arguments);
    }
    environment.insert(environment.begin(), {"WINEDEBUG=-all,err+all", "DISPLAY", "LC_ALL=C.UTF-8"});
    Launch launch{argv,
                  environment,
                  nullptr,
                  {},
                  (folder / "stdout.txt").string(),
                  (folder / "stderr.txt").string(),
                  folder.string()};
    launch.ownGroup = true;
    return std::make_unique<Process>(launch);
}

// The clock on COM1, from a scenario's text ("" for the simulator's own).
struct ClockOnCom1 {
    ClockOnCom1(const testkit::TempDir& work, const std::string& scenario)
    {
        std::string file;
        if (!scenario.empty()) {
            file = work.file("clock.scn");
            testkit::writeFile(file, scenario);
        }
        fs::remove(ports() / "com1");
        sim = std::make_unique<testkit::Simulator>("talvix-sim", work.path().string(), file,
                                                   std::vector<std::string>{}, (ports() / "com1").string());
    }
    ~ClockOnCom1()
    {
        wine().stopServer();
        sim->stop();
    }
    std::unique_ptr<testkit::Simulator> sim;
};

constexpr const char* silentClock = "frame\nstatus silent\n";

// Every line on standard error leaves as it is written: with a silent clock
// the first reason is there while kordlink.exe still waits, as a caller
// that kills it would read it, whether standard error is a file or a pipe
// (what a Windows caller reads).
TEST(Callers, ReasonsLeaveAsTheyAreWritten)
{
    for (const std::vector<std::string>& way :
         {std::vector<std::string>{}, std::vector<std::string>{"--error-pipe"}}) {
        SCOPED_TRACE(way.empty() ? "file" : "pipe");
        testkit::TempDir work("kordlink-wine");
        ClockOnCom1 clock(work, silentClock);
        const std::unique_ptr<Process> run =
            startCalled(work.path(), way, {"1", "GS", "out.txt"}, {"KORDLINK_TIMEOUT=8"});
        bool shownWhileRunning = false;
        testkit::Exit end;
        const auto giveUp = std::chrono::steady_clock::now() + runLimit();
        do {
            // Read first, then see that it still runs.
            // kordlink's own line, not one of Wine's.
            const bool shown =
                testkit::readFile(work.path() / "stderr.txt").find("kordlink: ") != std::string::npos;
            end = run->wait(100ms);
            shownWhileRunning = shownWhileRunning || (shown && end.timedOut);
        } while (end.timedOut && std::chrono::steady_clock::now() < giveUp);
        EXPECT_TRUE(shownWhileRunning) << "standard error came only at the end:\n"
                                       << testkit::readFile(work.path() / "stderr.txt");
        EXPECT_EQ(end.code, 6);
    }
}

// The reasons follow the user's interface language, which Wine takes from
// the locale: Portuguese where it is Portuguese, English otherwise; the code
// and the file stay as they are.
TEST(Callers, ReasonsInTheUsersLanguage)
{
    struct Said {
        const char* name;
        std::vector<std::string> words;
        int code;
        std::string english, portuguese;
    };
    const Said cases[] = {
        {"clock silent",
         {"1", "GS", "out.txt"},
         6,
         "kordlink: no answer from the clock on COM1 within KORDLINK_TIMEOUT (1.5 s)",
         "kordlink: sem resposta do relógio em COM1 dentro de KORDLINK_TIMEOUT (1.5 s)"},
        {"upload refused",
         {"1", "SR", "out.txt", "."},
         4,
         "kordlink: the input file . is not a regular file",
         "kordlink: o ficheiro de entrada . não é um ficheiro normal"},
    };
    for (const Said& c : cases)
        for (const auto& [locale, expected] :
             {std::pair{"C.UTF-8", c.english}, {"pt_PT.UTF-8", c.portuguese}}) {
            SCOPED_TRACE(std::string(c.name) + ", " + locale);
            testkit::TempDir work("kordlink-wine");
            ClockOnCom1 clock(work, silentClock);
            const std::unique_ptr<Process> run = startCalled(
                work.path(), {}, c.words, {"KORDLINK_TIMEOUT=1.5", std::string("LC_ALL=") + locale});
            const testkit::Exit end = run->wait(runLimit());
            ASSERT_FALSE(end.timedOut);
            EXPECT_EQ(end.code, c.code);
            std::string said;
            std::istringstream lines(testkit::readFile(work.path() / "stderr.txt"));
            for (std::string line; std::getline(lines, line);)
                if (line.rfind("kordlink: ", 0) == 0)
                    said += line.substr(0, line.find_last_not_of('\r') + 1); // the console's CR LF
            EXPECT_EQ(said, expected);
            EXPECT_EQ(fs::exists(work.path() / "out.txt"), c.code == 6);
        }
}

// File names in any script and paths longer than 260 characters, as the
// caller gives them: the file is made under its own name with GV's records;
// a name in a reason is UTF-8, as the system's text beside it.
TEST(Callers, FileNamesInAnyScript)
{
    const RecordedSession gv = session("gv");
    const std::string longFolder = std::string(120, 'a') + "/" + std::string(120, 'b');
    const std::vector<std::string> names = {"Classificação São João.txt", "Łódź Ω zegar.txt",
                                            "鸽子比赛时钟.txt", longFolder + "/Łódź Ω zegar.txt"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        testkit::TempDir work("kordlink-wine");
        fs::create_directories(work.path() / fs::path(name).parent_path());
        ClockOnCom1 clock(work, "");
        const std::unique_ptr<Process> run = startCalled(work.path(), {}, {"1", "GV", name});
        const testkit::Exit end = run->wait(runLimit());
        EXPECT_EQ(end.code, 0) << testkit::readFile(work.path() / "stderr.txt");
        EXPECT_EQ(testkit::readFile(work.path() / name), testkit::readFile(gv.folder / "expected.out"));
    }
    testkit::TempDir work("kordlink-wine");
    const std::unique_ptr<Process> run = startCalled(work.path(), {}, {"1", "GS", "Łódź/wyniki.txt"});
    EXPECT_EQ(run->wait(runLimit()).code, 4);
    const std::string reason = testkit::readFile(work.path() / "stderr.txt");
    EXPECT_NE(reason.find("Łódź/wyniki.txt"), std::string::npos) << reason;
    wine().stopServer();
}

// Hidden, detached, or with its window asked hidden: a run gives what it
// gives from a console, byte for byte; a hidden run against a silent clock
// ends by its KORDLINK_TIMEOUT, with 6 and "Error".
TEST(Callers, HiddenOrDetached)
{
    const RecordedSession gv = session("gv");
    for (const char* way : {"--no-window", "--detached", "--sw-hide"}) {
        SCOPED_TRACE(way);
        testkit::TempDir work("kordlink-wine");
        ClockOnCom1 clock(work, "");
        const std::unique_ptr<Process> run = startCalled(work.path(), {way}, {"1", "GV", "out.txt"});
        EXPECT_EQ(run->wait(runLimit()).code, 0) << testkit::readFile(work.path() / "stderr.txt");
        EXPECT_EQ(testkit::readFile(work.path() / "out.txt"), testkit::readFile(gv.folder / "expected.out"));
    }
    testkit::TempDir work("kordlink-wine");
    ClockOnCom1 clock(work, silentClock);
    const std::unique_ptr<Process> run =
        startCalled(work.path(), {"--no-window", "--env", "KORDLINK_TIMEOUT=3"}, {"1", "GS", "out.txt"});
    EXPECT_EQ(run->wait(runLimit()).code, 6) << testkit::readFile(work.path() / "stderr.txt");
    EXPECT_EQ(testkit::readFile(work.path() / "out.txt"), "Error");
}

// A caller that gives up on a slow GV: TerminateProcess from the caller, or
// the caller itself ended with kordlink.exe in its job object. Either way
// kordlink.exe is gone, its file holds whole lines only, and the port is
// free at once for the next run.
TEST(Callers, EndedByTheCaller)
{
    const RecordedSession gv = session("gv");
    const std::string expected = testkit::readFile(gv.folder / "expected.out");
    for (const std::vector<std::string>& way : {std::vector<std::string>{"--limit", "4000"},
                                                std::vector<std::string>{"--job", "--die-after", "4000"}}) {
        SCOPED_TRACE(way.front());
        testkit::TempDir work("kordlink-wine");
        ClockOnCom1 clock(work, held_port::slowGvClock);
        const std::unique_ptr<Process> run = startCalled(work.path(), way, {"1", "GV", "out.txt"});
        const testkit::Exit end = run->wait(runLimit());
        EXPECT_EQ(end.code, way.front() == "--limit" ? 124 : 125);
        const std::string kept = testkit::readFile(work.path() / "out.txt");
        EXPECT_EQ(kept, expected.substr(0, kept.size())) << "not what the clock sent";
        EXPECT_TRUE(kept.empty() || kept.back() == '\n') << "a cut line: " << kept;
        // The next run takes the port: nothing of the last one holds it.
        const std::unique_ptr<Process> next =
            startCalled(work.path(), {}, {"1", "GS", "next.txt"}, {held_port::refusedTimeLimit});
        next->wait(runLimit());
        EXPECT_EQ(testkit::readFile(work.path() / "stderr.txt").find("held by another run"),
                  std::string::npos)
            << testkit::readFile(work.path() / "stderr.txt");
    }
}

// --- clock-ports.exe: the ports the registry maps, as a technician sees them.

// clock-ports.exe with its words and variables, its standard output with
// Windows' line ends taken off. A run that Wine never got going (code 1,
// nothing said) is worth one more.
testkit::Finished clockPorts(const std::vector<std::string>& words, std::vector<std::string> environment = {})
{
    environment.insert(environment.end(), {"WINEDEBUG=-all,err+all", "DISPLAY"});
    for (int attempt = 1;; ++attempt) {
        testkit::Finished run =
            testkit::runToEnd(Launch{wine().command((windowsBin() / "clock-ports.exe").string(), words),
                                     environment,
                                     nullptr,
                                     {},
                                     {},
                                     {},
                                     {}},
                              runLimit());
        run.output.erase(std::remove(run.output.begin(), run.output.end(), '\r'), run.output.end());
        if (attempt == 1 && run.output.empty() && testkit::wineNeverStartedIt(run.exit.code, run.error)) {
            std::cout << "AGAIN: clock-ports.exe did not get going\n";
            continue;
        }
        return run;
    }
}

// What clock-ports said of one port: its line and the indented ones after it.
std::string portBlock(const std::string& output, const std::string& port)
{
    std::istringstream lines(output);
    std::string line, block;
    bool in = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line[0] != ' ')
            in = line == port || line.rfind(port + "  (", 0) == 0;
        if (in)
            block += line + "\n";
    }
    return block;
}

// Each line must be among the port's lines, whole.
void expectLines(const std::string& output, const std::string& port, const std::vector<std::string>& expected)
{
    const std::string block = portBlock(output, port);
    for (const std::string& line : expected)
        EXPECT_NE(block.find(line + "\n"), std::string::npos)
            << port << " lacks \"" << line << "\"; clock-ports.exe said:\n"
            << output;
}

// A simulated clock on the port the registry leads there, in a folder of its own.
std::unique_ptr<testkit::Simulator> clockOn(const testkit::TempDir& work, const char* link,
                                            const std::string& scenario)
{
    const fs::path folder = work.path() / link;
    fs::create_directories(folder);
    std::string file;
    if (!scenario.empty()) {
        file = (folder / "clock.scn").string();
        testkit::writeFile(file, scenario);
    }
    fs::remove(ports() / link);
    return std::make_unique<testkit::Simulator>("talvix-sim", folder.string(), file,
                                                std::vector<std::string>{}, (ports() / link).string());
}

// A Talvix clock on COM1 and a silent line on COM3: both listed from the
// registry's serial map with the drivers that reach them, nothing written to
// either; asked, the clock answers on COM1 alone. Wine maps the machine's
// own serial devices too, beside these: only the test's ports are judged,
// and only they are asked, so that no byte goes to the machine's own line.
TEST(ClockPorts, ListsThePortsAndFindsTheClock)
{
    testkit::TempDir work("clock-ports-wine");
    const auto clock = clockOn(work, "com1", "");
    const auto silent = clockOn(work, "com3", silentClock);

    const testkit::Finished listed = clockPorts({});
    EXPECT_EQ(listed.exit.code, 0) << listed.error;
    EXPECT_EQ(listed.output.rfind("no KORDLINK_COMn or ORVELLE_COMn is set\n", 0), 0u) << listed.output;
    expectLines(listed.output, "COM1",
                {"  present: yes", "  kordlink: COMPORT 1", "  orvelle: start argument port digit 1 (P1...)",
                 "  you may open it: yes", "  held by another program: no"});
    expectLines(listed.output, "COM3",
                {"  present: yes",
                 "  kordlink: no COMPORT reaches it; KORDLINK_COM1=COM3 makes COMPORT 1 reach it",
                 "  orvelle: start argument port digit 3 (P3...)", "  you may open it: yes",
                 "  held by another program: no"});
    EXPECT_LT(listed.output.find("\nCOM1\n"), listed.output.find("\nCOM3\n")) << "not in the ports' order";
    EXPECT_EQ(listed.output.find("clock:"), std::string::npos) << "a port was asked without --ask-talvix";
    EXPECT_EQ(clock->hostBytes() + silent->hostBytes(), 0u) << "listing wrote to a port";
    wine().stopServer();

    const testkit::Finished asked = clockPorts({"--ask-talvix", "COM1", "COM3"});
    EXPECT_EQ(asked.exit.code, 0) << asked.output << asked.error;
    expectLines(asked.output, "COM1", {"  clock: a Talvix clock answered \"O\": ready"});
    expectLines(asked.output, "COM3", {"  clock: no answer to the Talvix status query"});
    for (const char* port : {"COM2", "COM7", "COM12"})
        EXPECT_EQ(portBlock(asked.output, port).find("answered"), std::string::npos) << asked.output;
    EXPECT_EQ(clock->fromHost(), "ADGS");
    EXPECT_EQ(silent->fromHost(), "ADGS");
    wine().stopServer();
}

// The drivers' variables move the ports they reach: each one set is shown,
// a port they take from a driver says how to give it back, and a port that
// only a variable names is listed with it.
TEST(ClockPorts, VariablesMoveTheDrivers)
{
    const testkit::Finished run =
        clockPorts({}, {"KORDLINK_COM2=COM3", "ORVELLE_COM3=\\\\.\\COM1", "KORDLINK_COM1=com15"});
    wine().stopServer();
    EXPECT_EQ(run.output.rfind("set: KORDLINK_COM1=com15 KORDLINK_COM2=COM3 ORVELLE_COM3=\\\\.\\COM1\n", 0),
              0u)
        << run.output;
    expectLines(
        run.output, "COM1",
        {"  kordlink: no COMPORT reaches it; KORDLINK_COM1=COM1 makes COMPORT 1 reach it",
         "  orvelle: start argument port digit 1 (P1...), start argument port digit 3 (P3...), through "
         "ORVELLE_COM3"});
    expectLines(run.output, "COM2",
                {"  kordlink: no COMPORT reaches it; KORDLINK_COM1=COM2 makes COMPORT 1 reach it"});
    expectLines(
        run.output, "COM3",
        {"  kordlink: COMPORT 2, through KORDLINK_COM2",
         "  orvelle: no start argument port digit reaches it; ORVELLE_COM1=COM3 makes start argument port "
         "digit 1 (P1...) reach it"});
    expectLines(run.output, "COM15  (KORDLINK_COM1)",
                {"  shown as: not among the system's ports", "  kordlink: COMPORT 1, through KORDLINK_COM1"});
}

// A port kordlink.exe holds is shown as held by another run of ours, and is
// not asked: the clock hears kordlink's status query alone.
TEST(ClockPorts, PortHeldByKordlinkShownAsHeld)
{
    for (int attempt = 1;; ++attempt) {
        testkit::TempDir work("clock-ports-wine");
        const auto clock = clockOn(work, "com1", held_port::slowGvClock);
        WineRun holder({"1", "GV", "out.txt"}, work.path(), work.path(), false, {}, {});
        const auto holding = [&] { return holder.wait(0ms, {}).timedOut; };
        testkit::waitFor(runLimit(), [&] { return !holding() || clock->hostBytes() > 0; });
        if (!holding() && attempt == 1) {
            std::cout << "AGAIN: kordlink.exe did not get going\n";
            wine().stopServer();
            continue;
        }
        ASSERT_TRUE(holding()) << "kordlink.exe ended before it held the port: " << holder.errorText();
        const testkit::Finished asked = clockPorts({"--ask-talvix", "com1"});
        EXPECT_TRUE(holding()) << "kordlink.exe no longer held the port when clock-ports.exe ended";
        EXPECT_EQ(asked.exit.code, 1) << "no clock answered:\n" << asked.output << asked.error;
        expectLines(asked.output, "COM1",
                    {"  held by another program: yes, another run of the clock drivers",
                     "  clock: not asked, the port is in use"});
        EXPECT_EQ(testkit::occurrences(clock->fromHost(), "ADGS"), 1u)
            << "the clock was asked beside kordlink";
        wine().stopServer();
        return;
    }
}

// A Windows program of the Wine tests in `work`, its output shown when it fails.
void expectPasses(const char* program, const fs::path& work)
{
    const testkit::Finished check =
        testkit::runToEnd(Launch{wine().command((windowsBin() / program).string()),
                                 {"DISPLAY"},
                                 nullptr,
                                 {},
                                 {},
                                 {},
                                 work.string()},
                          runLimit());
    wine().stopServer();
    EXPECT_FALSE(check.exit.timedOut) << program << " did not end";
    EXPECT_EQ(check.exit.code, 0) << program << " said:\n" << check.output << check.error;
}

// The line's settings as kordlink's line layer leaves them, read back through
// the system, with the clock on COM1.
TEST(Line, SettingsAsTheClockWantsThem)
{
    testkit::TempDir work("kordlink-wine");
    fs::remove(ports() / "com1");
    testkit::Simulator sim("talvix-sim", work.path().string(), "", {}, (ports() / "com1").string());
    expectPasses("line_settings_test.exe", work.path());
}

// Every pause of kordlink.exe whole by the performance counter, traced or not.
TEST(Pauses, NoneEndsEarly)
{
    testkit::TempDir work("kordlink-wine");
    expectPasses("pause_test.exe", work.path());
}

} // namespace
} // namespace kord::test

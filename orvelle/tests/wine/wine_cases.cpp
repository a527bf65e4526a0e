// orvelle.exe under Wine as a person at the club uses it, against fenmar-sim:
// the clock on a pseudo-terminal that the registry maps as a COM port, the
// window on an X display, the buttons pressed with xdotool; each case checks
// the exit status, the race files in the prefix's drive_c and the bytes the
// clock saw. The race-read scenarios of race_table/scenarios.txt are cases
// of their own, as the core and the Qt program run them; and two runs of ours
// on COM1 at once, kordlink.exe one of them at times.
//
// run.sh makes the prefix (COM1, COM9 and COM12 mapped to links in the work
// folder), starts the display and runs this:
//
//   orvelle_wine_cases --work DIR --exe ORVELLE_EXE --inspect INSPECT_EXE
//                      --parts PARTS_EXE [CASE...] [--gtest_...]
//
// A CASE is a name such as window or table_normal. WINE64, WINESERVER,
// WINEPREFIX and DISPLAY come from the environment; ORVELLE_WINE_TIMEOUT
// (seconds, 120) stops a run that hangs, ORVELLE_EXIT_TIMES names a file that
// the SAIR times are appended to.
#include "clock_heard.hpp"
#include "core/texts.hpp"
#include "face.hpp"
#include "held_port.hpp"
#include "linux_face.hpp"
#include "race_folder.hpp"
#include "race_table.hpp"
#include "race_table_run.hpp"
#include "simulator.hpp"
#include "temp_files.hpp"
#include "wait.hpp"
#include "window_run.hpp"
#include "wine.hpp"
#include "wine_launch.hpp"
#include "wire_log.hpp"
#include "x_display.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace race_table {

// A row is shown by its name when a case fails.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

} // namespace race_table

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using orv_tests::Button;
using orv_tests::excerpt;
using orv_tests::keptIn;
using orv_tests::linesOf;
using orv_tests::raceFolderWrong;
using orv_tests::sameFile;
using std::chrono::milliseconds;
using testkit::onPath;
using testkit::waitFor;

// What run.sh hands over.
struct Setup {
    fs::path work; // the prefix's parent: the links, the logs, the programs' output
    std::string exe, inspect, parts;
    std::optional<testkit::Wine> wine;
    int timeoutSeconds = 120;
};
Setup setup;

const fs::path here = ORVELLE_WINE_SOURCE_DIR;
const fs::path buildDir = ORVELLE_WINE_BUILD_DIR;
const char* const lineFailure = orv::texts::lineFailure;

std::string joined(const std::vector<std::string>& words, const std::string& between = " ")
{
    std::string out;
    for (const std::string& w : words)
        out += (out.empty() ? "" : between) + w;
    return out;
}

std::string describe(const testkit::Exit& exit)
{
    if (exit.timedOut)
        return "no end in time";
    if (exit.signal != 0)
        return "signal " + std::to_string(exit.signal);
    return "status " + std::to_string(exit.code);
}

// A helper program run to its end in the work folder.
struct Ran {
    testkit::Exit exit;
    std::string out, err;
    bool ok() const { return !exit.timedOut && exit.signal == 0 && exit.code == 0; }
    std::string said() const { return out + err; }
};

Ran runToEnd(std::vector<std::string> argv, milliseconds limit = 60s,
             std::vector<std::string> environment = {})
{
    const testkit::Finished finished = testkit::runToEnd(
        testkit::Launch{std::move(argv), std::move(environment), nullptr, {}, {}, {}, setup.work.string()},
        limit);
    return {finished.exit, finished.output, finished.error};
}

// One run of a case: the clock, orvelle.exe and its window, and the report
// of what went wrong. Whatever still runs is ended with it.
class Case : public orv_tests::Face {
public:
    Case() = default;
    ~Case() override { end(); }
    Case(const Case&) = delete;
    Case& operator=(const Case&) = delete;

    bool fail(const std::string& why) override
    {
        report_ << why << (why.empty() || why.back() != '\n' ? "\n" : "");
        return false;
    }
    // A figure for the reader, shown whether the case passes or not.
    void figure(const std::string& text) override
    {
        report_ << text << "\n";
        figures_.push_back(text);
    }

    const testkit::Wine& wine() const { return *setup.wine; }
    fs::path driveC() const override { return wine().driveC(); }
    std::string file(const std::string& name) const override { return (setup.work / name).string(); }

    void freshRaceFolder() const { orv_tests::freshRaceFolder(driveC() / "RACE1"); }

    // --- the clock
    void startSim(const std::string& scenario = {}, const std::vector<std::string>& extra = {},
                  const std::string& link = {})
    {
        sim_.reset();
        clockUp_ = false;
        sim_ = std::make_unique<testkit::Simulator>("fenmar-sim", setup.work.string(), scenario, extra, link);
        clockUp_ = true;
    }
    void stopSim()
    {
        if (sim_)
            sim_->stop();
        clockUp_ = false;
    }
    void startClock(const std::string& scenarioFile) override { startSim(scenarioFile); }
    std::string fromHost() const { return sim_ ? sim_->fromHost() : std::string(); }
    std::size_t commands() const override { return orv_tests::raceReadCommandsIn(fromHost()); }
    std::size_t acks() const override { return orv_tests::acksIn(fromHost()); }
    std::int64_t clockLateMs() const override
    {
        return testkit::latestWriteMs({sim_.get(), secondSim_.get()});
    }
    std::string simLog() const { return sim_ ? sim_->logPath() : std::string(); }

    // --- orvelle.exe
    // Started with argument, its window found (window()). A window of the
    // title that was already there (one going away) is not taken for it.
    // fileSizeLimit: the bytes a file may grow to, as a full disk; -1 none.
    // caller: started through caller.exe with these options, as a
    // management program starts it (the argument then may be empty).
    bool start(const std::string& argument, std::vector<std::string> environment = {},
               long fileSizeLimit = -1, const std::vector<std::string>& caller = {})
    {
        // Wine's server, started by the program, would share its limit.
        if (fileSizeLimit >= 0 && !wine().startServer())
            return fail("Wine's server did not start");
        std::string program = setup.exe;
        std::vector<std::string> words{argument};
        if (!caller.empty()) {
            program = (fs::path(setup.exe).parent_path() / "caller.exe").string();
            words = caller;
            words.push_back(testkit::windowsPath(setup.exe));
            if (!argument.empty())
                words.push_back(argument);
        }
        run_.commandsBefore = commands();
        testkit::Launch launch =
            orv_tests::wineLaunch(wine(), program, words, setup.timeoutSeconds, std::move(environment),
                                  file(run_.name + ".out"), errorFile(), setup.work.string());
        launch.fileSizeLimit = fileSizeLimit;
        launch.fileSizeSignalIgnored = true; // Wine's process would end on it
        run_.started = true;
        std::string why;
        // Wine starting a program beside a busy machine's other prefixes,
        // or just after it has taken down one that was killed, has been seen
        // to take more than 20 s to show its window.
        if (run_.window->start(launch, why, 60s))
            return true;
        return run_.window->ended() ? endedBeforeWindow() : fail(why);
    }
    bool startProgram(const std::string& argument, long fileSizeLimit) override
    {
        return start(argument, {}, fileSizeLimit);
    }
    const std::string& window() const { return run_.window->window(); }
    // orvelle.exe's standard error, and what it said there.
    std::string errorFile() const { return file(run_.name + ".err"); }
    std::string errorText() const { return testkit::readFile(errorFile()); }

    // A second orvelle.exe beside the first: what acts on orvelle.exe acts
    // on the other one from here until the next swap.
    void swapRuns() { std::swap(run_, other_); }

    bool seesDanglingLinks() const override { return false; }

    void startSecondClock() override
    {
        const fs::path folder = setup.work / "second";
        fs::create_directories(folder);
        secondSim_ = std::make_unique<testkit::Simulator>("fenmar-sim", folder.string(), std::string(),
                                                          std::vector<std::string>{}, file("com9"));
    }
    // The press took once the second run has ended: it reads nothing.
    bool secondRead(const std::string& argument, int expected, milliseconds limit) override
    {
        swapRuns();
        const bool ended = start(argument) && press(Button::Read) && ends(expected, limit);
        swapRuns();
        return ended || fail("(the second orvelle.exe)");
    }

    bool running() { return run_.window->running(); }
    // As a shell gives it: 128 and the signal for a program a signal ended.
    int status() const { return run_.window->status(); }

    // Clicks until the press took: the command reached the clock, or (with
    // no clock) a box is shown, or orvelle ended.
    bool press(Button button) override
    {
        const bool took = run_.window->press(button, [&] {
            if (button != Button::Read)
                return false;
            return clockUp_ ? commands() > run_.commandsBefore : !orv_tests::findBox().empty();
        });
        // Without a clock nothing on a line shows that a press took.
        if (took || (button == Button::Read && !clockUp_))
            return true;
        return fail(std::string("the press on ") + (button == Button::Read ? "read" : "exit") +
                    " did not take");
    }
    bool pressUntil(Button button, const std::function<bool()>& took) override
    {
        return run_.window->press(button, took) || fail("the press did not take");
    }
    // One click, which may get lost.
    void click(Button button) const { run_.window->click(button); }

    bool closeWindow() override { return inspect({"close"}).ok(); }

    // As a management program's TerminateProcess: orvelle.exe and Wine's
    // processes for it end at once, with nothing run on the way out.
    void kill() override { run_.window->signal(SIGKILL); }

    // Ends the run: orvelle must end with expected (any status when there
    // is none) within limit. The clock stays for another run when asked.
    bool finish(std::optional<int> expected, milliseconds limit = 30s, bool clockStays = false) override
    {
        if (!waitFor(limit, [&] { return !running(); }))
            return fail("orvelle.exe still runs");
        // A clock stopped takes in what was still on the line first.
        wine().stopServer();
        if (!clockStays)
            stopSim();
        return endedWith(expected);
    }
    // As finish, for an orvelle.exe beside another run: all else stays.
    bool ends(std::optional<int> expected, milliseconds limit = 30s)
    {
        return (waitFor(limit, [&] { return !running(); }) || fail("orvelle.exe still runs")) &&
               endedWith(expected);
    }
    bool endedWith(std::optional<int> expected)
    {
        return !expected || status() == *expected ||
               fail("exit status " + std::to_string(status()) + ", expected " + std::to_string(*expected) +
                    "\n" + excerpt(errorText(), 5, false, ""));
    }

    // Whatever still runs ended: orvelle, Wine's server, the clock.
    void end()
    {
        run_.window->signal(SIGKILL);
        other_.window->signal(SIGKILL);
        run_.window->waitForEnd(10s);
        other_.window->waitForEnd(10s);
        if (setup.wine)
            wine().stopServer();
        stopSim();
        if (secondSim_)
            secondSim_->stop();
    }

    Ran inspect(const std::vector<std::string>& arguments) const
    {
        return runToEnd(wine().command(setup.inspect, arguments));
    }

    void keyTo(const std::string& window, const std::string& key) const { testkit::keyTo(window, key); }
    std::string findBox() const { return orv_tests::findBox(); }

    // Waits for the box and checks that it says text; the box's window.
    std::optional<std::string> expectBox(milliseconds limit, const std::string& what, const std::string& text)
    {
        std::string box;
        if (!waitFor(limit, [&] { return !(box = findBox()).empty(); })) {
            fail("no " + what);
            return std::nullopt;
        }
        const Ran texts = inspect({"texts", "Orvelle"});
        const std::vector<std::string> lines = linesOf(texts.said());
        if (std::find(lines.begin(), lines.end(), text) == lines.end()) {
            fail(what + " says:\n" + texts.said());
            return std::nullopt;
        }
        return box;
    }

    // SAIR clicked: how long orvelle took to end, a figure for the reader
    // (appended to $ORVELLE_EXIT_TIMES when that names a file), not a limit;
    // only a program still running after 10 s fails.
    bool endsAfterSair(const std::string& when)
    {
        testkit::xdotool({"mousemove", "--window", window(), "184", "140"});
        const auto t0 = std::chrono::steady_clock::now();
        testkit::xdotool({"click", "1"});
        const auto clicked = std::chrono::steady_clock::now();
        // xdotool takes about 100 ms to return: orvelle may end before it.
        const bool endedInClick = !running();
        const auto ended = [&] { return !running(); };
        waitFor(10s, ended, 10ms);
        const auto ms = [](auto duration) {
            return std::to_string(std::chrono::duration_cast<milliseconds>(duration).count());
        };
        const std::string line =
            endedInClick
                ? when + ": ended within the click on SAIR (xdotool took " + ms(clicked - t0) + " ms)"
                : when + ": ended " + ms(std::chrono::steady_clock::now() - clicked) +
                      " ms after the click on SAIR";
        figure(line);
        if (const char* times = std::getenv("ORVELLE_EXIT_TIMES"); times != nullptr && *times != '\0')
            std::ofstream(times, std::ios::app) << line << "\n";
        return !running() || fail("orvelle.exe still runs 10 s after SAIR");
    }

    // The LogPixels of the prefix, from Wine's next start on.
    bool setDpi(int dpi)
    {
        const Ran reg =
            runToEnd(wine().command("reg", {"add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t",
                                            "REG_DWORD", "/d", std::to_string(dpi), "/f"}));
        wine().stopServer();
        return reg.ok() || fail("cannot set the DPI: " + reg.said());
    }

    // orvelle says why on standard error on every way out; code 1 with
    // nothing said is Wine ending a program it has just started (the code
    // its server gives the programs it ends), and the case is worth a second
    // run.
    bool endedBeforeWindow()
    {
        const std::string err = errorText();
        fail("orvelle.exe ended before showing its window, with status " + std::to_string(status()) + "\n" +
             excerpt(err, 8, false, ""));
        const std::vector<std::string> lines = linesOf(err);
        neverStarted_ = status() == 1 && std::none_of(lines.begin(), lines.end(), [](const std::string& l) {
                            return l.rfind("orvelle: ", 0) == 0;
                        });
        return false;
    }
    bool neverStarted() const { return neverStarted_; }

    std::string report() const { return report_.str(); }
    const std::vector<std::string>& figures() const { return figures_; }
    // The tails that tell a failure's story: orvelle's standard error and
    // the clock's log, as its reader shows it.
    std::string tails() const
    {
        std::string out;
        for (const Run* run : {&run_, &other_}) {
            const std::string err = run->started ? testkit::readFile(file(run->name + ".err")) : "";
            if (!err.empty())
                out += "  standard error (" + run->name + ".err), last lines:\n" + excerpt(err, 10, true);
        }
        if (sim_) {
            try {
                out +=
                    "  the clock's log, last lines:\n" + excerpt(testkit::transcriptOf(simLog()), 20, true);
                std::string notes;
                for (const std::string& note : testkit::notesOf(simLog()))
                    notes += note + "\n";
                out += "  its notes:\n" + excerpt(notes, 8, true);
            } catch (const std::exception& e) {
                out += std::string("  the clock's log: ") + e.what() + "\n";
            }
        }
        return out;
    }

private:
    std::unique_ptr<testkit::Simulator> sim_;
    std::unique_ptr<testkit::Simulator> secondSim_; // on COM9
    bool clockUp_ = false;
    // One orvelle.exe: its standard output and error are NAME.out, NAME.err.
    struct Run {
        explicit Run(std::string stem) : name(std::move(stem)) {}
        std::string name;
        // Held by pointer, so that two runs swap places.
        std::unique_ptr<orv_tests::WindowRun> window = std::make_unique<orv_tests::WindowRun>();
        std::size_t commandsBefore = 0; // race-read commands the clock had before this run
        bool started = false;
    };
    Run run_{"orvelle"};
    Run other_{"orvelle-2"};
    bool neverStarted_ = false;
    std::ostringstream report_;
    std::vector<std::string> figures_;
};

// Runs a case; a run that Wine never got going is shown and made once more.
void runCase(const std::function<bool(Case&)>& body)
{
    for (int attempt = 1;; ++attempt) {
        auto c = std::make_unique<Case>();
        bool passed = false;
        try {
            passed = body(*c);
        } catch (const std::exception& e) {
            c->fail(std::string("stopped: ") + e.what());
        }
        c->end();
        if (passed) {
            for (const std::string& figure : c->figures())
                std::cout << "    " << figure << "\n";
            return;
        }
        if (c->neverStarted() && attempt == 1) {
            std::cout << "AGAIN: orvelle.exe did not get going\n" << excerpt(c->report(), 100, false);
            continue;
        }
        if (const std::int64_t late = c->clockLateMs();
            late >= orv_tests::Face::clockLateVoidsMs && attempt < 3) {
            std::cout << "AGAIN: a write of the clock went " << late << " ms late\n"
                      << excerpt(c->report(), 100, false);
            continue;
        }
        ADD_FAILURE() << "\n" << excerpt(c->report(), 200, false) << c->tails();
        return;
    }
}

// The line and the files on their own, with a prefix to the command line.
bool runParts(Case& c, const std::vector<std::string>& arguments, std::vector<std::string> argv = {})
{
    argv.insert(argv.end(), {onPath("timeout"), std::to_string(setup.timeoutSeconds)});
    for (const std::string& word : c.wine().command(setup.parts, arguments))
        argv.push_back(word);
    const Ran parts = runToEnd(argv, std::chrono::seconds(setup.timeoutSeconds + 10));
    return parts.ok() || c.fail("win_parts_test " + joined(arguments) + " ended with " +
                                describe(parts.exit) + ":\n" + parts.said());
}

// A read started that waits for the clock's records (a minute away);
// orvelle.exe started with argument, through caller.exe when caller names
// options.
bool readWaitingForRecords(Case& c, const std::string& argument = "P1100RACE1",
                           const std::vector<std::string>& caller = {})
{
    c.freshRaceFolder();
    testkit::writeFile(c.file("scenario"), "answer 06\nrecord-delay 60000\nrecord \"0001\"\nend\n");
    c.startSim(c.file("scenario"));
    if (!c.start(argument, {}, -1, caller) || !c.press(Button::Read))
        return false;
    return waitFor(20s, [&] { return c.acks() >= 1; }) || c.fail("no ACK to the clock's answer");
}

const fs::path raceRecording = here.parent_path() / "race";

// The read recorded in race/ from a clock that takes 3.5 s over each record
// and the end mark (5 s of silence fails a read): the port is held some 15 s.
void startSlowRaceClock(Case& c)
{
    testkit::writeFile(c.file("scenario"),
                       "record-delay 3500\n" + testkit::readFile(raceRecording / "scenario"));
    c.startSim(c.file("scenario"));
}

// The read of race/ ends whole within limit: 0, FEN4X.TXT byte for byte as
// recorded, the old one kept aside and nothing else in the folder; the
// clock heard that read and nothing else: the command, again after the NAK,
// and the ACKs of the answer and of each record.
bool raceReadEndsWhole(Case& c, milliseconds limit = 30s)
{
    if (!c.finish(0, limit))
        return false;
    const fs::path folder = c.driveC() / "RACE1";
    if (!sameFile(raceRecording / "FEN4X.TXT", folder / "FEN4X.TXT"))
        return c.fail("FEN4X.TXT is not the records byte for byte");
    if (const std::string wrong =
            raceFolderWrong(folder, testkit::readFile(raceRecording / "FEN4X.TXT"), {race_table::oldFile});
        !wrong.empty())
        return c.fail(wrong);
    const std::string command(orv_tests::raceReadCommand);
    const std::string read = command + command + std::string(4, '\x06');
    return c.fromHost() == read || c.fail("the clock heard " + orv_tests::shownBytes(c.fromHost()) +
                                          "\n  not the read's " + orv_tests::shownBytes(read));
}

// orvelle.exe reads race/ from the slow clock, holding COM1 (its answer
// acknowledged).
bool readingSlowly(Case& c)
{
    c.freshRaceFolder();
    startSlowRaceClock(c);
    if (!c.start("P1100RACE1") || !c.press(Button::Read))
        return false;
    return waitFor(20s, [&] { return c.acks() >= 1; }) || c.fail("no ACK to the clock's answer");
}

// "Ler Prova" on COM1 while another run of ours holds it: the window shows
// the line's failure, then orvelle.exe ends with 3 and names the port and
// the holder on standard error. The wire and the race folder are for the
// caller to check.
bool refusedAtRead(Case& c)
{
    // The text stays for the failure's two seconds: watched from inside Wine.
    testkit::Process watch(testkit::Launch{c.wine().command(setup.inspect, {"watch", lineFailure, "60"}),
                                           {"LC_ALL=C.UTF-8"},
                                           nullptr,
                                           {},
                                           c.file("watch.out"),
                                           c.file("watch.err"),
                                           setup.work.string()});
    const auto watching = [&] { return watch.running(); };
    if (!waitFor(30s,
                 [&] {
                     return !watching() ||
                            testkit::readFile(c.file("watch.out")).find("watching") != std::string::npos;
                 }) ||
        !watching())
        return c.fail("inspect_window watch did not get going: " + testkit::readFile(c.file("watch.err")));
    // A click may get lost; one during the failure's pause is ignored.
    for (int tries = 0; tries < 6 && watching() && c.running(); ++tries) {
        c.click(Button::Read);
        waitFor(3s, [&] { return !watching() || !c.running(); });
    }
    if (!c.ends(3))
        return false;
    if (const testkit::Exit watched = watch.wait(5s); watched.timedOut || watched.code != 0)
        return c.fail(std::string("the window never showed \"") + lineFailure + "\"");
    static const std::regex says("^orvelle: COM1 .*: cannot open: held by another run of the clock drivers$");
    const std::vector<std::string> said = linesOf(c.errorText());
    return std::any_of(said.begin(), said.end(),
                       [](const std::string& line) { return std::regex_search(line, says); }) ||
           c.fail("standard error does not name the port and its holder:\n" + c.errorText());
}

// kordlink.exe on COM1, headless, in a folder of its own in the work folder
// (its file out.txt, its standard error stderr.txt).
class KordlinkRun {
public:
    KordlinkRun(const std::string& folder, const std::string& command,
                std::vector<std::string> environment = {})
        : folder_(setup.work / folder)
    {
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        environment.insert(environment.end(), {"WINEDEBUG=-all,err+all", "DISPLAY"});
        testkit::Launch launch{
            setup.wine->command((fs::path(setup.exe).parent_path() / "kordlink.exe").string(),
                                {"1", command, "out.txt"}),
            environment,
            nullptr,
            {},
            (folder_ / "stdout.txt").string(),
            (folder_ / "stderr.txt").string(),
            folder_.string()};
        launch.ownGroup = true;
        process_ = std::make_unique<testkit::Process>(launch);
    }
    bool running() { return process_->running(); }
    // How it ended; timedOut when it still runs after limit.
    testkit::Exit end(milliseconds limit) { return process_->wait(limit); }
    std::optional<std::string> output() const
    {
        return fs::exists(folder_ / "out.txt") ? std::optional(testkit::readFile(folder_ / "out.txt"))
                                               : std::nullopt;
    }
    std::string error() const { return testkit::readFile(folder_ / "stderr.txt"); }

private:
    fs::path folder_;
    std::unique_ptr<testkit::Process> process_;
};

// The line and the files on their own, the clock on COM1; three hours west
// of UTC, so that a file's time in UTC is not taken for its local time.
TEST(OrvelleWine, parts)
{
    runCase([](Case& c) {
        c.startSim();
        return runParts(c, {}, {onPath("env"), "TZ=<-03>3"});
    });
}

// A clock that stops the line with XOFF: a write held back is given up at
// the close instead of keeping the port.
TEST(OrvelleWine, held_back)
{
    runCase([](Case& c) {
        testkit::writeFile(c.file("scenario"), "answer 13\n");
        c.startSim(c.file("scenario"));
        return runParts(c, {"held-back"});
    });
}

// A disk that fills up mid-record, as a file size limit of 4 KiB: Wine then
// reports the write as failed, and the half record is cut back.
TEST(OrvelleWine, cut_back)
{
    runCase([](Case& c) {
        runToEnd(c.wine().command("cmd", {"/c", "echo"})); // the server starts outside the limit
        // Ignored here, ignored in the run: past the limit a write fails
        // instead of ending the program.
        const auto before = std::signal(SIGXFSZ, SIG_IGN);
        const bool passed = runParts(c, {"cut-back"}, {onPath("prlimit"), "--fsize=4096"});
        std::signal(SIGXFSZ, before);
        return passed;
    });
}

// The window read back through the system, a picture of it, then SAIR: no
// read, 9.
TEST(OrvelleWine, window)
{
    runCase([](Case& c) {
        if (!c.start("P1100RACE1"))
            return false;
        if (const Ran layout = c.inspect({"layout", "96"}); !layout.ok())
            return c.fail(layout.said());
        // The icon as the desktop gets it.
        const Ran icon = runToEnd({onPath("xprop"), "-id", c.window(), "_NET_WM_ICON"});
        if (icon.out.find("Icon (36 x 34)") == std::string::npos)
            return c.fail("no icon of 36 by 34");
        const fs::path picture = buildDir / "orvelle-window-wine.png";
        if (!c.inspect({"shot", "C:\\window.bmp"}).ok() ||
            !runToEnd({onPath("python3"), (here / "bmp_to_png.py").string(),
                       (c.driveC() / "window.bmp").string(), picture.string()})
                 .ok())
            return c.fail("no picture of the window");
        c.figure("picture: " + picture.string());
        return c.press(Button::Exit) && c.finish(9);
    });
}

// Enter on the focused "Ler Prova": NAK, then ACK and three records; the
// old FEN4X.TXT kept aside, as standard error says, FENLOG.TXT gone,
// FEN4X.TXT byte for byte as recorded and as the Linux program writes it for
// the same clock (when the native build has it), 0.
TEST(OrvelleWine, race_read)
{
    runCase([](Case& c) {
        const fs::path race = here.parent_path() / "race", written = c.driveC() / "RACE1" / "FEN4X.TXT";
        c.freshRaceFolder();
        c.startSim((race / "scenario").string());
        if (!c.start("P1100RACE1"))
            return false;
        c.keyTo(c.window(), "Return");
        if (!raceReadEndsWhole(c))
            return false;
        const fs::path folder = c.driveC() / "RACE1";
        const std::string notice =
            "orvelle: the records of the earlier read in C:\\RACE1\\FEN4X.TXT are kept in "
            "C:\\RACE1\\" +
            keptIn(folder).begin()->first;
        const std::vector<std::string> said = linesOf(testkit::readFile(c.file("orvelle.err")));
        if (std::find(said.begin(), said.end(), notice) == said.end())
            return c.fail("standard error does not say where the old records went:\n" + joined(said, "\n"));
        const fs::path bin = buildDir / "bin";
        if (::access((bin / "orvelle").c_str(), X_OK) != 0) {
            c.figure("no Linux orvelle in " + bin.string() + ": compared with the recorded file only");
            return true;
        }
        // The Linux program on the same display, with a clock and drive C
        // of its own.
        orv_tests::LinuxFace onLinux;
        fs::create_directories(onLinux.driveC() / "RACE1");
        onLinux.startClock((race / "scenario").string());
        if (!onLinux.startProgramWith(
                "P1100RACE1", {"LSAN_OPTIONS=suppressions=" + (here.parent_path() / "lsan.supp").string() +
                               ":print_suppressions=0"}) ||
            !onLinux.press(Button::Read) || !onLinux.finish(0, 30s, false))
            return c.fail("the Linux program:\n" + onLinux.report() + onLinux.tails());
        return sameFile(onLinux.driveC() / "RACE1" / "FEN4X.TXT", written) ||
               c.fail("FEN4X.TXT differs from the Linux program's");
    });
}

// The start argument's digit is the port: P9100RACE1 reads from COM9; and
// ORVELLE_COM1=COM12 takes P1100RACE1 to COM12. The clock is at the link the
// registry maps COM9 or COM12 to, COM1's link is not there; each read ends
// with 0.
TEST(OrvelleWine, port_digit)
{
    runCase([](Case& c) {
        struct Port {
            const char* argument;
            const char* name;
            const char* link;
            const char* environment;
        };
        bool passed = true;
        for (const Port& port : {Port{"P9100RACE1", "COM9", "com9", "ORVELLE_COM1"},
                                 Port{"P1100RACE1", "COM12", "com12", "ORVELLE_COM1=COM12"}}) {
            fs::remove(c.file("com1"));
            c.freshRaceFolder();
            c.startSim({}, {}, c.file(port.link));
            if (!c.start(port.argument, {port.environment})) {
                passed = false;
            } else if (!c.press(Button::Read) || !c.finish(0) ||
                       !fs::is_regular_file(c.driveC() / "RACE1" / "FEN4X.TXT") ||
                       fs::file_size(c.driveC() / "RACE1" / "FEN4X.TXT") == 0) {
                passed = c.fail(std::string("no records read from ") + port.name);
            }
            c.end();
        }
        return passed;
    });
}

// ORVELLE_TRACE: orvelle.exe keeps a wire log of its line holding the bytes
// the clock saw and where the old records went; fenmar-sim --replay plays
// its clock's side back, and orvelle.exe reads the same race from it, with
// the same status.
TEST(OrvelleWine, trace_replay)
{
    runCase([](Case& c) {
        const fs::path race = here.parent_path() / "race", trace = c.file("trace.log");
        c.freshRaceFolder();
        fs::remove(c.driveC() / "trace.log");
        c.startSim((race / "scenario").string());
        if (!c.start("P1100RACE1", {"ORVELLE_TRACE=C:\\trace.log"}) || !c.press(Button::Read) || !c.finish(0))
            return false;
        if (!fs::is_regular_file(c.driveC() / "trace.log") || fs::file_size(c.driveC() / "trace.log") == 0)
            return c.fail("no trace");
        fs::copy_file(c.driveC() / "trace.log", trace, fs::copy_options::overwrite_existing);
        const std::vector<std::string> notes = testkit::notesOf(trace);
        if (notes.empty() || notes.back() != "exit 0")
            return c.fail("the trace does not end with the exit status");
        // The run's header first, whatever the program noted before its line.
        if (notes.size() < 3 || notes[0].rfind("run ", 0) != 0 ||
            notes[1].rfind("program orvelle " CLOCKS_VERSION " on Windows", 0) != 0 ||
            notes[2] != "command orvelle P1100RACE1")
            return c.fail("the trace does not begin with the run's header: " +
                          (notes.empty() ? std::string("no notes") : notes[0]));
        if (std::none_of(notes.begin(), notes.end(), [](const std::string& note) {
                return note.find("are kept in C:\\RACE1\\FEN4X-") != std::string::npos;
            }))
            return c.fail("the trace does not say where the old records went");
        const std::string clockSaw = testkit::transcriptOf(c.simLog(), 1),
                          traced = testkit::transcriptOf(trace, 1);
        if (clockSaw != traced)
            return c.fail("the trace and the clock's log differ:\n  the clock's:\n" +
                          excerpt(clockSaw, 40, false) + "  the trace's:\n" + excerpt(traced, 40, false));
        c.freshRaceFolder();
        c.startSim({}, {"--replay", trace});
        if (!c.start("P1100RACE1") || !c.press(Button::Read) || !c.finish(0))
            return false;
        if (!sameFile(race / "FEN4X.TXT", c.driveC() / "RACE1" / "FEN4X.TXT"))
            return c.fail("the replayed read left another FEN4X.TXT");
        for (const std::string& note : testkit::notesOf(c.simLog()))
            if (note.find("replay differs") != std::string::npos)
                return c.fail(note);
        return true;
    });
}

// SAIR ends orvelle.exe at once, idle and mid-read: the window is not taken
// down before the process ends (Wine would wait 2 s for a window manager
// that this display does not have). The time taken is shown.
TEST(OrvelleWine, exit_at_once)
{
    runCase([](Case& c) {
        return c.start("P1100RACE1") && c.endsAfterSair("idle") && c.finish(9) && readWaitingForRecords(c) &&
               c.endsAfterSair("mid-read") && c.finish(9);
    });
}

// The management program made C:\Race1 and passes RACE1: the records go
// into the folder that is there, as Windows names are, 0.
TEST(OrvelleWine, folder_case)
{
    runCase([](Case& c) {
        fs::remove_all(c.driveC() / "RACE1");
        fs::remove_all(c.driveC() / "Race1");
        fs::create_directory(c.driveC() / "Race1");
        c.startSim();
        if (!c.start("P1100RACE1") || !c.press(Button::Read) || !c.finish(0))
            return false;
        const fs::path written = c.driveC() / "Race1" / "FEN4X.TXT";
        if (!fs::is_regular_file(written) || fs::file_size(written) == 0 || fs::exists(c.driveC() / "RACE1"))
            return c.fail("FEN4X.TXT is not in Race1");
        fs::remove_all(c.driveC() / "Race1");
        return true;
    });
}

// An old FEN4X.TXT that is not a plain file and cannot be deleted (a folder
// of that name): it stays, nothing is kept aside or goes to the clock, 7.
TEST(OrvelleWine, old_files_stay)
{
    runCase([](Case& c) {
        c.freshRaceFolder();
        fs::remove(c.driveC() / "RACE1" / "FEN4X.TXT");
        fs::create_directory(c.driveC() / "RACE1" / "FEN4X.TXT");
        c.startSim();
        if (!c.start("P1100RACE1") || !c.press(Button::Read) || !c.finish(7))
            return false;
        if (!fs::is_directory(c.driveC() / "RACE1" / "FEN4X.TXT") || !keptIn(c.driveC() / "RACE1").empty())
            return c.fail("the folder FEN4X.TXT was moved or kept aside");
        return c.commands() == 0 || c.fail("the command went to the clock");
    });
}

// Nothing at COM1: the line cannot be set up, 3; standard error says which
// port and why.
// COM1 missing: 3, and the reason on standard error in the user's language.
bool noPort(Case& c, const std::string& locale, const std::string& cannotOpen)
{
    c.freshRaceFolder();
    fs::remove(c.file("com1"));
    if (!c.start("P1100RACE1", {"LC_ALL=" + locale}) || !c.press(Button::Read) || !c.finish(3))
        return false;
    const std::string err = testkit::readFile(c.file("orvelle.err"));
    const std::regex says("^orvelle: COM1 \\(.*COM1\\): " + cannotOpen);
    for (const std::string& line : linesOf(err))
        if (std::regex_search(line, says))
            return true;
    return c.fail("standard error says:\n" + err);
}

TEST(OrvelleWine, no_port)
{
    runCase([](Case& c) { return noPort(c, "C.UTF-8", "cannot open"); });
}

TEST(OrvelleWine, no_port_in_portuguese)
{
    runCase([](Case& c) { return noPort(c, "pt_PT.UTF-8", "não foi possível abrir"); });
}

// A start argument of nine characters: the message box, no file touched, 2.
TEST(OrvelleWine, refused_argument)
{
    runCase([](Case& c) {
        c.freshRaceFolder();
        if (!c.start("P1100RACE") || !c.press(Button::Read))
            return false;
        const std::optional<std::string> box =
            c.expectBox(5s, "message box", "Erro no sistema.Solicite Assistência técnica.");
        if (!box)
            return false;
        if (!c.running())
            return c.fail("ended before the message box was closed");
        c.keyTo(*box, "Return");
        if (!c.finish(2))
            return false;
        const fs::path race = c.driveC() / "RACE1";
        return (testkit::readFile(race / "FEN4X.TXT") == race_table::oldFile &&
                fs::exists(race / "FENLOG.TXT") && keptIn(race).empty()) ||
               c.fail("old files touched");
    });
}

// The free hexadecimal send, its button hidden but live: 0281 typed into the
// input box goes out twice on COM1, the window stays; SAIR then ends with 9
// (no race read).
TEST(OrvelleWine, hex_send)
{
    runCase([](Case& c) {
        c.startSim();
        if (!c.start("P1100RACE1"))
            return false;
        if (!c.inspect({"press", "Command11"}).ok())
            return c.fail("could not press Texto Livre");
        const std::optional<std::string> box =
            c.expectBox(10s, "input box", "Texto para ser convertido e enviado(Digitar em hex)");
        if (!box)
            return false;
        c.keyTo(*box, "0");
        testkit::xdotool({"type", "281"});
        testkit::xdotool({"key", "Return"});
        const std::string twice("\x02\x81\x02\x81", 4);
        if (!waitFor(20s, [&] { return c.fromHost() == twice; })) {
            const std::string sent = c.fromHost();
            return c.fail("sent: " + wire::hex(wire::Bytes(sent.begin(), sent.end())));
        }
        if (!c.running())
            return c.fail("the program ended after the send");
        return c.press(Button::Exit) && c.finish(9);
    });
}

// The window closed by its frame with no read: 9.
TEST(OrvelleWine, close_idle)
{
    runCase([](Case& c) {
        if (!c.start("P1100RACE1"))
            return false;
        if (!c.inspect({"close"}).ok())
            return c.fail("could not close the window");
        return c.finish(9);
    });
}

// At 144 dpi every twip position scales with it; Tab and Enter press SAIR: 9.
// The prefix is back at 96 dpi afterwards, whatever the case gave.
TEST(OrvelleWine, window_144_dpi)
{
    runCase([](Case& c) {
        const auto at144 = [&] {
            if (!c.setDpi(144) || !c.start("P1100RACE1"))
                return false;
            if (const Ran layout = c.inspect({"layout", "144"}); !layout.ok())
                return c.fail(layout.said());
            c.keyTo(c.window(), "Tab");
            testkit::xdotool({"key", "Return"});
            return c.finish(9);
        };
        const bool passed = at144();
        c.end();
        return c.setDpi(96) && passed;
    });
}

// --- two runs of ours on COM1 at once: the port's lock refuses the second

// A second orvelle.exe presses "Ler Prova" while the first reads slowly: it
// is refused (3), sends nothing, writes no FEN4X.TXT in its folder; the
// first's read comes out whole, 0. The second has a folder of its own: in
// the first's it would keep the records stored so far aside before the
// port refuses it.
// Started as a management program starts it: asked for a hidden window
// (SW_HIDE, as many management programs do), orvelle.exe shows its window all the same, the only
// way to work it; the start argument in double quotes or with blanks after
// it, as callers build command lines, is taken, and the read begins.
TEST(OrvelleWine, started_by_callers)
{
    struct Way {
        const char* name;
        std::vector<std::string> caller;
    };
    const Way ways[] = {{"hidden", {"--sw-hide"}},
                        {"quoted", {"--raw", "\"P1100RACE1\""}},
                        {"trailing blanks", {"--raw", "P1100RACE1  "}}};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        runCase([&](Case& c) {
            const std::string argument = way.caller.front() == "--raw" ? "" : "P1100RACE1";
            return readWaitingForRecords(c, argument, way.caller) && c.endsAfterSair("mid-read") &&
                   c.finish(9);
        });
    }
}

TEST(OrvelleWine, port_held_by_orvelle)
{
    runCase([](Case& c) {
        const fs::path second = c.driveC() / "RACE2";
        fs::remove_all(second);
        fs::create_directories(second);
        if (!readingSlowly(c))
            return false;
        c.swapRuns();
        const bool refused = c.start("P1100RACE2") && refusedAtRead(c);
        c.swapRuns();
        if (!refused)
            return c.fail("(the second orvelle.exe)");
        if (!c.running())
            return c.fail("the first orvelle.exe ended before the second was refused");
        if (!raceReadEndsWhole(c, 60s))
            return false;
        const std::string wrong = raceFolderWrong(second, std::nullopt, {});
        return wrong.empty() || c.fail("RACE2: " + wrong);
    });
}

// kordlink.exe mid-GV from a slow clock: orvelle.exe is refused (3), sends
// nothing, writes no FEN4X.TXT; kordlink's file and the wire are GV's as
// recorded, 0.
TEST(OrvelleWine, port_held_by_kordlink)
{
    runCase([](Case& c) {
        const fs::path race = c.driveC() / "RACE1", gv = fs::path(KORDLINK_GOLDEN_DIR) / "gv";
        fs::remove_all(race);
        fs::create_directories(race);
        // The window first: its start-up costs nothing of the hold.
        if (!c.start("P1100RACE1"))
            return false;
        testkit::writeFile(c.file("slow.scn"), held_port::slowGvClock);
        testkit::Simulator clock("talvix-sim", setup.work.string(), c.file("slow.scn"));
        KordlinkRun holder("kordlink", "GV");
        if (!waitFor(60s, [&] { return clock.hostBytes() > 0 || !holder.running(); }) || !holder.running())
            return c.fail("kordlink.exe did not reach the clock:\n" + holder.error());
        if (!refusedAtRead(c))
            return false;
        if (!holder.running())
            return c.fail("kordlink.exe ended before orvelle.exe was refused");
        const testkit::Exit held = holder.end(90s);
        c.wine().stopServer();
        clock.stop();
        if (held.timedOut || held.signal != 0 || held.code != 0)
            return c.fail("kordlink.exe ended with " + describe(held) + ":\n" + holder.error());
        if (holder.output() != testkit::readFile(gv / "expected.out"))
            return c.fail("kordlink.exe's file is not GV's");
        if (const std::string wire = clock.transcript(); wire != testkit::readFile(gv / "expected.wire"))
            return c.fail("the wire is not kordlink's GV alone:\n" + excerpt(wire, 40, false));
        const std::string wrong = raceFolderWrong(race, std::nullopt, {});
        return wrong.empty() || c.fail(wrong);
    });
}

// orvelle.exe mid-read from a slow clock: kordlink.exe is refused, sending
// nothing; the read comes out whole, 0.
TEST(OrvelleWine, kordlink_refused)
{
    runCase([](Case& c) {
        if (!readingSlowly(c))
            return false;
        KordlinkRun refused("kordlink", "GS", {held_port::refusedTimeLimit});
        const testkit::Exit exit = refused.end(60s);
        if (const std::string wrong = held_port::refusalWrong(exit, refused.output(), refused.error());
            !wrong.empty())
            return c.fail(wrong);
        if (!c.running())
            return c.fail("orvelle.exe ended before kordlink.exe was refused");
        return raceReadEndsWhole(c, 60s);
    });
}

// orvelle.exe killed mid-read (SIGKILL to its group, as TerminateProcess):
// the lock goes with it, and the next run on COM1 reads race/ from a fresh
// clock, 0. Wine's server, which keeps the lock, is started beforehand so
// that it outlives the kill.
TEST(OrvelleWine, kill_frees_port)
{
    runCase([](Case& c) {
        if (!c.wine().startServer())
            return c.fail("Wine's server did not start");
        if (!readingSlowly(c))
            return false;
        c.kill();
        if (!waitFor(30s, [&] { return !c.running(); }))
            return c.fail("orvelle.exe outlived SIGKILL");
        c.startSim((raceRecording / "scenario").string());
        return c.start("P1100RACE1") && c.press(Button::Read) && raceReadEndsWhole(c);
    });
}

// --- the race-read scenarios of race_table/scenarios.txt, a case each

std::string tableError;

std::vector<race_table::Row> tableRows()
{
    const std::optional<std::vector<race_table::Row>> rows = race_table::readFile(RACE_TABLE, tableError);
    return rows ? *rows : std::vector<race_table::Row>{};
}

class RaceTable : public testing::TestWithParam<race_table::Row> {};

// Through the steps the Linux program's table takes too; a kill is
// TerminateProcess, and the disk's room is given from the start (Wine's
// server, started beforehand, is not limited with the program).
TEST_P(RaceTable, read)
{
    runCase([&row = GetParam()](Case& c) { return readRaceTableRow(c, row); });
}

INSTANTIATE_TEST_SUITE_P(table, RaceTable, testing::ValuesIn(tableRows()),
                         [](const testing::TestParamInfo<race_table::Row>& info) { return info.param.name; });

int usage()
{
    std::cerr
        << "usage: orvelle_wine_cases --work DIR --exe ORVELLE_EXE --inspect INSPECT_EXE --parts PARTS_EXE "
           "[CASE...] [--gtest_...]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    std::vector<std::string> cases;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        const bool valued = i + 1 < argc;
        if (word == "--work" && valued)
            setup.work = argv[++i];
        else if (word == "--exe" && valued)
            setup.exe = argv[++i];
        else if (word == "--inspect" && valued)
            setup.inspect = argv[++i];
        else if (word == "--parts" && valued)
            setup.parts = argv[++i];
        else if (word.rfind("-", 0) == 0)
            return usage();
        else // table_NAME: a row of the table; else a case by its name
            cases.push_back(word.rfind("table_", 0) == 0 ? "table/RaceTable.read/" + word.substr(6)
                                                         : "OrvelleWine." + word);
    }
    if (setup.work.empty() || setup.exe.empty() || setup.inspect.empty() || setup.parts.empty())
        return usage();
    std::string error;
    setup.wine = testkit::Wine::fromEnvironment(error);
    if (!setup.wine) {
        std::cerr << "orvelle_wine_cases: " << error << "\n";
        return 2;
    }
    if (std::getenv("DISPLAY") == nullptr) {
        std::cerr << "orvelle_wine_cases: no DISPLAY: run this through its run.sh\n";
        return 2;
    }
    if (!tableError.empty()) {
        std::cerr << "orvelle_wine_cases: " << RACE_TABLE << ": " << tableError << "\n";
        return 2;
    }
    if (const char* seconds = std::getenv("ORVELLE_WINE_TIMEOUT"); seconds != nullptr && *seconds != '\0')
        setup.timeoutSeconds = std::atoi(seconds);
    if (!cases.empty())
        GTEST_FLAG_SET(filter, joined(cases, ":"));
    return RUN_ALL_TESTS();
}

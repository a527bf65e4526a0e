// drive-window: orvelle's real window driven on an X display against
// fenmar-sim, as a person at the club does: the clock on a pseudo-terminal
// linked as COM1, orvelle started with a start argument (or by a program
// that calls it), a button pressed with the mouse, the program left to end
// by itself. What the demo, the package tests and the replay test run.
#include "clock_heard.hpp"
#include "process.hpp"
#include "simulator.hpp"
#include "temp_files.hpp"
#include "wait.hpp"
#include "window_run.hpp"
#include "x_display.hpp"

#include <csignal>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Printed to stderr whenever parse finds nothing usable; main then ends with 125, the same status
// the driver gives for its own failures.
constexpr const char* usage = R"(Usage: drive-window [options] BIN-DIR [-- CALLER [ARGUMENT...]]
  BIN-DIR holds orvelle and fenmar-sim (and grab_window for --shot).
  --arg ARG          orvelle's start argument (default P1100RACE1)
  --scenario FILE    fenmar-sim's scenario (default: its built-in clock)
  --replay LOG       fenmar-sim plays the clock's side of a wire log instead
  --sim-option OPT   one more fenmar-sim option (repeatable), e.g. --exit-after-end
  --no-sim           no clock at all: COM1 names a device that is not there
  --press BUTTON     read ("Ler Prova", default), exit ("SAIR") or none
  --shot FILE        a picture of the window before the press (grab_window)
  --work DIR         where the files are left (default: a new folder, named on
                     stderr); an existing DIR is used as it is
  --display :N       an X display that is already running (default: an Xvfb
                     of its own, on a free display it picks itself)
  --timeout S        how long orvelle may take to end after the press (default 60)
  -- CALLER ...      a program that starts orvelle itself, started instead of
                     orvelle with this environment and QT_QPA_PLATFORM=xcb; its
                     window is driven and its end awaited. --arg is not used,
                     drive_c is left as it is, and its standard output and
                     error go to orvelle.out and orvelle.err.
Left in DIR: drive_c/ (drive C:; when the run creates it, it holds the race
folder named by the argument, e.g. RACE1 for P1100RACE1), com1 (the link),
sim.log (fenmar-sim's wire log), sim.out, sim.err, sim.ready, orvelle.out,
orvelle.err, and status (orvelle's or the caller's exit status as a number).
Exit status: orvelle's own (the caller's); 125 when the driver could not do
its part (no window, a press that never took, still running after the
timeout), with the reason on stderr.
)";

// A signal that asks the driver to stop: what it started is ended on the way out.
volatile std::sig_atomic_t g_stopSignal = 0;
// Only records which signal came, as a handler may; run notices it through stopped() while
// pressing and waiting, and returns through fail so the Driver's members are ended on the way out.
extern "C" void noteStop(int signal) { g_stopSignal = signal; }

struct Options {
    std::string arg = "P1100RACE1";
    std::string scenario;
    std::vector<std::string> simOptions;
    bool sim = true;
    std::string press = "read";
    std::string shot;
    std::string work;
    std::string display;
    double timeout = 60;
    std::string bin;
    std::vector<std::string> caller;
};

// As `cd DIR && pwd` gives it: no "." or "..", no slash at the end.
std::string absolute(const std::string& path)
{
    // An absolute path with a slash at the end ends in an empty filename after normalising, e.g.
    // "/tmp/w/" becomes "/tmp/w" here; the root "/" is kept as it is.
    fs::path normal = fs::absolute(path).lexically_normal();
    if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path())
        normal = normal.parent_path();
    return normal.string();
}

std::optional<Options> parse(int argc, char** argv)
{
    Options o;
    // Everything after the first "--" is the caller's command line; end then marks where the
    // driver's own words stop, so BIN-DIR is the word just before it.
    std::vector<std::string> words(argv + 1, argv + argc);
    std::size_t end = words.size();
    for (std::size_t i = 0; i < words.size(); ++i)
        if (words[i] == "--") {
            o.caller.assign(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
            end = i;
            break;
        }
    // No words before "--" means there is no BIN-DIR; a "--" with nothing after it names no
    // caller. Both are usage errors.
    if (end == 0 || (end < words.size() && o.caller.empty()))
        return std::nullopt;
    o.bin = words[end - 1];
    // Options come in pairs and never reach BIN-DIR at words[end - 1]. For "--no-sim BIN" (end 2):
    // i is 0, --i wraps the unsigned index, and i += 2 brings it to 1, where 1 + 1 < 2 stops the
    // loop with BIN-DIR untouched.
    for (std::size_t i = 0; i + 1 < end; i += 2) {
        const std::string& option = words[i];
        if (option == "--no-sim") {
            o.sim = false;
            --i;
            continue;
        }
        // For "--arg BIN" (end 2) at i 0, 0 + 2 >= 2: the only word left is BIN-DIR, so the option
        // has no value of its own.
        if (i + 2 >= end)
            return std::nullopt; // an option without its value, or BIN-DIR taken for one
        const std::string& value = words[i + 1];
        if (option == "--arg")
            o.arg = value;
        else if (option == "--scenario")
            o.scenario = absolute(value);
        else if (option == "--replay")
            o.simOptions.push_back("--replay=" + absolute(value));
        else if (option == "--sim-option")
            o.simOptions.push_back(value);
        else if (option == "--press")
            o.press = value;
        else if (option == "--shot")
            o.shot = absolute(value);
        else if (option == "--work")
            o.work = value;
        else if (option == "--display")
            o.display = value;
        else if (option == "--timeout") {
            // The whole value must be one positive number: "5s" reads 5 but leaves "s", so eof()
            // is false and the options are refused.
            std::istringstream number(value);
            if (!(number >> o.timeout) || !number.eof() || o.timeout <= 0)
                return std::nullopt;
        } else
            return std::nullopt;
    }
    // BIN-DIR is checked as given, relative to the current folder, before it is made absolute for
    // the launches.
    if (!fs::is_directory(o.bin) || (o.press != "read" && o.press != "exit" && o.press != "none"))
        return std::nullopt;
    o.bin = absolute(o.bin);
    return o;
}

// Truncates toward zero, so 0.0005 s gives 0 ms.
std::chrono::milliseconds seconds(double s)
{
    return std::chrono::milliseconds(static_cast<long long>(s * 1000));
}

class Driver {
public:
    explicit Driver(Options options) : o_(std::move(options)) {}

    int run()
    {
        if (o_.work.empty()) {
            // mkdtemp replaces the XXXXXX in the buffer itself, so pattern ends up holding the
            // folder it made.
            std::string pattern = (fs::temp_directory_path() / "drive-window-XXXXXX").string();
            if (::mkdtemp(pattern.data()) == nullptr)
                return fail("no work folder");
            o_.work = pattern;
            std::cerr << "drive-window: files in " << o_.work << "\n";
        }
        // An existing --work folder is used as it is; canonical then gives every later file an
        // absolute path with links resolved.
        fs::create_directories(o_.work);
        work_ = fs::canonical(o_.work);
        // Set in the driver's own environment, so every process it starts opens that display.
        if (!o_.display.empty())
            ::setenv("DISPLAY", o_.display.c_str(), 1);
        else {
            display_ = std::make_unique<testkit::OwnDisplay>();
            if (!display_->up())
                return fail(display_->error());
        }
        if (o_.sim) {
            try {
                // The simulator is started here, before orvelle, so the clock is already on com1
                // when orvelle opens it.
                sim_ = std::make_unique<testkit::Simulator>(testkit::SimulatorSetup{
                    "fenmar-sim", work_.string(), o_.scenario, o_.simOptions, {}, o_.bin, 0, true});
            } catch (const std::exception& e) {
                return fail(std::string("fenmar-sim did not come up: ") + e.what());
            }
        } else
            fs::remove(work_ / "com1");
        // startWindow gives an empty string on success and the reason otherwise.
        if (const std::string why = startWindow(); !why.empty())
            return fail(why);
        // The picture is taken before any press, with up to 30 s for grab_window; its stderr is
        // passed through whether or not it succeeds.
        if (!o_.shot.empty()) {
            testkit::Launch grabWindow;
            grabWindow.argv = {o_.bin + "/grab_window", window_.window(), o_.shot};
            grabWindow.environment = {"QT_QPA_PLATFORM=xcb"};
            const testkit::Finished grab = testkit::runToEnd(grabWindow, 30s);
            std::cerr << grab.error;
            if (grab.exit.timedOut || grab.exit.code != 0)
                return fail("no picture of the window");
        }
        // With "none" nothing is pressed, and the program is only awaited until it ends or the
        // timeout passes.
        if (o_.press != "none" && !press())
            return fail("the press on " + o_.press + " did not take");
        // waitFor is false only on timeout; stopped() is tested again because a signal also ends
        // the wait early while waitFor still reports true.
        if (!testkit::waitFor(seconds(o_.timeout), [&] { return stopped() || !window_.running(); }) ||
            stopped()) {
            std::ostringstream timeout;
            timeout << o_.timeout;
            return fail(stopped() ? "stopped by signal " + std::to_string(g_stopSignal)
                                  : "orvelle still runs " + timeout.str() + " s after the press");
        }
        // A clock stopped takes in what was still on the line first.
        if (sim_)
            sim_->stop();
        // The status is written to the work folder before it becomes the driver's own exit status.
        const int status = window_.status();
        testkit::writeFile(work_ / "status", std::to_string(status) + "\n");
        return status;
    }

private:
    static bool stopped() { return g_stopSignal != 0; }

    std::string file(const char* name) const { return (work_ / name).string(); }

    // orvelle (or the caller) started and its window found; the reason when not.
    std::string startWindow()
    {
        testkit::Launch launch;
        launch.outputFile = file("orvelle.out");
        launch.errorFile = file("orvelle.err");
        if (!o_.caller.empty()) {
            launch.argv = o_.caller;
            // A bare command name is looked up on PATH, since argv[0] is started as a path.
            if (launch.argv[0].find('/') == std::string::npos)
                launch.argv[0] = testkit::onPath(launch.argv[0]);
            launch.environment = {"QT_QPA_PLATFORM=xcb"};
            // orvelle goes with its caller when the driver ends them.
            launch.ownGroup = true;
            std::string why;
            return window_.start(launch, why) ? std::string() : why;
        }
        // drive_c is made only when absent, with the race folder named from the sixth character of
        // the argument on: "P1100RACE1" gives drive_c/RACE1. An argument of five characters or
        // fewer makes drive_c alone.
        if (!fs::exists(work_ / "drive_c"))
            fs::create_directories(work_ / "drive_c" /
                                   (o_.arg.size() > 5 ? o_.arg.substr(5) : std::string()));
        launch.argv = {o_.bin + "/orvelle", o_.arg};
        // orvelle's COM1 and drive C are pointed at files in the work folder, so nothing outside
        // it is touched.
        launch.environment = {"ORVELLE_COM1=" + file("com1"), "ORVELLE_DRIVE_C=" + file("drive_c"),
                              "QT_QPA_PLATFORM=xcb"};
        std::string why;
        std::ostringstream notes;
        const bool shown = window_.startAgainIfNoDisplay(launch, why, notes);
        std::istringstream told(notes.str());
        // Notes are relayed to stderr; lines indented by four spaces continue the line before them
        // and get no prefix.
        for (std::string line; std::getline(told, line);)
            std::cerr << (line.starts_with("    ") ? "" : "drive-window: ") << line << "\n";
        return shown ? std::string() : why;
    }

    std::size_t commands() const
    {
        try {
            // A log that cannot be read, e.g. with no clock, counts as no command at all.
            return orv_tests::raceReadCommandsLogged((work_ / "sim.log").string());
        } catch (const std::exception&) {
            return 0;
        }
    }

    // A press on read took once the clock heard one more race-read command
    // (a second run on the same clock: its own command is the one that
    // counts); without a clock nothing on a line shows it, and the clicks
    // are taken for it.
    bool press()
    {
        const bool read = o_.press == "read";
        // Taken before the press, so a clock already spoken to by an earlier run only counts the
        // command this press causes.
        const std::size_t before = commands();
        const bool took = window_.press(read ? orv_tests::Button::Read : orv_tests::Button::Exit,
                                        [&] { return stopped() || (read && commands() > before); });
        // With no clock nothing can confirm a read, so a read press counts as taken once the
        // clicks were made.
        return (took && !stopped()) || (read && !sim_);
    }

    int fail(const std::string& why) const
    {
        std::cerr << "drive-window: " << why << "\n";
        if (!work_.empty()) {
            // The clock's stderr and its wire log follow the reason, so a failed run shows what
            // the line carried.
            std::cerr << testkit::readFile(work_ / "sim.err");
            if (const std::string log = testkit::readFile(work_ / "sim.log"); !log.empty())
                std::cerr << "--- fenmar-sim log\n" << log;
        }
        return 125;
    }

    Options o_;
    fs::path work_;
    // Ended in the reverse order: orvelle, the clock, the display.
    std::unique_ptr<testkit::OwnDisplay> display_;
    std::unique_ptr<testkit::Simulator> sim_;
    orv_tests::WindowRun window_;
};

} // namespace

int main(int argc, char** argv)
{
    const std::optional<Options> options = parse(argc, argv);
    if (!options) {
        std::cerr << usage;
        return 125;
    }
    // No SA_RESTART flag is set; the handler only stores the signal number.
    struct sigaction stop {};
    stop.sa_handler = noteStop;
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    // An exception escaping the Driver, e.g. from a filesystem call, is also reported as the
    // driver's own failure with status 125.
    try {
        return Driver(*options).run();
    } catch (const std::exception& e) {
        std::cerr << "drive-window: " << e.what() << "\n";
        return 125;
    }
}

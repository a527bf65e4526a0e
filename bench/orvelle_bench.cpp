// Figures of orvelle against fenmar-sim on an X display of its own: CPU
// while a race read waits, peak resident memory, the pace of a read of 200
// records, and time from start to a shown window. Run by
// bench/orvelle_bench.sh; about a minute and a half.
// Usage: orvelle_bench BIN-DIR   (BIN-DIR holds orvelle and fenmar-sim)
#include "clock_heard.hpp"
#include "process.hpp"
#include "simulator.hpp"
#include "temp_files.hpp"
#include "wait.hpp"
#include "window_run.hpp"
#include "wire_log.hpp"
#include "x_display.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The reason a run could not give its figures: what it started is ended on
// the way out.
[[noreturn]] void quit(const std::string& why) { throw std::runtime_error(why); }

// SIGTERM (timeout's) or SIGINT: the bench gives up at its next wait.
volatile std::sig_atomic_t g_stopSignal = 0;
extern "C" void noteStop(int signal) { g_stopSignal = signal; }
void stopIfAsked()
{
    if (g_stopSignal != 0)
        quit("stopped by signal " + std::to_string(g_stopSignal));
}

long long nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// CPU time of every thread of a process, in nanoseconds (scheduler accounting).
long long cpuNs(pid_t pid)
{
    long long sum = 0;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::istringstream stat(testkit::readFile(task.path() / "schedstat"));
        long long ns = 0;
        if (stat >> ns)
            sum += ns;
    }
    return sum;
}

std::string format(const char* pattern, double a, double b = 0, double c = 0)
{
    char text[128];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

std::string pct(long long cpu, long long wall)
{
    return format("%.3f %% (%.1f ms CPU in %.0f ms)",
                  100.0 * static_cast<double>(cpu) / static_cast<double>(wall),
                  static_cast<double>(cpu) / 1e6, static_cast<double>(wall) / 1e6);
}

void waitAbove0(const char* what, const std::function<std::size_t()>& counter, std::chrono::seconds limit)
{
    const bool above0 = testkit::waitFor(
        limit, [&] { return g_stopSignal != 0 || counter() > 0; }, 20ms);
    stopIfAsked();
    if (!above0)
        quit(std::string(what) + " stayed 0");
}

// /usr/bin/time -f "%M %e %U %S": the figures are time.out's last line (a
// run that fails has a line before them).
struct Figures {
    long rssKiB = 0;
    std::string wall, user, system;
};

class Bench {
public:
    Bench(std::string bin, const fs::path& work) : bin_(std::move(bin)), work_(work) {}

    void startSim(const std::string& scenario)
    {
        testkit::writeFile(work_ / "scenario", scenario + "\n");
        sim_.reset();
        try {
            sim_ = std::make_unique<testkit::Simulator>(testkit::SimulatorSetup{
                "fenmar-sim", work_.string(), (work_ / "scenario").string(), {}, {}, bin_, 0, true});
        } catch (const std::exception& e) {
            quit(std::string("fenmar-sim did not come up: ") + e.what());
        }
    }
    void stopSim()
    {
        if (sim_)
            sim_->stop();
    }

    // Under /usr/bin/time, the window shown, "Ler Prova" clicked until the
    // command reaches the clock.
    void startOrvelle(const std::string& arg)
    {
        if (!fs::exists(work_ / "drive_c"))
            fs::create_directories(work_ / "drive_c" / arg.substr(5));
        testkit::Launch launch;
        launch.argv = {"/usr/bin/time",   "-f", "%M %e %U %S", "-o", (work_ / "time.out").string(),
                       bin_ + "/orvelle", arg};
        launch.environment = {"ORVELLE_COM1=" + (work_ / "com1").string(),
                              "ORVELLE_DRIVE_C=" + (work_ / "drive_c").string()};
        launch.outputFile = (work_ / "orvelle.out").string();
        launch.errorFile = (work_ / "orvelle.err").string();
        window_ = std::make_unique<orv_tests::WindowRun>();
        std::string why;
        if (!window_->startAgainIfNoDisplay(launch, why, std::cerr))
            quit(why);
        orvelle_ = testkit::childNamed(window_->process()->pid(), "orvelle");
        if (orvelle_ < 0)
            quit("orvelle did not start");
        const std::size_t before = commands();
        if (!window_->press(orv_tests::Button::Read, [&] { return commands() > before; }))
            quit("the press on read did not take");
    }

    // Left 30 s to end by itself, else killed.
    Figures waitOrvelle()
    {
        if (!window_->waitForEnd(30s)) {
            ::kill(orvelle_, SIGKILL);
            window_->waitForEnd(10s);
        }
        window_.reset();
        std::istringstream lines(testkit::readFile(work_ / "time.out"));
        std::string last;
        for (std::string line; std::getline(lines, line);)
            if (!line.empty())
                last = line;
        Figures figures;
        std::istringstream(last) >> figures.rssKiB >> figures.wall >> figures.user >> figures.system;
        return figures;
    }

    long long cpu() const { return cpuNs(orvelle_); }
    std::size_t commands() const { return counted(orv_tests::raceReadCommandsLogged); }
    std::size_t acks() const { return counted(orv_tests::acksLogged); }
    std::size_t endMarks() const { return counted(orv_tests::endMarksLogged); }
    const fs::path& work() const { return work_; }

private:
    std::size_t counted(std::size_t (*count)(const std::string&)) const
    {
        try {
            return count((work_ / "sim.log").string());
        } catch (const std::exception&) {
            return 0; // no log yet
        }
    }

    std::string bin_;
    fs::path work_;
    std::unique_ptr<testkit::Simulator> sim_;
    std::unique_ptr<orv_tests::WindowRun> window_;
    pid_t orvelle_ = -1;
};

void sleepFor(double seconds)
{
    testkit::waitFor(
        std::chrono::milliseconds(static_cast<long long>(seconds * 1000)), [] { return g_stopSignal != 0; },
        5ms);
    stopIfAsked();
}

// A clock that answers ACK, then hands over this many records and its end mark.
std::string readOf(int records)
{
    std::string scenario = "answer 06";
    for (int i = 1; i <= records; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%04d", i);
        scenario += "\nrecord \"" + std::string(number) + " PT-2026-00" + std::to_string(i) + " 10:15:32\"";
    }
    return scenario + "\nend";
}

int printFigures(const std::string& bin)
{
    testkit::OwnDisplay display;
    if (!display.up())
        quit(display.error());
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    std::cout << std::unitbuf; // each figure as soon as it is known
    testkit::TempDir work("orvelle-bench");
    Bench bench(bin, work.path());

    std::cout << "== orvelle: CPU while a race read waits (target <= 1 % of the wait)\n";
    const int records = 10;
    bench.startSim(readOf(records));
    bench.startOrvelle("P1500RACE1");
    // From the command to the end mark: the answer wait and 10 record waits of 500 ms.
    const long long c0 = bench.cpu(), t0 = nowNs();
    waitAbove0(
        "the clock's end marks", [&] { return bench.endMarks(); }, 30s);
    const long long c1 = bench.cpu(), t1 = nowNs();
    // Then 6 s of "Ligação Terminada", the program doing nothing but wait.
    sleepFor(1);
    const long long c2 = bench.cpu(), t2 = nowNs();
    sleepFor(4);
    const long long c3 = bench.cpu(), t3 = nowNs();
    const Figures whole = bench.waitOrvelle();
    bench.stopSim();
    std::cout << "command: fenmar-sim with " << records
              << " records; orvelle P1500RACE1 (readDelay 500 ms); CPU from /proc/PID/task/*/schedstat\n";
    std::cout << "  record waits (command to end mark): " << pct(c1 - c0, t1 - t0) << "\n";
    // Each record: its 500 ms pause (its bytes came long before), the ACK's
    // way out and back.
    std::cout << "  per record ((command to end mark - 200 ms answer wait) / " << records
              << "): " << format("%.1f ms", (static_cast<double>(t1 - t0) / 1e6 - 200) / records) << "\n";
    std::cout << "  'Ligação Terminada' pause:          " << pct(c3 - c2, t3 - t2) << "\n";
    std::cout << "  whole run, /usr/bin/time -f '%M %e %U %S': " << whole.user << "+" << whole.system
              << " s CPU in " << whole.wall << " s, peak RSS " << whole.rssKiB / 1024 << " MB\n";
    long peakRss = whole.rssKiB;

    std::cout << "== orvelle: CPU while the clock is silent mid-read (target <= 0.3 % in every run)\n";
    std::cout << "command: fenmar-sim 'answer 06 / record / silent'; orvelle P1100RACE1; 4 s of the silence; "
                 "3 runs\n";
    for (int run = 1; run <= 3; ++run) {
        bench.startSim("answer 06\nrecord \"0001\"\nsilent");
        bench.startOrvelle("P1100RACE1");
        waitAbove0(
            "ACKs", [&] { return bench.acks(); }, 10s);
        sleepFor(0.5);
        const long long s0 = bench.cpu(), w0 = nowNs();
        sleepFor(4);
        const long long s1 = bench.cpu(), w1 = nowNs();
        const Figures figures = bench.waitOrvelle();
        bench.stopSim();
        std::cout << "  silent clock, run " << run << ": " << pct(s1 - s0, w1 - w0) << "\n";
        peakRss = std::max(peakRss, figures.rssKiB);
    }

    std::cout << "== orvelle: CPU after the line hangs up (the 2 s failure message, then the end)\n";
    bench.startSim("answer 06\nrecord \"0001\"\nhangup");
    bench.startOrvelle("P1100RACE1");
    testkit::waitFor(
        5s, [&] { return !fs::is_symlink(bench.work() / "com1"); }, 20ms);
    const long long h0 = bench.cpu(), u0 = nowNs();
    sleepFor(1.5);
    const long long h1 = bench.cpu(), u1 = nowNs();
    const Figures hungUp = bench.waitOrvelle();
    bench.stopSim();
    std::cout
        << "command: fenmar-sim 'answer 06 / record / hangup'; orvelle P1100RACE1; 1.5 s after fenmar-sim "
           "closed the terminal\n";
    std::cout << "  hung-up line: " << pct(h1 - h0, u1 - u0) << "\n";
    peakRss = std::max(peakRss, hungUp.rssKiB);

    std::cout << "== orvelle: pace of a read (target <= 1.02 times the record pauses)\n";
    {
        const int many = 200;
        bench.startSim(readOf(many));
        bench.startOrvelle("P1100RACE1");
        waitAbove0(
            "the clock's end marks", [&] { return bench.endMarks(); }, 120s);
        const Figures run = bench.waitOrvelle();
        bench.stopSim();
        peakRss = std::max(peakRss, run.rssKiB);
        // From the first ACK to the end mark, on the clock's own log: the
        // record pauses of the records and the end mark, and what the read
        // adds to them.
        const std::vector<wire::Entry> log = wire::parse(testkit::readFile(bench.work() / "sim.log")).entries;
        std::int64_t firstAck = -1, endMark = -1;
        for (const wire::Entry& e : log) {
            if (firstAck < 0 && e.tag == wire::Tag::Host && e.bytes == wire::Bytes{0x06})
                firstAck = e.micros;
            if (e.tag == wire::Tag::Clock && e.bytes == wire::Bytes{0x04})
                endMark = e.micros;
        }
        if (firstAck < 0 || endMark < firstAck)
            quit("the clock's log has no ACK and end mark in order");
        const double pauses = (many + 1) * 100.0;
        const double took = static_cast<double>(endMark - firstAck) / 1000.0;
        std::cout << "command: fenmar-sim with " << many
                  << " records sent at once after each ACK; orvelle P1100RACE1 (readDelay 100 ms)\n";
        std::cout << "  first ACK to end mark: " << format("%.0f ms, ", took)
                  << format("%.3f times the %.0f ms of record pauses", took / pauses, pauses) << "\n";
    }

    std::cout << "== orvelle: peak resident memory (target <= 60 MB)\n";
    std::cout << "command: /usr/bin/time -f %M over the runs above\n";
    std::cout << "  peak RSS: " << peakRss / 1024 << " MB (" << peakRss << " kB)\n";

    std::cout << "== orvelle: time from start to a shown window (target <= 0.5 s)\n";
    std::cout << "command: start orvelle P1100XXXXX, poll 'xdotool search --onlyvisible --name' until the "
                 "window is "
                 "mapped; 5 runs\n";
    std::vector<long long> times;
    bool startedAgain = false;
    for (int run = 1; run <= 5; ++run) {
        const long long start = nowNs();
        testkit::Launch launch;
        launch.argv = {bin + "/orvelle", "P1100XXXXX"};
        auto orvelle = std::make_unique<testkit::Process>(launch);
        long long shown = 0;
        bool ended = false;
        for (int poll = 0; poll < 2000 && shown == 0 && !ended; ++poll) {
            stopIfAsked();
            if (!testkit::windowsNamed(orv_tests::windowTitle).empty())
                shown = nowNs();
            else if (const testkit::Exit exit = orvelle->wait(0ms); !exit.timedOut) {
                // The toolkit giving up on a loaded display (status 10):
                // the run once more, as the window's tests start it again.
                if (exit.code != 10 || startedAgain)
                    quit("orvelle ended with " + std::to_string(exit.code) + " before showing its window");
                std::cerr
                    << "orvelle_bench: orvelle ended with 10 before showing its window: starting it again\n";
                startedAgain = ended = true;
            }
        }
        if (ended) {
            --run;
            continue;
        }
        if (shown == 0)
            quit("no window");
        times.push_back((shown - start) / 1000000);
        orvelle->signal(SIGTERM);
        orvelle->wait(10s);
        orvelle.reset();
        testkit::waitFor(
            2s, [] { return testkit::windowsNamed(orv_tests::windowTitle, false).empty(); }, 20ms);
    }
    std::vector<long long> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    std::cout << "  start to shown window, ms:";
    for (const long long ms : times)
        std::cout << " " << ms;
    std::cout << " (sorted: ";
    for (const long long ms : sorted)
        std::cout << ms << " ";
    std::cout << "; median " << sorted[2] << " ms)\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || !fs::is_directory(argv[1])) {
        std::cerr << "Usage: orvelle_bench BIN-DIR\n";
        return 1;
    }
    struct sigaction stop {};
    stop.sa_handler = noteStop;
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    try {
        return printFigures(fs::canonical(argv[1]).string());
    } catch (const std::exception& e) {
        std::cerr << "orvelle_bench: " << e.what() << "\n";
        return 1;
    }
}

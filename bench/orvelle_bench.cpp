// Figures of orvelle against fenmar-sim on an X display of its own: CPU
// while a race read waits, peak resident memory, the pace of a read of 200
// records, and time from start to a shown window; for the Linux program, or
// for orvelle.exe under Wine (with the CPU of Wine's own processes apart).
// Run by bench/orvelle_bench.sh and bench/orvelle_wine_bench.sh.
// Usage: orvelle_bench BIN-DIR                          (BIN-DIR holds orvelle and fenmar-sim)
//        orvelle_bench BIN-DIR --wine ORVELLE-EXE WORK  (WORK/com1 is the prefix's COM1)
#include "clock_heard.hpp"
#include "orvelle_faces.hpp"
#include "process.hpp"
#include "simulator.hpp"
#include "temp_files.hpp"
#include "wait.hpp"
#include "window_run.hpp"
#include "wine.hpp"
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
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using orv_bench::Face;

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

// As pct, with the times the threads were put on a processor: how often
// the process woke.
std::string pct(const orv_bench::ThreadUse& use, long long wall)
{
    return pct(use.cpuNs, wall) + ", " + std::to_string(use.runs) + " runs on a CPU";
}

void waitAbove0(const char* what, const std::function<std::size_t()>& counter, std::chrono::seconds limit)
{
    const bool above0 = testkit::waitFor(
        limit, [&] { return g_stopSignal != 0 || counter() > 0; }, 20ms);
    stopIfAsked();
    if (!above0)
        quit(std::string(what) + " stayed 0");
}

void sleepFor(double seconds)
{
    testkit::waitFor(
        std::chrono::milliseconds(static_cast<long long>(seconds * 1000)), [] { return g_stopSignal != 0; },
        5ms);
    stopIfAsked();
}

// CPU used so far by each thread of the program and of its face's
// helpers, at a moment.
struct Taken {
    long long at = 0;
    std::map<pid_t, orv_bench::ThreadUse> program;
    struct Helper {
        std::size_t processes = 0;
        std::map<pid_t, orv_bench::ThreadUse> threads;
    };
    std::map<std::string, Helper> helpers;
};

// What a whole run used, from the program's last look before it ended.
struct WholeRun {
    long peakKiB = 0;
    long long cpu = 0;
    long long wall = 0;
};

class Bench {
public:
    explicit Bench(const Face& face, std::string bin) : face_(face), bin_(std::move(bin)) {}

    void startSim(const std::string& scenario)
    {
        testkit::writeFile(face_.work() / "scenario", scenario + "\n");
        sim_.reset();
        try {
            sim_ = std::make_unique<testkit::Simulator>(
                testkit::SimulatorSetup{"fenmar-sim",
                                        face_.work().string(),
                                        (face_.work() / "scenario").string(),
                                        {},
                                        {},
                                        bin_,
                                        0,
                                        true});
        } catch (const std::exception& e) {
            quit(std::string("fenmar-sim did not come up: ") + e.what());
        }
    }
    void stopSim()
    {
        if (sim_)
            sim_->stop();
    }

    // The window shown, "Ler Prova" clicked until the command reaches the
    // clock.
    void startOrvelle(const std::string& arg)
    {
        fs::create_directories(face_.driveC() / arg.substr(5));
        window_ = std::make_unique<orv_tests::WindowRun>();
        started_ = nowNs();
        std::string why;
        if (!window_->startAgainIfNoDisplay(face_.launch(arg), why, std::cerr))
            quit(why);
        orvelle_ = orv_bench::descendantNamed(window_->process()->pid(), face_.program());
        if (orvelle_ < 0)
            quit(face_.program() + " did not start");
        const std::size_t before = commands();
        if (!window_->press(orv_tests::Button::Read, [&] { return commands() > before; }))
            quit("the press on read did not take");
    }

    // Left 30 s to end by itself, else killed; its peak memory and CPU as
    // last seen.
    WholeRun waitOrvelle()
    {
        WholeRun whole;
        const auto look = [&] {
            if (const long peak = orv_bench::peakKiB(orvelle_); peak > 0) {
                whole.peakKiB = peak;
                whole.cpu = orv_bench::processCpuNs(orvelle_);
                whole.wall = nowNs() - started_;
            }
            return !window_->running();
        };
        if (!testkit::waitFor(30s, look, 20ms)) {
            window_->signal(SIGKILL);
            window_->waitForEnd(10s);
        }
        window_.reset();
        return whole;
    }

    Taken take() const
    {
        Taken taken;
        taken.at = nowNs();
        taken.program = orv_bench::threadUse(orvelle_);
        for (const orv_bench::Helper& helper : face_.helpers()) {
            Taken::Helper& into = taken.helpers[helper.name];
            into.processes = helper.pids.size();
            for (const pid_t pid : helper.pids)
                into.threads.merge(orv_bench::threadUse(pid));
        }
        return taken;
    }

    // The program's CPU between two moments, then its helpers' each on a
    // line of its own.
    std::string used(const Taken& from, const Taken& to, const std::string& indent) const
    {
        std::string text = pct(orv_bench::useBetween(from.program, to.program), to.at - from.at);
        for (const auto& [name, helper] : to.helpers) {
            const auto before = from.helpers.find(name);
            const orv_bench::ThreadUse use =
                orv_bench::useBetween(before == from.helpers.end() ? std::map<pid_t, orv_bench::ThreadUse>{}
                                                                   : before->second.threads,
                                      helper.threads);
            text += "\n" + indent + name + " (" + std::to_string(helper.processes) +
                    (helper.processes == 1 ? " process" : " processes") + "): " + pct(use, to.at - from.at);
        }
        return text;
    }

    std::size_t commands() const { return counted(orv_tests::raceReadCommandsLogged); }
    std::size_t acks() const { return counted(orv_tests::acksLogged); }
    std::size_t endMarks() const { return counted(orv_tests::endMarksLogged); }

private:
    std::size_t counted(std::size_t (*count)(const std::string&)) const
    {
        try {
            return count((face_.work() / "sim.log").string());
        } catch (const std::exception&) {
            return 0; // no log yet
        }
    }

    const Face& face_;
    std::string bin_;
    std::unique_ptr<testkit::Simulator> sim_;
    std::unique_ptr<orv_tests::WindowRun> window_;
    pid_t orvelle_ = -1;
    long long started_ = 0;
};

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

// Nearest rank.
double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(p * static_cast<double>(values.size()) + 0.999999);
    return values[std::min(values.size(), std::max<std::size_t>(rank, 1)) - 1];
}

// Where a read's time above its record pauses goes, from the clock's log:
// for each ACK to the next, the time above the pause (stalls show as a few
// long ones), and the clock's answer time, ACK read to record written, which
// runs inside the pause.
std::string excessPerRecord(const std::vector<wire::Entry>& log, double pauseMs)
{
    std::vector<double> above, clockShare;
    std::int64_t lastAck = -1;
    bool answered = false;
    for (const wire::Entry& e : log) {
        if (e.tag == wire::Tag::Host && e.bytes == wire::Bytes{0x06}) {
            if (lastAck >= 0)
                above.push_back(static_cast<double>(e.micros - lastAck) / 1000.0 - pauseMs);
            lastAck = e.micros;
            answered = false;
        } else if (e.tag == wire::Tag::Clock && lastAck >= 0 && !answered) {
            clockShare.push_back(static_cast<double>(e.micros - lastAck) / 1000.0);
            answered = true;
        }
    }
    if (above.empty() || clockShare.empty())
        return "  (no ACKs to count between)\n";
    double sum = 0, over5 = 0;
    int count5 = 0;
    for (const double ms : above) {
        sum += ms;
        if (ms > 5) {
            over5 += ms;
            ++count5;
        }
    }
    return format("  time above the pause, ACK to ACK: median %.2f ms, p90 %.2f ms, max %.1f ms",
                  percentile(above, 0.5), percentile(above, 0.9), percentile(above, 1.0)) +
           format("; %.0f ms in all, %.0f ms of it", sum, over5) + " in " + std::to_string(count5) +
           " gaps over 5 ms\n" +
           format("  the clock's answer, ACK read to record written (inside the pause): median %.2f ms, max "
                  "%.1f ms\n",
                  percentile(clockShare, 0.5), percentile(clockShare, 1.0));
}

std::string megabytes(long kib) { return format("%.1f MB", static_cast<double>(kib) / 1024); }

int printFigures(const Face& face, const std::string& bin)
{
    testkit::OwnDisplay display;
    if (!display.up())
        quit(display.error());
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    std::cout << std::unitbuf; // each figure as soon as it is known
    Bench bench(face, bin);
    const std::string name = face.program(), started = face.started();

    std::cout << "== " << name << ": CPU while a race read waits (target <= 1 % of the wait)\n";
    const int records = 10;
    bench.startSim(readOf(records));
    bench.startOrvelle("P1500RACE1");
    // From the command to the end mark: the answer wait and 10 record waits of 500 ms.
    const Taken c0 = bench.take();
    waitAbove0(
        "the clock's end marks", [&] { return bench.endMarks(); }, 30s);
    const Taken c1 = bench.take();
    // Then 6 s of "Ligação Terminada", the program doing nothing but wait.
    sleepFor(1);
    const Taken c2 = bench.take();
    sleepFor(4);
    const Taken c3 = bench.take();
    const WholeRun whole = bench.waitOrvelle();
    bench.stopSim();
    std::cout << "command: fenmar-sim with " << records << " records; " << started
              << " P1500RACE1 (readDelay 500 ms); CPU from /proc/PID/task/*/schedstat\n";
    std::cout << "  record waits (command to end mark): " << bench.used(c0, c1, "    ") << "\n";
    // Each record: its 500 ms pause (its bytes came long before), the ACK's
    // way out and back.
    std::cout << "  per record ((command to end mark - 200 ms answer wait) / " << records
              << "): " << format("%.1f ms", (static_cast<double>(c1.at - c0.at) / 1e6 - 200) / records)
              << "\n";
    std::cout << "  'Ligação Terminada' pause:          " << bench.used(c2, c3, "    ") << "\n";
    std::cout << "  whole run, start to its last look (user + system, /proc/PID/stat): "
              << format("%.0f ms CPU in %.1f s, peak RSS ", static_cast<double>(whole.cpu) / 1e6,
                        static_cast<double>(whole.wall) / 1e9)
              << megabytes(whole.peakKiB) << "\n";
    long peak = whole.peakKiB;

    std::cout << "== " << name << ": CPU while the clock is silent mid-read (target <= 0.3 % in every run)\n";
    std::cout << "command: fenmar-sim 'answer 06 / record / silent'; " << started
              << " P1100RACE1; 4 s of the silence; 3 runs\n";
    for (int run = 1; run <= 3; ++run) {
        bench.startSim("answer 06\nrecord \"0001\"\nsilent");
        bench.startOrvelle("P1100RACE1");
        waitAbove0(
            "ACKs", [&] { return bench.acks(); }, 10s);
        sleepFor(0.5);
        const Taken s0 = bench.take();
        sleepFor(4);
        const Taken s1 = bench.take();
        peak = std::max(peak, bench.waitOrvelle().peakKiB);
        bench.stopSim();
        std::cout << "  silent clock, run " << run << ": " << bench.used(s0, s1, "    ") << "\n";
    }

    std::cout << "== " << name << ": CPU after the line hangs up (the 2 s failure message, then the end)\n";
    bench.startSim("answer 06\nrecord \"0001\"\nhangup");
    bench.startOrvelle("P1100RACE1");
    testkit::waitFor(
        5s, [&] { return !fs::is_symlink(face.work() / "com1"); }, 20ms);
    const Taken h0 = bench.take();
    sleepFor(1.5);
    const Taken h1 = bench.take();
    peak = std::max(peak, bench.waitOrvelle().peakKiB);
    bench.stopSim();
    std::cout << "command: fenmar-sim 'answer 06 / record / hangup'; " << started
              << " P1100RACE1; 1.5 s after fenmar-sim closed the terminal\n";
    std::cout << "  hung-up line: " << bench.used(h0, h1, "    ") << "\n";

    std::cout << "== " << name << ": pace of a read (target <= 1.02 times the record pauses)\n";
    {
        const int many = 200;
        bench.startSim(readOf(many));
        bench.startOrvelle("P1100RACE1");
        waitAbove0(
            "the clock's end marks", [&] { return bench.endMarks(); }, 120s);
        peak = std::max(peak, bench.waitOrvelle().peakKiB);
        bench.stopSim();
        // From the first ACK to the end mark, on the clock's own log: the
        // record pauses of the records and the end mark, and what the read
        // adds to them.
        const std::vector<wire::Entry> log = wire::parse(testkit::readFile(face.work() / "sim.log")).entries;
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
        std::cout << "command: fenmar-sim with " << many << " records sent at once after each ACK; "
                  << started << " P1100RACE1 (readDelay 100 ms)\n";
        std::cout << "  first ACK to end mark: " << format("%.0f ms, ", took)
                  << format("%.3f times the %.0f ms of record pauses", took / pauses, pauses) << "\n";
        std::cout << excessPerRecord(log, 100);
    }

    std::cout << "== " << name << ": peak resident memory (target <= 60 MB)\n";
    std::cout << "command: VmHWM of /proc/PID/status, last seen before each run above ended\n";
    std::cout << "  peak RSS: " << megabytes(peak) << " (" << peak << " kB)\n";

    std::cout << "== " << name << ": time from start to a shown window (target <= 0.5 s)\n";
    std::cout
        << "command: start " << started
        << " P1100XXXXX, poll 'xdotool search --onlyvisible --name' until the window is mapped; 5 runs\n";
    std::vector<long long> times;
    // Starts that ended with 10 before the window: each is made again, up
    // to this many in all, and the count is a figure of its own.
    const int startsAgainAllowed = 5;
    int startedAgain = 0;
    for (int run = 1; run <= 5; ++run) {
        const long long start = nowNs();
        const testkit::Launch launch = face.launch("P1100XXXXX");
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
                if (exit.code != 10 || startedAgain == startsAgainAllowed)
                    quit(name + " ended with " + std::to_string(exit.code) + " before showing its window");
                std::cerr << "orvelle_bench: " << name
                          << " ended with 10 before showing its window, starting it again; it said: "
                          << testkit::readFile(launch.errorFile);
                ++startedAgain;
                ended = true;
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
    std::cout << "  starts that ended with 10 (no display) and were made again: " << startedAgain << "\n";
    return 0;
}

int usage()
{
    std::cerr << "Usage: orvelle_bench BIN-DIR\n"
                 "       orvelle_bench BIN-DIR --wine ORVELLE-EXE WORK-DIR\n";
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    const bool wine = argc == 5 && std::string(argv[2]) == "--wine";
    if ((argc != 2 && !wine) || !fs::is_directory(argv[1]))
        return usage();
    struct sigaction stop {};
    stop.sa_handler = noteStop;
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    try {
        const std::string bin = fs::canonical(argv[1]).string();
        if (!wine)
            return printFigures(orv_bench::LinuxFace(bin), bin);
        std::string error;
        std::optional<testkit::Wine> found = testkit::Wine::fromEnvironment(error);
        if (!found)
            quit(error);
        const orv_bench::WineFace face(*found, fs::canonical(argv[3]).string(), fs::canonical(argv[4]));
        return printFigures(face, bin);
    } catch (const std::exception& e) {
        std::cerr << "orvelle_bench: " << e.what() << "\n";
        return 1;
    }
}

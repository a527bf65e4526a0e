// Figures for kordlink against talvix-sim over a pseudo-terminal:
//   - the gap between bytes kordlink sends (asked: 3 ms), from the simulator's
//     timestamps, beside a bare clock_nanosleep(3 ms) loop running at the same
//     time (the machine's floor) and the same loop writing across a pty (the
//     floor of gaps seen by a reader), SR's wall time against the least its
//     pauses allow, and kordlink's CPU while it sends; once with
//     KORDLINK_TRACE off, once on;
//   - CPU time per byte received (GR of 2600 rings at pty speed);
//   - CPU time while it waits 5 s on a silent clock and a vanished port
//     (Escape ends each wait; a missing port ends the run at once);
//   - peak resident memory.
// Usage: kordlink_bench [rings-for-SR [--sr-only]]   (default 2600)
#include "pty.hpp"
#include "pty_harness.hpp"
#include "test_support.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <time.h>
#include <unistd.h>

using namespace kord::test;
using namespace std::chrono_literals;

namespace {

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

std::string ringListFile(int rings)
{
    char line[32];
    std::snprintf(line, sizeof line, "%04d\r\n", rings);
    std::string file = line;
    for (int i = 0; i < rings; ++i) {
        std::snprintf(line, sizeof line, "NL-26-%010d M%08X\r\n", i, i * 2654435761u);
        file += line;
    }
    return file;
}

long peakKiB = 0;

// The machine's own floor: the gaps of a bare loop that sleeps 3 ms on the
// monotonic clock, with no I/O, run beside kordlink so that both see the same
// load. kordlink's gaps are compared with it.
class BareSleepLoop {
public:
    BareSleepLoop() : thread_([this] { run(); }) {}
    // Stops the loop and returns its gaps in milliseconds.
    std::vector<double> stop()
    {
        stop_ = true;
        thread_.join();
        return gaps_;
    }

private:
    void run()
    {
        timespec last{};
        clock_gettime(CLOCK_MONOTONIC, &last);
        const timespec pause{0, 3'000'000};
        while (!stop_) {
            clock_nanosleep(CLOCK_MONOTONIC, 0, &pause, nullptr);
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            gaps_.push_back(static_cast<double>(now.tv_sec - last.tv_sec) * 1e3 +
                            static_cast<double>(now.tv_nsec - last.tv_nsec) / 1e6);
            last = now;
        }
    }

    std::atomic<bool> stop_{false};
    std::vector<double> gaps_;
    std::thread thread_;
};

// The same bare loop writing one byte after each sleep to a pseudo-terminal,
// and a reader on the other side that stamps each read as the simulator
// does: the gaps a reader sees add its own wake-ups to the sleeper's, so this
// is the floor for gaps measured on the wire.
class BarePtyLoop {
public:
    BarePtyLoop()
    {
        sim::Pty pty; // raw, as the simulator's line is
        std::string error;
        if (!sim::openPty(pty, false, error))
            return;
        master_ = std::exchange(pty.master, -1);
        slave_ = std::exchange(pty.slave, -1);
        reader_ = std::thread([this] { read(); });
        writer_ = std::thread([this] { write(); });
    }
    // Stops both sides and returns the reader's gaps in milliseconds.
    std::vector<double> stop()
    {
        stop_ = true;
        if (writer_.joinable())
            writer_.join();
        if (master_ >= 0)
            close(master_); // ends the reader's blocking read
        if (reader_.joinable())
            reader_.join();
        if (slave_ >= 0)
            close(slave_);
        std::vector<double> gaps;
        for (std::size_t i = 1; i < stamps_.size(); ++i)
            gaps.push_back(static_cast<double>(stamps_[i] - stamps_[i - 1]) / 1e6);
        return gaps;
    }

private:
    static long long nowNs()
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
    }
    void write()
    {
        const timespec pause{0, 3'000'000};
        const char byte = 'x';
        while (!stop_) {
            if (::write(master_, &byte, 1) != 1)
                return;
            clock_nanosleep(CLOCK_MONOTONIC, 0, &pause, nullptr);
        }
    }
    void read()
    {
        char buffer[64];
        for (;;) {
            const ssize_t n = ::read(slave_, buffer, sizeof buffer);
            if (n <= 0)
                return;
            const long long at = nowNs();
            for (ssize_t i = 0; i < n; ++i)
                stamps_.push_back(at);
        }
    }

    int master_ = -1;
    int slave_ = -1;
    std::atomic<bool> stop_{false};
    std::vector<long long> stamps_;
    std::thread reader_;
    std::thread writer_;
};

double mean(const std::vector<double>& v)
{
    double sum = 0;
    for (double x : v)
        sum += x;
    return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

struct Pacing {
    double median = 0, p99 = 0, max = 0, wall = 0;
};

Pacing gapAndUploadTime(int rings, bool traced)
{
    TempDir dir;
    writeFile(dir.file("in.txt"), ringListFile(rings));
    std::vector<std::string> environment{"KORDLINK_COM1="};
    if (traced)
        environment.push_back("KORDLINK_TRACE=" + dir.file("trace.log"));
    // An upload of 2600 rings takes about 160 s: longer than the simulator's usual limit.
    Simulator sim(dir.path().string(), "", {"--max-seconds", "0"});
    Console console;
    const auto start = std::chrono::steady_clock::now();
    environment[0] += sim.link();
    Process k({binary("kordlink"), "1", "SR", dir.file("out.txt"), dir.file("in.txt")}, environment,
              &console);
    BareSleepLoop bareLoop;
    BarePtyLoop barePty;
    const Exit exit = k.wait(600s);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto bare = bareLoop.stop();
    const auto barePtyGaps = barePty.stop();
    sim.stop();
    peakKiB = std::max(peakKiB, exit.maxResidentKiB);

    // Gaps between the data bytes (after the 2100 ms pause, up to the checksum).
    const auto times = sim.hostByteTimes();
    std::vector<double> gaps;
    for (std::size_t i = 9; i + 1 < times.size(); ++i)
        gaps.push_back(static_cast<double>(times[i + 1] - times[i]) / 1000.0);
    // 4 + 4 bytes before the pause, 100 ms after the ready, the pause itself,
    // 3 ms after every byte and 1 ms more after the checksum.
    const double bytes = 4 + 4 + 2 + 20.0 * rings + 3 + 1;
    const double least = (bytes * 3 + 1 + 100 + 2100) / 1000.0;
    std::printf("SR of %d rings, trace %s: exit %d, verdict %s\n", rings, traced ? "on" : "off", exit.code,
                readFile(dir.file("out.txt")).c_str());
    if (traced)
        std::printf("  trace: %zu bytes\n", readFile(dir.file("trace.log")).size());
    std::printf("  gap between bytes sent: median %.3f ms, p99 %.3f ms, min %.3f ms, max %.3f ms, "
                "mean / 3 ms %.3f over %zu gaps (asked 3 ms)\n",
                percentile(gaps, 0.5), percentile(gaps, 0.99), percentile(gaps, 0.0), percentile(gaps, 1.0),
                mean(gaps) / 3.0, gaps.size());
    std::printf("  bare clock_nanosleep(3 ms) loop beside it: median %.3f ms, p99 %.3f ms, max %.3f ms, "
                "mean / 3 ms %.3f over %zu gaps\n",
                percentile(bare, 0.5), percentile(bare, 0.99), percentile(bare, 1.0), mean(bare) / 3.0,
                bare.size());
    std::printf("  the same loop writing to a pty, as a reader stamps it: median %.3f ms, p99 %.3f ms, "
                "min %.3f ms, mean / 3 ms %.3f over %zu gaps\n",
                percentile(barePtyGaps, 0.5), percentile(barePtyGaps, 0.99), percentile(barePtyGaps, 0.0),
                mean(barePtyGaps) / 3.0, barePtyGaps.size());
    std::printf("  kordlink minus the bare loop: median %+.3f ms, p99 %+.3f ms\n",
                percentile(gaps, 0.5) - percentile(bare, 0.5),
                percentile(gaps, 0.99) - percentile(bare, 0.99));
    std::printf("  kordlink minus the loop across a pty: median %+.3f ms, p99 %+.3f ms\n",
                percentile(gaps, 0.5) - percentile(barePtyGaps, 0.5),
                percentile(gaps, 0.99) - percentile(barePtyGaps, 0.99));
    std::printf("  wall time %.2f s, least the pauses allow %.2f s: ratio %.3f\n", wall, least, wall / least);
    std::printf("  CPU of kordlink while sending: %.3f s = %.2f %% of a core\n", exit.cpuSeconds,
                100.0 * exit.cpuSeconds / wall);
    return {percentile(gaps, 0.5), percentile(gaps, 0.99), percentile(gaps, 1.0), wall};
}

void cpuPerByteReceived()
{
    TempDir dir;
    writeFile(dir.file("rings.scn"), "frame\nrings 2600\n");
    Simulator sim(dir.path().string(), dir.file("rings.scn"));
    Console console;
    Process k({binary("kordlink"), "1", "GR", dir.file("out.txt")}, {"KORDLINK_COM1=" + sim.link()},
              &console);
    const Exit exit = k.wait(120s);
    sim.stop();
    peakKiB = std::max(peakKiB, exit.maxResidentKiB);
    const double received = 1 + 2 + 2600 * 20 + 1;
    std::printf(
        "GR of 2600 rings: exit %d, file %zu bytes, CPU %.3f s = %.2f us per byte received (target <= 4)\n",
        exit.code, readFile(dir.file("out.txt")).size(), exit.cpuSeconds, exit.cpuSeconds * 1e6 / received);
}

void cpuWhileWaiting(const char* what, const std::string& scenario, const char* command, int presses = 1)
{
    TempDir dir;
    writeFile(dir.file("wait.scn"), scenario);
    Simulator sim(dir.path().string(), dir.file("wait.scn"));
    Console console;
    const auto start = std::chrono::steady_clock::now();
    Process k({binary("kordlink"), "1", command, dir.file("out.txt")}, {"KORDLINK_COM1=" + sim.link()},
              &console);
    std::this_thread::sleep_for(5s);
    // Each byte the command still waits for takes one press.
    for (int i = 0; i < presses; ++i)
        console.press(27);
    const Exit exit = k.wait(20s);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    peakKiB = std::max(peakKiB, exit.maxResidentKiB);
    std::printf("waiting %.1f s on %s: exit %d, CPU %.4f s = %.3f %% of the wait (target <= 1 %%)\n", wall,
                what, exit.code, exit.cpuSeconds, 100.0 * exit.cpuSeconds / wall);
}

} // namespace

int main(int argc, char** argv)
{
    const int rings = argc > 1 ? std::atoi(argv[1]) : 2600;
    const Pacing off = gapAndUploadTime(rings, false);
    const Pacing on = gapAndUploadTime(rings, true);
    std::printf("pacing, trace off | on: median %.3f | %.3f ms, p99 %.3f | %.3f ms, max %.3f | %.3f ms, "
                "wall %.2f | %.2f s\n",
                off.median, on.median, off.p99, on.p99, off.max, on.max, off.wall, on.wall);
    if (argc > 2 && std::string(argv[2]) == "--sr-only")
        return 0;
    cpuPerByteReceived();
    cpuWhileWaiting("a silent clock", "frame\nstatus silent\n", "GS");
    // The clock accepts, then the line drops: every read fails at once.
    cpuWhileWaiting("a vanished port", "frame\nhangup-after 0\n", "GF", 103);
    std::printf("peak resident memory of kordlink: %.2f MB (target <= 4)\n",
                static_cast<double>(peakKiB) / 1024.0);
}

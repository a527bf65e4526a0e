// Where the time above a 3 ms pause goes on this machine: the same loop of
// 3 ms pauses, with no I/O, taken four ways in turn, each adding one remedy:
//   relative   clock_nanosleep(3 ms) with the default timer slack
//   slack      an absolute deadline on the monotonic clock, the least slack
//   spin       the same, woken 100 us early, then a spin on the clock
//   fifo       the same at the lowest real-time priority, where granted
// For each: median, p90, p99 and max of the periods and their mean / 3 ms,
// and how late the sleep woke after the time it asked for.
// Usage: pause_probe [pauses-per-way]   (default 3000, about 10 s a way)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sched.h>
#include <sys/prctl.h>
#include <time.h>

namespace {

long long nowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

timespec at(long long ns)
{
    return timespec{static_cast<time_t>(ns / 1'000'000'000LL), ns % 1'000'000'000LL};
}

double percentile(std::vector<long long> v, double p)
{
    std::sort(v.begin(), v.end());
    return static_cast<double>(
               v[std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5))]) /
           1e6;
}

enum class Way { Relative, Slack, Spin, Fifo };

void probe(const char* name, Way way, int count)
{
    constexpr long long pauseNs = 3'000'000, spinNs = 100'000;
    std::vector<long long> periods, late;
    long long last = nowNs();
    for (int i = 0; i < count; ++i) {
        const long long deadline = last + pauseNs;
        if (way == Way::Relative) {
            const timespec pause{0, pauseNs};
            clock_nanosleep(CLOCK_MONOTONIC, 0, &pause, nullptr);
            late.push_back(nowNs() - deadline);
        } else {
            const long long wake = way == Way::Slack ? deadline : deadline - spinNs;
            const timespec t = at(wake);
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr);
            late.push_back(nowNs() - wake);
            while (nowNs() < deadline) {}
        }
        const long long now = nowNs();
        periods.push_back(now - last);
        last = now;
    }
    double sum = 0;
    for (long long p : periods)
        sum += static_cast<double>(p);
    std::printf("%-9s period median %.3f p90 %.3f p99 %.3f max %.3f ms, mean / 3 ms %.3f; "
                "sleep woke late by median %.0f us, p90 %.0f us\n",
                name, percentile(periods, 0.5), percentile(periods, 0.9), percentile(periods, 0.99),
                percentile(periods, 1.0), sum / static_cast<double>(count) / 3e6, percentile(late, 0.5) * 1e3,
                percentile(late, 0.9) * 1e3);
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3000;
    probe("relative", Way::Relative, count);
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    probe("slack", Way::Slack, count);
    probe("spin", Way::Spin, count);
    sched_param lowest{};
    lowest.sched_priority = sched_get_priority_min(SCHED_FIFO);
    if (sched_setscheduler(0, SCHED_FIFO, &lowest) == 0)
        probe("fifo", Way::Fifo, count);
    else
        std::printf("fifo      not granted to this process\n");
}

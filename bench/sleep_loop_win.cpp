// The floor of a pause under Windows or Wine: a bare loop of Sleep(3) at a
// 1 ms timer period, with no I/O. Prints each period in microseconds, one a
// line, as measured by the performance counter.
// Usage: sleep_loop_win COUNT
#include <windows.h>

#include <mmsystem.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 3000;
    timeBeginPeriod(1);
    LARGE_INTEGER frequency{}, last{}, now{};
    QueryPerformanceFrequency(&frequency);
    std::vector<long long> periods;
    periods.reserve(static_cast<std::size_t>(count));
    QueryPerformanceCounter(&last);
    for (int i = 0; i < count; ++i) {
        Sleep(3);
        QueryPerformanceCounter(&now);
        periods.push_back((now.QuadPart - last.QuadPart) * 1000000 / frequency.QuadPart);
        last = now;
    }
    timeEndPeriod(1);
    for (long long p : periods)
        std::printf("%lld\n", p);
}

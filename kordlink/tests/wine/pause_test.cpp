// kordlink's pause on Windows, measured by the performance counter: no pause
// ends before its deadline, plain, with work inside it that spans a tick of
// the system's millisecond counter, or through the wire trace writing its
// log. Prints each pause that ended early and ends with 1 when there was one.
#include "platform_system.hpp"
#include "wire_trace.hpp"

#include <windows.h>

#include <cstdio>
#include <functional>

namespace {

LONGLONG counterNow()
{
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// Returns as soon as the millisecond tick has moved on: a moment's work that
// the tick counts as a whole tick (15.6 ms on Windows, 1 ms under Wine).
void spanATick()
{
    const ULONGLONG start = GetTickCount64();
    while (GetTickCount64() == start) {}
}

} // namespace

int main()
{
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    auto platform = kord::makeSystemPlatform();
    kord::WireTrace trace(*platform, "pause-trace.log",
                          wire::RunHeader::ofThisRun("pause_test", {"pause_test"}));

    struct Kind {
        const char* name;
        std::function<void()> pause;
    };
    const Kind kinds[] = {
        {"plain", [&] { platform->pause(3); }},
        {"work spanning a tick", [&] { platform->pauseDoing(3, spanATick); }},
        {"traced",
         [&] {
             static_cast<void>(trace.writeByte(0x41)); // no line: the trace notes the byte
             trace.pause(3);
         }},
    };
    int early = 0;
    for (const Kind& kind : kinds) {
        double shortest = 1e9;
        for (int round = 0; round < 150; ++round) {
            const LONGLONG start = counterNow();
            kind.pause();
            const double ms = static_cast<double>(counterNow() - start) * 1000.0 / frequency.QuadPart;
            shortest = ms < shortest ? ms : shortest;
            if (ms < 3.0) {
                std::printf("failed: a %s pause of 3 ms ended after %.3f ms\n", kind.name, ms);
                ++early;
            }
        }
        std::printf("%s: shortest of 150 pauses of 3 ms: %.3f ms\n", kind.name, shortest);
    }
    return early == 0 ? 0 : 1;
}

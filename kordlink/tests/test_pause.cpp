// The system's pause: the clock needs every pause whole, so a pause may end
// late but never early, whatever its length and wherever the clock stands.
#include "platform_system.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace kord::test {
namespace {

TEST(SystemPause, NeverEndsBeforeItsDeadline)
{
    const auto platform = makeSystemPlatform();
    struct Case {
        unsigned milliseconds;
        int repeats; // enough to start from many points within a second
    };
    const Case cases[] = {{0, 50}, {1, 200}, {3, 400}, {4, 100}, {200, 2}};
    for (const Case& c : cases) {
        for (int i = 0; i < c.repeats; ++i) {
            const auto start = std::chrono::steady_clock::now();
            platform->pause(c.milliseconds);
            const auto elapsed = std::chrono::steady_clock::now() - start;
            ASSERT_GE(elapsed, std::chrono::milliseconds(c.milliseconds))
                << "pause(" << c.milliseconds << ") number " << i;
        }
    }
}

} // namespace
} // namespace kord::test

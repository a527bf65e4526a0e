// Waiting for something a program does, with a limit: the one way every
// suite waits, so that none waits for ever and none takes a moment for "at
// once".
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace testkit {

// True as soon as done() holds, false once the limit has passed without it.
inline bool waitFor(std::chrono::milliseconds limit, const std::function<bool()>& done,
                    std::chrono::milliseconds step = std::chrono::milliseconds(50))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(step);
    }
}

} // namespace testkit

// What the program waits for, as its window's loop sees it. An operation
// that has to wait says until when, and whether arriving bytes or bytes that
// have left the line end the wait sooner, then hands control back; the loop
// sleeps until one of these comes or a person does something, and resumes
// the operation. The program never waits by itself.
#pragma once

#include "wake.hpp"

#include <coroutine>
#include <cstdint>
#include <optional>
#include <utility>

namespace orv {

class Waits {
public:
    explicit Waits(Clock& clock) : clock(clock) {}

    std::int64_t nowMs() { return clock.nowMs(); }

    // Suspends the operation until the loop resumes it: at wake.at, or
    // sooner for what wake names, or for anything that happened meanwhile
    // (the operation looks again at what it waits for).
    auto until(Wake wake)
    {
        struct Awaiter {
            Waits& waits;
            Wake wake;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> operation) noexcept
            {
                waits.waiting = {operation, wake};
            }
            void await_resume() const noexcept {}
        };
        return Awaiter{*this, wake};
    }

    // What the loop waits for now; none when no operation is waiting.
    std::optional<Wake> wake() const { return waiting ? std::optional<Wake>(waiting->wake) : std::nullopt; }
    // The waiting operation goes on, until it waits again or ends.
    void resume()
    {
        if (std::optional<Waiting> w = std::exchange(waiting, std::nullopt))
            w->operation.resume();
    }

private:
    struct Waiting {
        std::coroutine_handle<> operation;
        Wake wake;
    };
    Clock& clock;
    std::optional<Waiting> waiting;
};

} // namespace orv

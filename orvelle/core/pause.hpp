// The pause that keeps the window alive: time passes on a monotonic clock
// while the window's events are handled.
#pragma once

#include <cstdint>

namespace orv {

class Pause {
public:
    virtual ~Pause() = default;

    // Milliseconds on a clock that never goes back.
    virtual std::int64_t nowMs() = 0;
    // Handles the window events that are pending, without waiting.
    virtual void handleEvents() = 0;
    // Handles window events for at most ms; may return earlier, when the
    // program is ending or the line had something to say.
    virtual void waitUpTo(std::int64_t ms) = 0;
    // True when waitUpTo also returns as soon as bytes arrive on the line, so
    // that a wait for the clock can sleep through its silence in one piece.
    virtual bool wakesWhenBytesArrive() const { return false; }
};

} // namespace orv

// The pause that keeps the window alive: time passes on a monotonic clock
// while the window's events are handled. What a wait is, is decided here
// once; each face only provides the two waits.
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
    // As waitUpTo, and returns as soon as bytes arrive on the line: a wait
    // for the clock sleeps through its silence in one piece, and the record
    // pause that follows is counted from the first byte of the transmission.
    // The caller has looked at the line just before.
    virtual void waitForBytesUpTo(std::int64_t ms) = 0;
};

} // namespace orv

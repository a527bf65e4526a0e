// The pause that keeps the window alive: the event loop runs while the
// operations wait, and the thread sleeps between events.
#pragma once

#include "core/pause.hpp"

#include <QElapsedTimer>

#include <functional>
#include <vector>

class QEventLoop;

class EventPause : public orv::Pause {
public:
    EventPause() { clock.start(); }

    std::int64_t nowMs() override { return clock.elapsed(); }
    void handleEvents() override;
    void waitUpTo(std::int64_t ms) override;
    // As waitUpTo, with the line's watch for arriving bytes on meanwhile:
    // the window wakes the wait when they come.
    void waitForBytesUpTo(std::int64_t ms) override;
    // Every wait running now returns at once.
    void wake();

    // Turns the line's watch for arriving bytes on or off; unset when there
    // is no line to watch.
    std::function<void(bool)> watchLine;

private:
    QElapsedTimer clock;              // monotonic: no wrap, no jump with the wall clock
    std::vector<QEventLoop*> running; // a wait can run inside another's events
};

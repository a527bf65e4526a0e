// The pause that keeps the window alive: the event loop runs while the
// operations wait, and the thread sleeps between events.
#pragma once

#include "core/pause.hpp"

#include <QElapsedTimer>

#include <vector>

class QEventLoop;

class EventPause : public orv::Pause {
public:
    EventPause() { clock.start(); }

    std::int64_t nowMs() override { return clock.elapsed(); }
    void handleEvents() override;
    void waitUpTo(std::int64_t ms) override;
    // The window wakes every wait when bytes arrive on its line.
    void waitForBytesUpTo(std::int64_t ms) override { waitUpTo(ms); }
    // Every wait running now returns at once.
    void wake();

private:
    QElapsedTimer clock;              // monotonic: no wrap, no jump with the wall clock
    std::vector<QEventLoop*> running; // a wait can run inside another's events
};

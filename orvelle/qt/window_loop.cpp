/*
 * Runs the program from the event loop: arm sets a single-shot timer and the line's watches from
 * the program's wake, and the timer, arrived, or sent (only when the wake asks for it) reach
 * wakeUp, which clears them, resumes a still-waiting program and arms again.
 */
#include "window_loop.hpp"

#include <algorithm>
#include <climits>

WindowLoop::WindowLoop(QtLine& line, QObject* parent) : QObject(parent), line(line)
{
    clock.start();
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, &WindowLoop::wakeUp);
    connect(&line, &QtLine::arrived, this, &WindowLoop::wakeUp);
    connect(&line, &QtLine::sent, this, [this] {
        if (onSent)
            wakeUp();
    });
}

void WindowLoop::arm()
{
    const std::optional<orv::Wake> wake = program ? program->wake() : std::nullopt;
    onSent = wake && wake->onSent;
    line.watchArrivals(wake && wake->onBytes);
    if (!wake) {
        timer.stop();
        return;
    }
    // A deadline already past gives 0 and fires at once; a far one is capped to fit QTimer's int.
    const std::int64_t left = std::clamp<std::int64_t>(wake->at - nowMs(), 0, INT_MAX);
    timer.start(static_cast<int>(left));
}

void WindowLoop::wakeUp()
{
    timer.stop();
    line.watchArrivals(false);
    onSent = false;
    if (program && program->wake())
        program->resume();
    arm();
}

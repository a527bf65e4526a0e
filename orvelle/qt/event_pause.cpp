/*
 * Implements the pause by running a nested Qt event loop for each wait, stopped by a single-shot
 * timer or by wake(), which quits every loop on the running stack.
 */
#include "event_pause.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <climits>

void EventPause::handleEvents() { QCoreApplication::processEvents(); }

void EventPause::waitUpTo(std::int64_t ms)
{
    if (ms <= 0)
        return;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Clamped so that a long wait stays within QTimer's int range.
    timer.start(static_cast<int>(std::min<std::int64_t>(ms, INT_MAX)));
    running.push_back(&loop);
    loop.exec();
    running.pop_back();
}

void EventPause::waitForBytesUpTo(std::int64_t ms)
{
    if (watchLine)
        watchLine(true);
    waitUpTo(ms);
    if (watchLine)
        watchLine(false);
}

void EventPause::wake()
{
    for (QEventLoop* loop : running)
        loop->quit();
}

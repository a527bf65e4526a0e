// The program's loop in the application's own event loop: after every call
// into the program the window arms a timer for the time its wake names and
// watches the line for what it names, then sleeps with the rest of the
// window; whichever comes first resumes the program.
#pragma once

#include "core/wake.hpp"
#include "qt_line.hpp"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class WindowLoop : public QObject, public orv::Clock {
    Q_OBJECT
public:
    explicit WindowLoop(QtLine& line, QObject* parent = nullptr);

    std::int64_t nowMs() override { return clock.elapsed(); }
    void attach(orv::Resumable& program) { this->program = &program; }
    // Arms the timer and the line's watch for the program's wake; nothing
    // when it waits for nothing.
    void arm();

private:
    void wakeUp();

    QtLine& line;
    orv::Resumable* program = nullptr;
    QElapsedTimer clock; // monotonic: no wrap, no jump with the wall clock
    QTimer timer;
    bool onSent = false;
};

// The line's conversation on the window's own serial line and loop, wired
// as the window wires them, with a display that keeps what it is shown.
#pragma once

#include "core/line_session.hpp"
#include "qt_line.hpp"
#include "window_loop.hpp"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <string>

// Runs the application's loop until done() holds or limitMs have passed;
// says whether it holds.
inline bool runUntil(const std::function<bool()>& done, int limitMs = 20000)
{
    QElapsedTimer took;
    took.start();
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done() || took.elapsed() > limitMs)
            loop.quit();
    });
    look.start(5);
    if (!done())
        loop.exec();
    return done();
}

struct ShownTexts : orv::Display {
    std::string received = ".";
    std::string lastByteHex = ".";
    void showStatus(std::string_view) override {}
    void showReceived(const orv::Bytes& bytes) override { received = bytes; }
    void showReceivedMessage(std::string_view text) override { received = text; }
    void showLastByteHex(std::string_view text) override { lastByteHex = text; }
    void showTransmit(const orv::Bytes&) override {}
};

struct LoopedSession : orv::Resumable {
    QtLine line;
    WindowLoop loop{line};
    orv::Waits waits{loop};
    ShownTexts shown;
    bool ending = false;
    orv::LineSession session{line, waits, shown, ending};
    bool timedOut = false; // a step did not end within its limit
    int resumes = 0;       // times the loop resumed a step

    LoopedSession() { loop.attach(*this); }
    std::optional<orv::Wake> wake() const override { return waits.wake(); }
    void resume() override
    {
        ++resumes;
        waits.resume();
    }

    // One step of the conversation, run in the application's loop to its end.
    orv::Result run(orv::Op<orv::Result> op, int limitMs = 20000)
    {
        op.start();
        loop.arm();
        timedOut = !runUntil([&op] { return op.done(); }, limitMs);
        return timedOut ? orv::Result{orv::Step::LineFailed, "did not end"} : op.result();
    }
};

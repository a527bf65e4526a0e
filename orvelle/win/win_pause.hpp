// The pause that keeps the window alive: the thread sleeps in the message
// loop until a message comes, a background write ends, bytes arrive (for a
// wait for bytes) or the time is up.
#pragma once

#include "core/pause.hpp"

#include <windows.h>

#include <functional>

class WinPause : public orv::Pause {
public:
    std::int64_t nowMs() override { return static_cast<std::int64_t>(GetTickCount64()); }
    void handleEvents() override;
    void waitUpTo(std::int64_t ms) override;
    void waitForBytesUpTo(std::int64_t ms) override;
    // Every wait running now returns at once.
    void wake() { woken = true; }

    // Handles one message; true when it was taken by the window's keyboard
    // navigation and must not be dispatched.
    std::function<bool(MSG&)> preTranslate;
    // A handle whose signal ends a wait early (a write that has left); null
    // when there is none.
    std::function<HANDLE()> wakeHandle;
    // A handle signalled when bytes arrive on the line; null when there is
    // no line to watch.
    std::function<HANDLE()> arrivalHandle;

private:
    void dispatchPending();
    void wait(std::int64_t ms, bool forBytes);
    bool woken = false;
};

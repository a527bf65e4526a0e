/*
 * Waits that keep the window's messages flowing: each round dispatches the pending messages, then
 * sleeps in MsgWaitForMultipleObjectsEx on the wake handle and, for a wait for bytes, the arrival
 * handle, until a message comes, a handle is signalled, wake() was called or the deadline passes.
 */
#include "win_pause.hpp"

#include <algorithm>

void WinPause::dispatchPending()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Leave it for the program's own loop.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        if (preTranslate && preTranslate(msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void WinPause::handleEvents() { dispatchPending(); }

void WinPause::waitUpTo(std::int64_t ms) { wait(ms, false); }

void WinPause::waitForBytesUpTo(std::int64_t ms) { wait(ms, true); }

void WinPause::wait(std::int64_t ms, bool forBytes)
{
    if (ms <= 0)
        return;
    woken = false;
    const std::int64_t deadline = nowMs() + ms;
    for (;;) {
        dispatchPending();
        const std::int64_t left = deadline - nowMs();
        if (woken || left <= 0)
            return;
        HANDLE watched[2];
        DWORD count = 0;
        if (HANDLE h = wakeHandle ? wakeHandle() : nullptr)
            watched[count++] = h;
        if (HANDLE h = forBytes && arrivalHandle ? arrivalHandle() : nullptr)
            watched[count++] = h;
        // The wait is capped at 0x7FFFFFFF ms so that it never reaches INFINITE; a longer wait
        // runs again after each round with the time that is left.
        const DWORD timeout = static_cast<DWORD>(std::min<std::int64_t>(left, 0x7FFFFFFF));
        const DWORD why = MsgWaitForMultipleObjectsEx(count, count ? watched : nullptr, timeout, QS_ALLINPUT,
                                                      MWMO_INPUTAVAILABLE);
        // A value below WAIT_OBJECT_0 + count means a watched handle was signalled and ends the
        // wait; WAIT_OBJECT_0 + count means a message came, so the loop goes round to dispatch it.
        if (why == WAIT_TIMEOUT || why == WAIT_FAILED || why < WAIT_OBJECT_0 + count)
            return;
    }
}

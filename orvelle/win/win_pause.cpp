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

void WinPause::waitUpTo(std::int64_t ms)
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
        HANDLE watched = wakeHandle ? wakeHandle() : nullptr;
        const DWORD count = watched ? 1 : 0;
        const DWORD timeout = static_cast<DWORD>(std::min<std::int64_t>(left, 0x7FFFFFFF));
        const DWORD why = MsgWaitForMultipleObjectsEx(count, watched ? &watched : nullptr, timeout,
                                                      QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (why == WAIT_TIMEOUT || why == WAIT_FAILED || (count == 1 && why == WAIT_OBJECT_0))
            return;
    }
}

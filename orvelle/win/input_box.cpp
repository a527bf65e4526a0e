/*
 * Opens a small box that acts as a modal one: its owner is disabled, and the box's own window
 * procedure ends it. A heap BoxState travels in the creation data into the window's user data.
 * answer re-enables the owner, destroys the box and calls the stored callback once, and
 * WM_NCDESTROY frees the state whichever way the box goes.
 */
#include "input_box.hpp"

#include <utility>

namespace {

constexpr wchar_t boxClass[] = L"OrvelleInputBox";
constexpr int editId = 10;

struct BoxState {
    HWND owner = nullptr;
    std::function<void(const std::wstring&)> answered;
};

// The owner back to life, the box gone, then the answer.
void answer(HWND box, BoxState& state, bool accepted)
{
    std::wstring typed;
    if (accepted) {
        HWND edit = GetDlgItem(box, editId);
        // The length leaves out the terminating null, so one more unit is allowed; GetWindowTextW
        // returns the units copied, and the second resize drops the null: "abc" makes a buffer of
        // 4, then 3.
        typed.resize(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1);
        typed.resize(
            static_cast<std::size_t>(GetWindowTextW(edit, typed.data(), static_cast<int>(typed.size()))));
    }
    // Taken out before DestroyWindow, which frees state through WM_NCDESTROY; the owner is copied
    // for the same reason.
    auto answered = std::exchange(state.answered, nullptr);
    HWND owner = state.owner;
    if (owner) {
        // The owner is enabled before the box goes, so activation has an enabled window to return
        // to.
        EnableWindow(owner, TRUE);
        SetForegroundWindow(owner);
    }
    DestroyWindow(box);
    if (answered)
        answered(typed);
}

LRESULT CALLBACK boxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null for messages that come before WM_NCCREATE stores the pointer, and after WM_NCDESTROY
    // clears it.
    auto* state = reinterpret_cast<BoxState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (message) {
    case WM_NCCREATE:
        SetWindowLongPtrW(
            hwnd, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        break;
    case WM_COMMAND:
        if (state && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
            answer(hwnd, *state, LOWORD(wParam) == IDOK);
            return 0;
        }
        break;
    // Returning without DefWindowProcW skips the default destroy; answer destroys the box itself
    // after reading the edit.
    case WM_CLOSE:
        if (state)
            answer(hwnd, *state, false);
        return 0;
    // Reached on any destruction, including one by the owner, where answered is not called; the
    // owner is re-enabled here for that case.
    case WM_NCDESTROY:
        if (state) {
            if (state->owner)
                EnableWindow(state->owner, TRUE);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            delete state;
        }
        break;
    default: break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

HWND openInputBox(HWND owner, const std::wstring& title, const std::wstring& prompt, HFONT font,
                  std::function<void(const std::wstring&)> answered)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = boxProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = boxClass;
    RegisterClassExW(&wc); // fails harmlessly once registered

    auto* state = new BoxState{owner, std::move(answered)};
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    // The client area wanted, grown to the window size that includes caption and frame.
    RECT frame{0, 0, 360, 120};
    AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
    HWND box =
        CreateWindowExW(WS_EX_DLGMODALFRAME, boxClass, title.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                        frame.right - frame.left, frame.bottom - frame.top, owner, nullptr, instance, state);
    if (!box) {
        delete state;
        return nullptr;
    }
    // Creates one child with the shared font; r is read as left, top, width and height, not as
    // right and bottom.
    const auto child = [&](const wchar_t* cls, const wchar_t* text, DWORD extra, int id, RECT r,
                           DWORD ex = 0) {
        HWND w =
            CreateWindowExW(ex, cls, text, WS_CHILD | WS_VISIBLE | extra, r.left, r.top, r.right, r.bottom,
                            box, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        return w;
    };
    child(L"STATIC", prompt.c_str(), SS_LEFT, 0, {10, 10, 250, 60});
    HWND edit = child(L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP, editId, {10, 85, 340, 22}, WS_EX_CLIENTEDGE);
    child(L"BUTTON", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, {270, 10, 80, 25});
    child(L"BUTTON", L"Cancel", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, {270, 42, 80, 25});

    // Modal to the window: the owner takes no input while the box is open.
    if (owner)
        EnableWindow(owner, FALSE);
    ShowWindow(box, SW_SHOW);
    SetFocus(edit);
    return box;
}

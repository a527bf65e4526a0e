/*
 * Runs the Windows program's one window and drives the core program object from a single thread.
 * create() makes the fonts, brushes, logo and window class, then builds each control from the
 * shared layout table. run() then waits on window input, the serial line's write-end and arrival
 * events, and the core's next wake time all at once. It either dispatches messages or resumes the
 * core. The core answers through the show methods, messageBox, askText and failure, since this
 * object is passed to it three times, and onEnd sets ended to stop the loop.
 */
#include "form1.hpp"

#include "control_ids.hpp"
#include "core/texts.hpp"
#include "core/window_layout.hpp"
#include "input_box.hpp"
#include "logo.hpp"
#include "wide_text.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>

using namespace form1;

namespace {

using orv::layout::Font;
using orv::layout::Ink;
using orv::layout::Kind;
using orv::layout::Paper;

// The layout's control with this identifier.
const orv::layout::Control* layoutOf(int id)
{
    // This is a linear search of the layout; it returns null for an id that no layout control has.
    for (const orv::layout::Control& c : orv::layout::controls)
        if (c.id == id)
            return &c;
    return nullptr;
}

COLORREF rgb(orv::Colour c) { return RGB(c.red, c.green, c.blue); }

// Without a sizing frame or a maximize box, the window keeps the size of the layout.
constexpr DWORD windowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

// The command line's text after the program name.
std::wstring afterProgramName(const wchar_t* line)
{
    const wchar_t* p = line;
    // A quoted program name is skipped up to its closing quote, and an unquoted one up to the
    // first blank. Then the blanks are skipped. For example, "\"C:\\a b\\orvelle.exe\"
    // P1100RACE1" gives "P1100RACE1". A quoted name with no closing quote gives an empty result.
    if (*p == L'"') {
        ++p;
        while (*p && *p != L'"')
            ++p;
        if (*p)
            ++p;
    } else {
        while (*p && *p != L' ' && *p != L'\t')
            ++p;
    }
    while (*p == L' ' || *p == L'\t')
        ++p;
    // Blanks at the end of the argument are left as they are.
    return p;
}

} // namespace

std::string startArgumentFromCommandLine() { return utf8FromWide(afterProgramName(GetCommandLineW())); }

// The counter frequency is read once, because nowMs() divides by it on every call.
Form1::PerformanceClock::PerformanceClock() { QueryPerformanceFrequency(&frequency); }

std::int64_t Form1::PerformanceClock::nowMs()
{
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    // Whole seconds and the remainder are scaled separately, so now × 1000 never has to fit in 64
    // bits. For example, with a frequency of 10,000,000 and a count of 25,000,000, this gives 2 ×
    // 1000 + 5,000,000 × 1000 / 10,000,000 = 2500 ms.
    return now.QuadPart / frequency.QuadPart * 1000 +
           now.QuadPart % frequency.QuadPart * 1000 / frequency.QuadPart;
}

Form1::Form1(const std::string& startArgument, orv::TracedLine& tracedLine, WinLine& serialLine,
             orv::Files& files)
    : line(tracedLine), serial(serialLine), program(tracedLine, clock, files, *this, *this, *this)
{
    program.startArgument = startArgument;
    // Setting ended stops both run() and dispatchPending() at their next check.
    program.onEnd = [this](orv::ExitStatus) {
        ended = true;
        // An input box still open goes with the program.
        if (inputBox)
            DestroyWindow(inputBox);
    };
}

Form1::~Form1()
{
    // Once the program has ended the window goes with its thread, at once.
    // Taken down here it would be withdrawn first, and Wine waits up to 2 s
    // for a window manager to confirm that, on a display that has none.
    if (hwnd && !ended)
        DestroyWindow(hwnd);
    // Handles that create() never reached are null and are skipped.
    for (HGDIOBJ o :
         {static_cast<HGDIOBJ>(regularFont), static_cast<HGDIOBJ>(boldFont), static_cast<HGDIOBJ>(largeFont),
          static_cast<HGDIOBJ>(largeBoldFont), static_cast<HGDIOBJ>(buttonFace), static_cast<HGDIOBJ>(white),
          static_cast<HGDIOBJ>(logo)})
        if (o)
            DeleteObject(o);
    if (icon)
        DestroyIcon(icon);
}

HFONT Form1::makeFont(double points, bool bold) const
{
    // A negative height asks for the character height. At 96 dpi, 8.25 pt gives −11 pixels and
    // 9.75 pt gives −13.
    const int height = -static_cast<int>(std::lround(points * dpi / 72.0));
    return CreateFontW(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS,
                       L"MS Sans Serif");
}

bool Form1::create(int showCommand)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    HDC screen = GetDC(nullptr);
    // The screen's dpi must be read before makeFont() and pixels() are used.
    dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);

    regularFont = makeFont(8.25, false);
    boldFont = makeFont(8.25, true);
    largeFont = makeFont(9.75, false);
    largeBoldFont = makeFont(9.75, true);
    buttonFace = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    white = CreateSolidBrush(rgb(orv::layout::white));
    logo = drawLogo();
    icon = logoIcon();

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hIcon = icon;
    wc.hIconSm = icon;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // the arrow
    // The window class takes a system colour as its background brush, given as the colour index
    // plus one.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = windowClass;
    if (!RegisterClassExW(&wc))
        return false;

    // The client size comes from the layout and AdjustWindowRectEx grows it to the outer size, so
    // the client area has exactly the layout's size.
    RECT frame{0, 0, pixels(orv::layout::clientWidth), pixels(orv::layout::clientHeight)};
    AdjustWindowRectEx(&frame, windowStyle, FALSE, 0);
    hwnd =
        CreateWindowExW(0, windowClass, caption, windowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                        frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, this);
    if (!hwnd)
        return false;
    SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    createControls();
    // The window is the program's only way out: a caller that starts it
    // hidden (SW_HIDE, as many management programs do) would leave it waiting
    // for ever behind a window nobody can click. The system may take the
    // first show from the caller's start-up information instead: then again.
    ShowWindow(hwnd, showCommand == SW_HIDE ? SW_SHOWNORMAL : showCommand);
    if (!IsWindowVisible(hwnd))
        ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);
    // Keyboard focus starts on the read-race button, which is also the default button.
    SetFocus(control(lerrelogio));
    return true;
}

void Form1::createControls()
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    for (const orv::layout::Control& c : orv::layout::controls) {
        const int id = c.id;
        const wchar_t* cls = L"STATIC";
        // Visibility and enabled state come from the layout, not from code.
        DWORD style = WS_CHILD | (c.shown ? WS_VISIBLE : 0) | (c.enabled ? 0 : WS_DISABLED);
        DWORD exStyle = 0;
        switch (c.kind) {
        case Kind::Picture: style |= SS_BITMAP; break;
        case Kind::Label: style |= SS_LEFT | SS_NOPREFIX; break;
        case Kind::TextBox:
            cls = L"EDIT";
            style |= ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP;
            exStyle = WS_EX_CLIENTEDGE;
            break;
        case Kind::Button:
            cls = L"BUTTON";
            // Only the read-race button is made the default push button.
            style |= (id == lerrelogio ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP;
            break;
        case Kind::Option:
            cls = L"BUTTON";
            // The control with index 0 starts a group, so its auto radio buttons exclude one
            // another.
            style |= BS_AUTORADIOBUTTON | WS_TABSTOP | (c.index == 0 ? WS_GROUP : 0);
            break;
        }
        // The control's id is passed as its menu handle, so WM_COMMAND carries it and GetDlgCtrlID
        // finds its layout entry again.
        HWND w = CreateWindowExW(exStyle, cls, wideFromUtf8(c.text).c_str(), style, pixels(c.left),
                                 pixels(c.top), pixels(c.width), pixels(c.height), hwnd,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        HFONT font = regularFont;
        switch (c.font) {
        case Font::Regular: break;
        case Font::Bold: font = boldFont; break;
        case Font::Large: font = largeFont; break;
        case Font::LargeBold: font = largeBoldFont; break;
        }
        SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (c.kind == Kind::Picture) {
            SendMessageW(w, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(logo));
            // Setting the picture sizes the control to it; the layout decides.
            MoveWindow(w, pixels(c.left), pixels(c.top), pixels(c.width), pixels(c.height), FALSE);
        }
    }
    // The first port option starts out checked.
    SendMessageW(control(portan0), BM_SETCHECK, BST_CHECKED, 0);
}

int Form1::run()
{
    while (!ended) {
        // An empty wake means the core waits only for window messages: no events are added and the
        // timeout stays infinite.
        const std::optional<orv::Wake> wake = program.wake();
        HANDLE watched[2];
        DWORD count = 0;
        // Events are added only when the core asks for them, so count is 0, 1 or 2 and the handle
        // array is filled from the front.
        if (HANDLE sent = wake && wake->onSent ? serial.writeEndEvent() : nullptr)
            watched[count++] = sent;
        if (HANDLE arrived = wake && wake->onBytes ? serial.arrivalEvent() : nullptr)
            watched[count++] = arrived;
        DWORD timeout = INFINITE;
        if (wake && wake->at != orv::Wake::never)
            timeout = static_cast<DWORD>(std::clamp<std::int64_t>(wake->at - clock.nowMs(), 0, 0x7FFFFFFE));
        const DWORD why = MsgWaitForMultipleObjectsEx(count, count ? watched : nullptr, timeout, QS_ALLINPUT,
                                                      MWMO_INPUTAVAILABLE);
        // WAIT_OBJECT_0 + count is the index that means input is waiting, whatever count is.
        if (why == WAIT_OBJECT_0 + count) {
            // A WM_QUIT ends the loop even when the core has not ended.
            if (!dispatchPending())
                break;
        } else if (wake) {
            // Its time, its bytes, or a failed wait: the program looks again.
            program.resume();
        }
    }
    // The exit status is read after the loop ends, whether it ended through the core or through
    // WM_QUIT.
    return static_cast<int>(program.exitStatus());
}

bool Form1::dispatchPending()
{
    MSG msg;
    // Once ended is set, no further message is dispatched, even if more are queued.
    while (!ended && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            return false;
        if (preTranslate(msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return true;
}

bool Form1::preTranslate(MSG& msg)
{
    // Tab, Enter and Escape in the input box, as in any dialog.
    if (inputBox && (msg.hwnd == inputBox || IsChild(inputBox, msg.hwnd)))
        return IsDialogMessageW(inputBox, &msg) != 0;
    // Messages for other windows are left to translate and dispatch.
    if (!hwnd || (msg.hwnd != hwnd && !IsChild(hwnd, msg.hwnd)))
        return false;
    // Enter presses the button that has the focus; Space does by itself.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN) {
        HWND focus = GetFocus();
        wchar_t cls[16] = {};
        GetClassNameW(focus, cls, 16);
        // Only push buttons count, so Enter on a radio button or an edit falls through to dialog
        // handling.
        const LONG_PTR type = GetWindowLongPtrW(focus, GWL_STYLE) & BS_TYPEMASK;
        if (focus && IsChild(hwnd, focus) && lstrcmpiW(cls, L"BUTTON") == 0 &&
            (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON)) {
            // BM_CLICK sends the same BN_CLICKED as a mouse click, so command() handles both.
            SendMessageW(focus, BM_CLICK, 0, 0);
            return true;
        }
    }
    // Tab and the arrows move between the controls.
    return IsDialogMessageW(hwnd, &msg) != 0;
}

LRESULT CALLBACK Form1::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        // WM_NCCREATE comes before CreateWindowExW returns; messages that arrive before it go to
        // DefWindowProc because the user data is still empty.
        auto* self = static_cast<Form1*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->hwnd = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Form1*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    return self ? self->handle(message, wParam, lParam) : DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT Form1::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // The low word of wParam is the control's id and the high word is its notification code.
    case WM_COMMAND: command(LOWORD(wParam), HIWORD(wParam)); return 0;
    case WM_CLOSE:
        // The window goes when the program's loop ends; the program decides.
        program.windowClosed();
        return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        const orv::layout::Control* c = layoutOf(GetDlgCtrlID(reinterpret_cast<HWND>(lParam)));
        // Controls with white paper get the white brush and background for both statics and edits.
        if (c && c->paper == Paper::White) {
            SetBkColor(dc, rgb(orv::layout::white));
            return reinterpret_cast<LRESULT>(white);
        }
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        // Coloured ink keeps the face background. A plain edit that does not ask for face paper
        // gets the system's default edit colours.
        if (c && c->ink != Ink::Plain)
            SetTextColor(dc, rgb(orv::layout::colourOf(c->ink)));
        else if (message == WM_CTLCOLOREDIT && !(c && c->paper == Paper::Face))
            return DefWindowProcW(hwnd, message, wParam, lParam);
        // Statics, and edits on face paper, are painted with the face brush.
        return reinterpret_cast<LRESULT>(buttonFace);
    }
    default: return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

void Form1::command(int id, int code)
{
    if (code == BN_CLICKED) {
        switch (id) {
        case lerrelogio: program.readRacePressed(); return;
        case BSAIR: program.exitPressed(); return;
        case Command11: program.hexSendPressed(); return;
        case portan0:
        case portan1:
        case portan2:
        case portan3:
            // The last chosen member in the array's order, as a click reads them.
            program.portChoice = 0;
            for (int i = 0; i < 4; ++i)
                if (SendMessageW(control(portan0 + i), BM_GETCHECK, 0, 0) == BST_CHECKED)
                    program.portChoice = i + 1;
            return;
        default: return;
        }
    }
    // Every change to Text3 or Text4 is sent to the core at once, not only when the field loses
    // focus.
    if (code == EN_CHANGE && (id == Text3 || id == Text4)) {
        HWND field = control(id);
        // One extra character leaves room for the terminator, and the resize keeps only what
        // GetWindowTextW copied.
        std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(field)) + 1, L'\0');
        text.resize(
            static_cast<std::size_t>(GetWindowTextW(field, text.data(), static_cast<int>(text.size()))));
        if (id == Text3)
            program.typeSettings(utf8FromWide(text));
        else
            program.typeHandshaking(utf8FromWide(text));
    }
}

void Form1::showStatus(std::string_view text) { SetWindowTextW(control(Text5), wideFromUtf8(text).c_str()); }

void Form1::showReceived(const orv::Bytes& bytes)
{
    SetWindowTextW(control(CLaser), wideFromBytes(bytes).c_str());
}

void Form1::showReceivedMessage(std::string_view text)
{
    SetWindowTextW(control(CLaser), wideFromUtf8(text).c_str());
}

void Form1::showLastByteHex(std::string_view text)
{
    SetWindowTextW(control(DispHexa), wideFromUtf8(text).c_str());
}

void Form1::showTransmit(const orv::Bytes& bytes)
{
    SetWindowTextW(control(Text1), wideFromBytes(bytes).c_str());
}

// The system's message box; nothing is under way while it is shown.
void Form1::messageBox(std::string_view text, std::function<void()> closed)
{
    // The box is modal and blocks this thread until OK is pressed, so closed runs only after that.
    MessageBoxW(hwnd, wideFromUtf8(text).c_str(), wideFromUtf8(orv::texts::programTitle).c_str(), MB_OK);
    closed();
}

// The input box opens beside the window's loop, which answers for it.
void Form1::askText(std::string_view prompt, std::function<void(std::string)> answered)
{
    inputBox = openInputBox(hwnd, wideFromUtf8(orv::texts::programTitle), wideFromUtf8(prompt), regularFont,
                            [this, answered = std::move(answered)](const std::wstring& typed) {
                                // inputBox is cleared before answered runs, so preTranslate stops
                                // routing messages to the box and onEnd does not destroy it again.
                                inputBox = nullptr;
                                answered(utf8FromWide(typed));
                            });
    // If the box cannot open, the core gets an empty answer at once instead of waiting.
    if (!inputBox)
        answered({});
}

void tellStandardError(std::string_view text)
{
    // A window program has a standard error only when its caller gave it one.
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    // With no standard error given, the text is dropped here; failure() still records it on the
    // line.
    if (err == nullptr || err == INVALID_HANDLE_VALUE)
        return;
    const std::string line = "orvelle: " + std::string(text) + "\n";
    DWORD n = 0;
    // GetConsoleMode succeeds only on a console; a redirected file or pipe gets the UTF-8 bytes
    // through WriteFile.
    if (DWORD mode = 0; GetConsoleMode(err, &mode)) {
        // A console shows UTF-8 whole only as wide characters.
        const std::wstring wide = wideFromUtf8(line);
        WriteConsoleW(err, wide.data(), static_cast<DWORD>(wide.size()), &n, nullptr);
        return;
    }
    WriteFile(err, line.data(), static_cast<DWORD>(line.size()), &n, nullptr);
}

void Form1::failure(std::string_view text)
{
    tellStandardError(text);
    // Each failure goes both to standard error and to the traced line's notes.
    line.note(std::string(text));
}

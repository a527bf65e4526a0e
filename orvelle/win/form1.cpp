#include "form1.hpp"

#include "control_ids.hpp"
#include "core/texts.hpp"
#include "input_box.hpp"
#include "logo.hpp"
#include "wide_text.hpp"

#include <cmath>

using namespace form1;

namespace {

enum class Kind { Picture, Label, TextBox, Button, Option };

struct ControlLayout {
    int id;
    Kind kind;
    const wchar_t* text;
    int left, top, width, height; // twips
    bool shown;
};

// In keyboard order: the window's tab order follows the order of creation.
constexpr ControlLayout layout[] = {
    {lerrelogio, Kind::Button, L"Ler Prova", 2160, 1440, 1200, 375, true},
    {BSAIR, Kind::Button, L"SAIR", 2160, 1920, 1200, 375, true},
    {CLaser, Kind::Label, L".", 480, 1680, 375, 255, false},
    {Text1, Kind::TextBox, L".", 4200, 1680, 255, 285, false},
    {Label3, Kind::Label, L"PORTA :", 2520, 210, 735, 225, false},
    {Label4, Kind::Label, L"SETTINGS", 1200, 1920, 330, 300, false},
    {Text3, Kind::TextBox, L"9600,n,8,1", 1740, 1890, 375, 210, false},
    {Label5, Kind::Label, L"HANDSHAKING", 4230, 1800, 285, 270, false},
    {Text4, Kind::TextBox, L"0", 4605, 1800, 285, 255, false},
    {Command11, Kind::Button, L"Texto Livre", 3480, 1680, 585, 255, false},
    {Label1, Kind::Label, L"0=NONE,1=XONXOFF", 5040, 1800, 495, 255, false},
    {Label2, Kind::Label, L"NORDA,LDA.", 840, 240, 1215, 255, true},
    {DispHexa, Kind::Label, L".", 1440, 1680, 255, 255, false},
    {portan0, Kind::Option, L"1", 3360, 120, 495, 375, false},
    {portan1, Kind::Option, L"2", 3960, 120, 495, 375, false},
    {portan2, Kind::Option, L"3", 4560, 120, 615, 375, false},
    {portan3, Kind::Option, L"4", 5160, 120, 615, 375, false},
    {Label6, Kind::Label, L"Char:", 0, 1680, 495, 375, false},
    {Label7, Kind::Label, L"Hex :", 960, 1680, 495, 255, false},
    {Label8, Kind::Label, L"T1:", 2640, 570, 375, 225, false},
    {Text2, Kind::TextBox, L"300", 3000, 525, 615, 300, false},
    {Text5, Kind::TextBox, L".", 120, 1080, 5415, 255, true},
    // texts::productName and the version, as the Qt window shows them.
    {Label9, Kind::Label, L"clock drivers " CLOCKS_VERSION, 120, 720, 1935, 255, true},
    {Image1, Kind::Picture, L"", 120, 120, 540, 510, true},
};

constexpr int clientWidthTwips = 5655;
constexpr int clientHeightTwips = 2325;
constexpr DWORD windowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

// The command line's text after the program name.
std::wstring afterProgramName(const wchar_t* line)
{
    const wchar_t* p = line;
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
    return p;
}

} // namespace

std::string startArgumentFromCommandLine() { return utf8FromWide(afterProgramName(GetCommandLineW())); }

Form1::Form1(const std::string& startArgument, orv::TracedLine& tracedLine, WinPause& windowPause,
             orv::Files& files)
    : line(tracedLine), pause(windowPause), program(tracedLine, windowPause, files, *this, *this, *this)
{
    program.startArgument = startArgument;
    pause.preTranslate = [this](MSG& msg) { return preTranslate(msg); };
    program.onEnd = [this](orv::ExitStatus) {
        ended = true;
        pause.wake();
        // GetMessage in the program's loop returns and sees the end.
        PostMessageW(hwnd, WM_NULL, 0, 0);
    };
}

Form1::~Form1()
{
    // Once the program has ended the window goes with its thread, at once.
    // Taken down here it would be withdrawn first, and Wine waits up to 2 s
    // for a window manager to confirm that, on a display that has none.
    if (hwnd && !ended)
        DestroyWindow(hwnd);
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
    const int height = -static_cast<int>(std::lround(points * dpi / 72.0));
    return CreateFontW(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS,
                       L"MS Sans Serif");
}

bool Form1::create(int showCommand)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    HDC screen = GetDC(nullptr);
    dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);

    regularFont = makeFont(8.25, false);
    boldFont = makeFont(8.25, true);
    largeFont = makeFont(9.75, false);
    largeBoldFont = makeFont(9.75, true);
    buttonFace = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    white = CreateSolidBrush(RGB(255, 255, 255));
    logo = drawLogo();
    icon = logoIcon();

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hIcon = icon;
    wc.hIconSm = icon;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // the arrow
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = windowClass;
    if (!RegisterClassExW(&wc))
        return false;

    RECT frame{0, 0, pixels(clientWidthTwips), pixels(clientHeightTwips)};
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
    // hidden (SW_HIDE, as a Shell(..., vbHide) does) would leave it waiting
    // for ever behind a window nobody can click. The system may take the
    // first show from the caller's start-up information instead: then again.
    ShowWindow(hwnd, showCommand == SW_HIDE ? SW_SHOWNORMAL : showCommand);
    if (!IsWindowVisible(hwnd))
        ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);
    SetFocus(control(lerrelogio));
    return true;
}

void Form1::createControls()
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    for (const ControlLayout& c : layout) {
        const wchar_t* cls = L"STATIC";
        DWORD style = WS_CHILD | (c.shown ? WS_VISIBLE : 0);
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
            style |= (c.id == lerrelogio ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP;
            break;
        case Kind::Option:
            cls = L"BUTTON";
            style |= BS_AUTORADIOBUTTON | WS_TABSTOP | (c.id == portan0 ? WS_GROUP : 0);
            break;
        }
        if (c.id == Text1)
            style |= WS_DISABLED;
        HWND w = CreateWindowExW(exStyle, cls, c.text, style, pixels(c.left), pixels(c.top), pixels(c.width),
                                 pixels(c.height), hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)),
                                 instance, nullptr);
        HFONT font = regularFont;
        if (c.id == Label2 || c.id == Label3 || c.id == Label8)
            font = boldFont;
        else if (c.id == Label9)
            font = largeFont;
        else if (c.id == CLaser)
            font = largeBoldFont;
        SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (c.kind == Kind::Picture) {
            SendMessageW(w, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(logo));
            // Setting the picture sizes the control to it; the layout decides.
            MoveWindow(w, pixels(c.left), pixels(c.top), pixels(c.width), pixels(c.height), FALSE);
        }
    }
    SendMessageW(control(portan0), BM_SETCHECK, BST_CHECKED, 0);
}

int Form1::run()
{
    MSG msg;
    while (!ended) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0)
            break;
        if (preTranslate(msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(program.exitStatus());
}

bool Form1::preTranslate(MSG& msg)
{
    if (!hwnd || (msg.hwnd != hwnd && !IsChild(hwnd, msg.hwnd)))
        return false;
    // Enter presses the button that has the focus; Space does by itself.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN) {
        HWND focus = GetFocus();
        wchar_t cls[16] = {};
        GetClassNameW(focus, cls, 16);
        const LONG_PTR type = GetWindowLongPtrW(focus, GWL_STYLE) & BS_TYPEMASK;
        if (focus && IsChild(hwnd, focus) && lstrcmpiW(cls, L"BUTTON") == 0 &&
            (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON)) {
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
    case WM_COMMAND: command(LOWORD(wParam), HIWORD(wParam)); return 0;
    case WM_CLOSE:
        // The window goes when the program's loop ends; the program decides.
        program.windowClosed();
        return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
        if (id == CLaser || id == DispHexa) {
            SetBkColor(dc, RGB(255, 255, 255));
            return reinterpret_cast<LRESULT>(white);
        }
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        if (id == Label2 || id == Label9)
            SetTextColor(dc, RGB(0, 64, 0));
        else if (id == Label3 || id == Label8)
            SetTextColor(dc, RGB(0, 0, 128));
        else if (message == WM_CTLCOLOREDIT && id != Text5)
            return DefWindowProcW(hwnd, message, wParam, lParam);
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
    if (code == EN_CHANGE && (id == Text3 || id == Text4)) {
        HWND field = control(id);
        std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(field)) + 1, L'\0');
        text.resize(
            static_cast<std::size_t>(GetWindowTextW(field, text.data(), static_cast<int>(text.size()))));
        if (id == Text3)
            program.globals.typeSettings(utf8FromWide(text));
        else
            program.globals.typeHandshaking(utf8FromWide(text));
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

void Form1::messageBox(std::string_view text)
{
    MessageBoxW(hwnd, wideFromUtf8(text).c_str(), wideFromUtf8(orv::texts::programTitle).c_str(), MB_OK);
}

std::string Form1::askText(std::string_view prompt)
{
    return utf8FromWide(askLine(hwnd, wideFromUtf8(orv::texts::programTitle), wideFromUtf8(prompt),
                                regularFont, [this] { return ended; }));
}

void tellStandardError(std::string_view text)
{
    // A window program has a standard error only when its caller gave it one.
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err == nullptr || err == INVALID_HANDLE_VALUE)
        return;
    const std::string line = "orvelle: " + std::string(text) + "\n";
    DWORD n = 0;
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
    line.note(std::string(text));
}

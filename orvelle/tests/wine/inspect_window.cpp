// Reads orvelle's running window back through the system, from outside.
//
//   inspect_window layout DPI    every control of the window against its
//                                place in twips at DPI, which must be the
//                                system's; its kind, text, visibility; the
//                                client area, the focus, the chosen port
//   inspect_window texts TITLE   the texts of the top-level window named
//                                TITLE and of its controls, one a line
//   inspect_window close         asks the window to close, as its frame does
//   inspect_window press NAME    clicks the control NAME, shown or hidden
//   inspect_window shot FILE     a 24-bit BMP of the window's client area as
//                                the screen shows it
//   inspect_window watch TEXT S  waits up to S seconds until one of orvelle's
//                                windows (there may be two) shows TEXT in its
//                                status box; "watching" on standard output
//                                once it looks
//
// Exit status 0 when the window is there and, for layout, all is as laid out;
// each difference is printed.
#include "control_ids.hpp"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// Converts in two passes: the first call, with no buffer, returns the length, and the second fills
// it. Because the length is passed explicitly, no terminating null is copied. Empty text, or a
// failed conversion, gives 0 and an empty string.
std::string utf8(const std::wstring& text)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

std::wstring textOf(HWND w)
{
    // WM_GETTEXT copies at most 511 characters and a terminator, and its result excludes the
    // terminator. Longer texts come back cut.
    wchar_t buffer[512] = {};
    const LRESULT n = SendMessageW(w, WM_GETTEXT, std::size(buffer), reinterpret_cast<LPARAM>(buffer));
    return std::wstring(buffer, static_cast<std::size_t>(n));
}

std::wstring classOf(HWND w)
{
    wchar_t buffer[64] = {};
    // If the call fails, the zeroed buffer makes the result an empty string.
    GetClassNameW(w, buffer, static_cast<int>(std::size(buffer)));
    return buffer;
}

enum class Kind { Picture, Label, TextBox, Button, Option };

// Each row ties a control id from control_ids.hpp to the name printed and used by press, its kind,
// its text, its designed box in twips, and whether it shows at start.
struct Expected {
    int id;
    const char* name;
    Kind kind;
    const wchar_t* text;
    int left, top, width, height; // twips
    bool shown;
};

using namespace form1;

// The window as designed: positions in twips, 1440 to the inch.
constexpr Expected controls[] = {
    {Image1, "Image1", Kind::Picture, L"", 120, 120, 540, 510, true},
    {Label2, "Label2", Kind::Label, L"NORDA,LDA.", 840, 240, 1215, 255, true},
    {Label9, "Label9", Kind::Label, L"clock drivers " CLOCKS_VERSION, 120, 720, 1935, 255, true},
    {Text5, "Text5", Kind::TextBox, L".", 120, 1080, 5415, 255, true},
    {lerrelogio, "lerrelogio", Kind::Button, L"Ler Prova", 2160, 1440, 1200, 375, true},
    {BSAIR, "BSAIR", Kind::Button, L"SAIR", 2160, 1920, 1200, 375, true},
    {Label3, "Label3", Kind::Label, L"PORTA :", 2520, 210, 735, 225, false},
    {portan0, "portan(0)", Kind::Option, L"1", 3360, 120, 495, 375, false},
    {portan1, "portan(1)", Kind::Option, L"2", 3960, 120, 495, 375, false},
    {portan2, "portan(2)", Kind::Option, L"3", 4560, 120, 615, 375, false},
    {portan3, "portan(3)", Kind::Option, L"4", 5160, 120, 615, 375, false},
    {Label8, "Label8", Kind::Label, L"T1:", 2640, 570, 375, 225, false},
    {Text2, "Text2", Kind::TextBox, L"300", 3000, 525, 615, 300, false},
    {Label6, "Label6", Kind::Label, L"Char:", 0, 1680, 495, 375, false},
    {CLaser, "CLaser", Kind::Label, L".", 480, 1680, 375, 255, false},
    {Label7, "Label7", Kind::Label, L"Hex :", 960, 1680, 495, 255, false},
    {DispHexa, "DispHexa", Kind::Label, L".", 1440, 1680, 255, 255, false},
    {Command11, "Command11", Kind::Button, L"Texto Livre", 3480, 1680, 585, 255, false},
    {Text1, "Text1", Kind::TextBox, L".", 4200, 1680, 255, 285, false},
    {Label5, "Label5", Kind::Label, L"HANDSHAKING", 4230, 1800, 285, 270, false},
    {Text4, "Text4", Kind::TextBox, L"0", 4605, 1800, 285, 255, false},
    {Label1, "Label1", Kind::Label, L"0=NONE,1=XONXOFF", 5040, 1800, 495, 255, false},
    {Label4, "Label4", Kind::Label, L"SETTINGS", 1200, 1920, 330, 300, false},
    {Text3, "Text3", Kind::TextBox, L"9600,n,8,1", 1740, 1890, 375, 210, false},
};

// problem and the position check both raise this count, and checkLayout's exit status depends only
// on it.
int problems = 0;

void problem(const char* name, const char* what)
{
    std::printf("%s: %s\n", name, what);
    ++problems;
}

// Class names are compared without regard to case. The masks isolate the control type from the
// other style flags. A Static with SS_BITMAP is a picture and any other Static is a label. A
// Button must be a push or default push button, or an auto radio button for an option.
bool kindMatches(HWND w, Kind kind)
{
    const std::wstring cls = classOf(w);
    const LONG_PTR style = GetWindowLongPtrW(w, GWL_STYLE);
    switch (kind) {
    case Kind::Picture: return lstrcmpiW(cls.c_str(), L"Static") == 0 && (style & SS_TYPEMASK) == SS_BITMAP;
    case Kind::Label: return lstrcmpiW(cls.c_str(), L"Static") == 0 && (style & SS_TYPEMASK) != SS_BITMAP;
    case Kind::TextBox: return lstrcmpiW(cls.c_str(), L"Edit") == 0;
    case Kind::Button:
        return lstrcmpiW(cls.c_str(), L"Button") == 0 &&
               ((style & BS_TYPEMASK) == BS_PUSHBUTTON || (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
    case Kind::Option:
        return lstrcmpiW(cls.c_str(), L"Button") == 0 && (style & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
    }
    // Reached only by a Kind value outside the five.
    return false;
}

int checkLayout(HWND form, int dpi)
{
    HDC screen = GetDC(nullptr);
    const int systemDpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // Positions are compared in pixels at the given DPI, so a system running at another DPI would
    // fail every row. Instead it is refused with a single message.
    if (systemDpi != dpi) {
        std::printf("the system runs at %d dpi, not %d\n", systemDpi, dpi);
        return 1;
    }
    // MulDiv rounds twips times dpi over 1440. For example, 840 twips is 56 px at 96 dpi and 84 px
    // at 144 dpi.
    const auto px = [dpi](int twips) { return MulDiv(twips, dpi, 1440); };

    RECT client{};
    GetClientRect(form, &client);
    // At 96 dpi this expects 377 by 155, the size the Qt test checks.
    if (client.right != px(5655) || client.bottom != px(2325))
        problem("Form1", "client area is not 5655 by 2325 twips");

    int shown = 0;
    for (const Expected& e : controls) {
        // Controls are found by their dialog id, so a control created without its id counts as
        // missing.
        HWND w = GetDlgItem(form, e.id);
        if (!w) {
            problem(e.name, "missing");
            continue;
        }
        RECT r{};
        GetWindowRect(w, &r);
        // The window rectangle is in screen coordinates. Its two corners are mapped into the
        // form's client coordinates, the frame the twips offsets use.
        MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&r), 2);
        // Any one of the four values differing prints a single line and counts as one problem.
        if (r.left != px(e.left) || r.top != px(e.top) || r.right - r.left != px(e.width) ||
            r.bottom - r.top != px(e.height)) {
            std::printf("%s: at %ld,%ld size %ld by %ld, expected %d,%d size %d by %d\n", e.name, r.left,
                        r.top, r.right - r.left, r.bottom - r.top, px(e.left), px(e.top), px(e.width),
                        px(e.height));
            ++problems;
        }
        if (!kindMatches(w, e.kind))
            problem(e.name, "wrong kind of control");
        if (e.text && textOf(w) != e.text)
            problem(e.name, ("text is \"" + utf8(textOf(w)) + "\"").c_str());
        // IsWindowVisible is false while the form itself is hidden, so the form must be on screen
        // for this check.
        if ((IsWindowVisible(w) != 0) != e.shown)
            problem(e.name, e.shown ? "hidden" : "shown");
        shown += IsWindowVisible(w) != 0;
    }
    // Six is the number of rows marked shown.
    if (shown != 6)
        problem("Form1", "not exactly six controls shown");
    if (IsWindowEnabled(GetDlgItem(form, Text1)))
        problem("Text1", "enabled");
    if (SendMessageW(GetDlgItem(form, portan0), BM_GETCHECK, 0, 0) != BST_CHECKED)
        problem("portan(0)", "not chosen");
    // Each other port that is checked adds its own problem, all with the same message.
    for (int id : {portan1, portan2, portan3})
        if (SendMessageW(GetDlgItem(form, id), BM_GETCHECK, 0, 0) == BST_CHECKED)
            problem("portan", "a port other than 1 chosen");

    // GetGUIThreadInfo reads the focus of the window's thread in the other process, which GetFocus
    // here could not see. cbSize must be set before the call.
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(form, nullptr), &gui) ||
        gui.hwndFocus != GetDlgItem(form, lerrelogio))
        problem("lerrelogio", "has not the focus");
    // 24 controls are listed, so a clean run prints "24 controls checked, 0 problems".
    std::printf("%d controls checked, %d problems\n", static_cast<int>(std::size(controls)), problems);
    return problems == 0 ? 0 : 1;
}

// Rows bottom up, each padded to four bytes.
bool saveClientArea(HWND form, const wchar_t* path)
{
    RECT r{};
    GetClientRect(form, &r);
    // The client rectangle goes to screen coordinates because the copy is taken from the screen,
    // so whatever covers the window is captured as well.
    MapWindowPoints(form, nullptr, reinterpret_cast<POINT*>(&r), 2);
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A positive height makes the bitmap bottom-up, the row order the file is written in.
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP picture = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, picture);
    const bool copied = BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    // Pending drawing is flushed so the DIB's bits are complete before they are written out.
    GdiFlush();
    // Each row's length is rounded up to a multiple of four bytes. For example, a width of 377
    // gives 1131 bytes, stored as 1132.
    const DWORD stride = static_cast<DWORD>((width * 3 + 3) & ~3);
    const DWORD size = stride * static_cast<DWORD>(height);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42; // "BM"
    // Pixels start after the 14-byte file header and the 40-byte info header, that is, at byte 54.
    file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    file.bfSize = file.bfOffBits + size;
    bool ok = false;
    if (copied) {
        HANDLE out =
            CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD n = 0;
        // The writes stop at the first failure. Close's result is folded in as well, so a failed
        // close also fails the shot.
        ok = out != INVALID_HANDLE_VALUE && WriteFile(out, &file, sizeof file, &n, nullptr) &&
             WriteFile(out, &info.bmiHeader, sizeof info.bmiHeader, &n, nullptr) &&
             WriteFile(out, bits, size, &n, nullptr);
        if (out != INVALID_HANDLE_VALUE)
            ok = CloseHandle(out) && ok;
    }
    // The old bitmap is selected back into the memory DC before the picture is deleted. Cleanup
    // runs whether or not the copy or write succeeded.
    SelectObject(memory, old);
    DeleteObject(picture);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ok;
}

// Returning TRUE keeps the enumeration going, and EnumChildWindows also visits the children's
// children.
BOOL CALLBACK printText(HWND w, LPARAM)
{
    std::printf("%s\n", utf8(textOf(w)).c_str());
    return TRUE;
}

struct Sought {
    const wchar_t* text;
    bool seen = false;
};

// Stops at the first of orvelle's windows whose status box shows the text;
// a window too busy to answer is passed by.
BOOL CALLBACK showsText(HWND w, LPARAM into)
{
    // The sought text and its result travel through the LPARAM.
    auto& sought = *reinterpret_cast<Sought*>(into);
    // Windows of any other class are skipped.
    if (classOf(w) != windowClass)
        return TRUE;
    wchar_t buffer[512] = {};
    DWORD_PTR n = 0;
    // With SMTO_ABORTIFHUNG and 200 ms, a hung window cannot stall the watch.
    if (!SendMessageTimeoutW(GetDlgItem(w, Text5), WM_GETTEXT, std::size(buffer),
                             reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 200, &n))
        return TRUE;
    sought.seen = std::wstring(buffer, n) == sought.text;
    // Returning FALSE once the text is found stops the enumeration, so seen cannot be overwritten
    // by a later window.
    return !sought.seen;
}

// A status text shows only for a moment (a failure's two seconds): looked for
// from here, every 20 ms, rather than by a program started for each look.
int watch(const wchar_t* text, int seconds)
{
    // The line is flushed at once, since standard output is buffered when piped and a reader would
    // otherwise not see it.
    std::printf("watching\n");
    std::fflush(stdout);
    // With zero seconds, or a count that does not parse and reads as 0, the deadline has already
    // passed, so there is no look and the result is 1.
    const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
    for (Sought sought{text}; GetTickCount64() < until; Sleep(20)) {
        EnumWindows(showsText, reinterpret_cast<LPARAM>(&sought));
        if (sought.seen)
            return 0;
    }
    return 1;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // The process is made DPI-aware so that positions and the system DPI are the real pixels, not
    // scaled ones.
    SetProcessDPIAware();
    const std::wstring mode = argc >= 2 ? argv[1] : L"";
    // These four modes all need orvelle's window, found by its class and caption. A missing window
    // gives 2.
    if (mode == L"layout" || mode == L"close" || mode == L"shot" || mode == L"press") {
        HWND form = FindWindowW(windowClass, caption);
        if (!form) {
            std::printf("no window \"%s\"\n", utf8(caption).c_str());
            return 2;
        }
        if (mode == L"close" && argc == 2)
            return PostMessageW(form, WM_CLOSE, 0, 0) ? 0 : 1;
        if (mode == L"press" && argc == 3) {
            // The name is matched against the table's names, so the options are pressed as
            // "portan(0)" and so on. An unknown name gives 2.
            for (const Expected& e : controls)
                if (utf8(argv[2]) == e.name)
                    return PostMessageW(form, WM_COMMAND, MAKEWPARAM(e.id, BN_CLICKED),
                                        reinterpret_cast<LPARAM>(GetDlgItem(form, e.id)))
                               ? 0
                               : 1;
            return 2;
        }
        if (mode == L"shot" && argc == 3)
            return saveClientArea(form, argv[2]) ? 0 : 1;
        if (mode == L"layout" && argc == 3)
            return checkLayout(form, _wtoi(argv[2]));
    }
    // A known mode with the wrong argument count falls through to the usage text and exit status
    // 2.
    if (argc == 4 && mode == L"watch")
        return watch(argv[2], _wtoi(argv[3]));
    if (argc == 3 && std::wstring(argv[1]) == L"texts") {
        // Any top-level window with that exact title will do, not only orvelle's. The title prints
        // first, then each child's text.
        HWND top = FindWindowW(nullptr, argv[2]);
        if (!top)
            return 2;
        std::printf("%s\n", utf8(textOf(top)).c_str());
        EnumChildWindows(top, printText, 0);
        return 0;
    }
    std::fprintf(stderr,
                 "usage: inspect_window layout DPI | texts TITLE | close | press NAME | shot FILE.bmp | "
                 "watch TEXT SECONDS\n");
    return 2;
}

// The program's one window in Win32: its controls laid out in twips, the
// buttons forwarded to the program behind it, which runs on the line and
// files main gives it, and the loop that resumes the program.
#pragma once

#include "core/display.hpp"
#include "core/program.hpp"
#include "core/report.hpp"
#include "core/traced_line.hpp"
#include "win_line.hpp"

#include <windows.h>

#include <string>

// The command line's text after the program name, UTF-8.
std::string startArgumentFromCommandLine();
// "orvelle: " and text as a line on standard error, when the caller gave
// the program one.
void tellStandardError(std::string_view text);

class Form1 : private orv::Display, private orv::Dialogs, private orv::Report {
public:
    // startArgument: the command line's text after the program name, UTF-8.
    // The program runs on line, serial under its trace; failures the
    // program reports are noted in the trace.
    Form1(const std::string& startArgument, orv::TracedLine& line, WinLine& serial, orv::Files& files);
    ~Form1() override;
    Form1(const Form1&) = delete;
    Form1& operator=(const Form1&) = delete;

    // False when the window could not be made.
    bool create(int showCommand);
    // The window's loop until the program ends; returns its exit status.
    // One wait for everything: the window's messages, the program's time,
    // and, when it asks for them, bytes arriving and bytes leaving.
    int run();

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void createControls();
    void command(int id, int code);
    bool preTranslate(MSG& msg);
    // Handles the messages waiting; false once the loop must end.
    bool dispatchPending();
    HWND control(int id) const { return GetDlgItem(hwnd, id); }
    int pixels(int twips) const { return MulDiv(twips, dpi, 1440); }
    HFONT makeFont(double points, bool bold) const;

    void showStatus(std::string_view text) override;
    void showReceived(const orv::Bytes& bytes) override;
    void showReceivedMessage(std::string_view text) override;
    void showLastByteHex(std::string_view text) override;
    void showTransmit(const orv::Bytes& bytes) override;
    void messageBox(std::string_view text, std::function<void()> closed) override;
    void askText(std::string_view prompt, std::function<void(std::string)> answered) override;
    void failure(std::string_view text) override;
    void notice(std::string_view text) override { failure(text); }

    // Milliseconds on the performance counter: a record pause is counted to
    // the millisecond, which the tick count is not.
    class PerformanceClock : public orv::Clock {
    public:
        PerformanceClock();
        std::int64_t nowMs() override;

    private:
        LARGE_INTEGER frequency{};
    };

    orv::TracedLine& line;
    WinLine& serial;
    PerformanceClock clock;
    orv::Program program;
    HWND inputBox = nullptr; // the input box while it is open
    HWND hwnd = nullptr;
    int dpi = 96;
    bool ended = false;
    HFONT regularFont = nullptr;
    HFONT boldFont = nullptr;
    HFONT largeFont = nullptr;
    HFONT largeBoldFont = nullptr;
    HBRUSH buttonFace = nullptr;
    HBRUSH white = nullptr;
    HBITMAP logo = nullptr;
    HICON icon = nullptr;
};

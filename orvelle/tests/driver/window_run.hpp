// One run of orvelle's window driven as a person at the club drives it, on
// whatever display DISPLAY names: the program started (itself, under Wine, or
// by a caller that starts it), its window found by its title, "Ler Prova" or
// SAIR clicked until the press took, its end awaited with a limit. The
// Linux and the Windows program are driven by this one code.
#pragma once

#include "process.hpp"

#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv_tests {

// The main window's title and the message and input boxes' title, as
// xdotool matches them.
inline constexpr const char* windowTitle = "^Sistema RVL - Driver para Fenmar$";
inline constexpr const char* boxTitle = "^Orvelle$";

enum class Button { Read, Exit };

class WindowRun {
public:
    WindowRun() = default;
    ~WindowRun();
    WindowRun(const WindowRun&) = delete;
    WindowRun& operator=(const WindowRun&) = delete;

    // Starts the launch and waits for a window of the title that was not
    // there before (one going away is not taken for it). False, with the
    // reason in why, when none showed; ended() then tells whether the
    // program ended before it.
    bool start(const testkit::Launch& launch, std::string& why,
               std::chrono::milliseconds limit = std::chrono::seconds(20));
    // As start, for orvelle itself: on a loaded machine the toolkit now and
    // then gives up on the display before the window (status 10, no
    // display, with its reason on standard error). Such an end is told on
    // notes with the program's standard error (the launch's errorFile),
    // and the program is started once more; any other early end is a
    // fault of its own.
    bool startAgainIfNoDisplay(const testkit::Launch& launch, std::string& why, std::ostream& notes,
                               std::chrono::milliseconds limit = std::chrono::seconds(20));
    const std::string& window() const { return window_; }
    // The process started: orvelle itself, or what started it.
    testkit::Process* process() const { return process_.get(); }

    bool running();
    // How it ended, once it has.
    const std::optional<testkit::Exit>& ended() const { return ended_; }
    // As a shell gives it: 128 and the signal for a program a signal ended;
    // -1 while it runs.
    int status() const;

    // Clicks until the press took: until took() holds or the program ended.
    // A click can get lost; a second press during a read is ignored, so
    // clicking again is safe. False when it never took.
    bool press(Button button, const std::function<bool()>& took);
    // One click, which may get lost.
    void click(Button button) const;
    // True once the program has ended, false if it still runs at the limit.
    bool waitForEnd(std::chrono::milliseconds limit);
    // To the process (its group, when the launch gave it one of its own).
    void signal(int number);

private:
    std::unique_ptr<testkit::Process> process_;
    std::optional<testkit::Exit> ended_;
    std::string window_;
};

// The message or input box orvelle shows; empty when none is.
std::string findBox();

} // namespace orv_tests

// An X display and the windows on it, driven as a person drives them: Xvfb
// on a display of its own, windows found by their names, the mouse moved and
// clicked, keys typed (xdotool). Every call ends within its limit.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testkit {

// An Xvfb on a display number drawn at random among the free ones, so that
// suites side by side never meet on one display. While
// it stands, DISPLAY names it for this process and every program it starts.
class OwnDisplay {
public:
    explicit OwnDisplay(const std::string& screen = "640x480x24");
    ~OwnDisplay();
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;

    // False, with the reason in error(), when Xvfb did not start.
    bool up() const { return !name_.empty(); }
    const std::string& error() const { return error_; }
    // ":N".
    const std::string& name() const { return name_; }
    // The display goes away under whatever shows on it, as a lost session.
    void stop();

private:
    // Xvfb on display :displayNumber, taking connections: true once up.
    bool startServer(int displayNumber, const std::string& screen);

    pid_t server_ = -1; // Xvfb, while it runs
    std::string name_;
    std::string error_;
    std::string before_; // DISPLAY as it was
    bool hadBefore_ = false;
};

// A program by name as the shell finds it on PATH; the name itself when it
// is not there (running it then fails with 127, which the report shows).
std::string onPath(const std::string& name);

// xdotool run with the arguments, to its end (10 s at most); what it
// printed.
std::string xdotool(const std::vector<std::string>& arguments);

// The windows whose name matches pattern (an extended regular expression),
// on DISPLAY.
std::vector<std::string> windowsNamed(const std::string& pattern, bool visibleOnly = true);
// One click of the left button at x,y inside window; a click may get lost.
void clickAt(const std::string& window, int x, int y);
// A key (xdotool's name of it, e.g. Return) to window. A display without a
// window manager gives the keyboard to the window under the pointer, so the
// pointer goes there first.
void keyTo(const std::string& window, const std::string& key);

} // namespace testkit

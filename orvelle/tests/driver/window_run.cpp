/*
 * Drives one orvelle window on the X display. start launches the process and takes the first
 * window with the program's title that was not there before. running polls the process without
 * blocking and stores its exit in ended_, which status, press, waitForEnd and signal all rely on.
 * press clicks a button's centre again and again until the caller's check holds or the program
 * ends. The destructor kills a run still going.
 */
#include "window_run.hpp"

#include "temp_files.hpp"
#include "wait.hpp"
#include "x_display.hpp"

#include <algorithm>
#include <csignal>
#include <ostream>
#include <sstream>
#include <thread>

namespace orv_tests {

using namespace std::chrono_literals;

namespace {

// "Ler Prova" sits at 144,96 and SAIR at 144,128, each 80 by 25: a click in
// the middle.
constexpr int buttonX = 184;
// Each button is 25 high, so Read's centre is 96 + 12 = 108 and SAIR's is 140. Any button other
// than Read gets SAIR's row.
int buttonY(Button button) { return button == Button::Read ? 108 : 140; }

} // namespace

WindowRun::~WindowRun()
{
    // A run left going is ended with the case (its group too, when it has one).
    if (process_ && !ended_)
        process_->signal(SIGKILL);
}

bool WindowRun::start(const testkit::Launch& launch, std::string& why, std::chrono::milliseconds limit)
{
    // Windows shown before the launch are noted, so an earlier run's window with the same title is
    // not taken for this one.
    const std::vector<std::string> before = testkit::windowsNamed(windowTitle, false);
    process_.reset();
    ended_.reset();
    window_.clear();
    process_ = std::make_unique<testkit::Process>(launch);
    // shown also holds when the program ended, so an empty window_ afterwards tells the two apart.
    const bool shown = testkit::waitFor(limit, [&] {
        for (const std::string& id : testkit::windowsNamed(windowTitle))
            if (std::find(before.begin(), before.end(), id) == before.end()) {
                window_ = id;
                return true;
            }
        return !running();
    });
    // A click the window takes before it has settled is lost: press()
    // clicks until the press took.
    if (!window_.empty())
        return true;
    why = shown ? "the program ended with status " + std::to_string(status()) + " before showing its window"
                : "no window";
    return false;
}

bool WindowRun::startAgainIfNoDisplay(const testkit::Launch& launch, std::string& why, std::ostream& notes,
                                      std::chrono::milliseconds limit)
{
    for (int attempt = 1;; ++attempt) {
        if (start(launch, why, limit))
            return true;
        // A start that timed out with the program still running is not tried again.
        if (!ended())
            return false;
        notes << "orvelle ended with " << status() << " before showing its window:\n";
        std::istringstream said(testkit::readFile(launch.errorFile));
        for (std::string line; std::getline(said, line);)
            notes << "    " << line << "\n";
        // Only status 10 on the first attempt earns one more start, so there are at most two.
        if (status() != 10 || attempt > 1) {
            why = "orvelle ended before showing its window";
            return false;
        }
        notes << "starting orvelle again\n";
    }
}

bool WindowRun::running()
{
    if (process_ && !ended_) {
        // A wait of 0 ms only polls. Once the exit is stored, later calls never wait again.
        const testkit::Exit exit = process_->wait(0ms);
        if (!exit.timedOut)
            ended_ = exit;
    }
    return process_ && !ended_;
}

int WindowRun::status() const
{
    if (!ended_)
        return -1;
    // A death by signal is reported as 128 plus the signal, so SIGKILL gives 137. The status is -1
    // until an end has been seen.
    return ended_->signal != 0 ? 128 + ended_->signal : ended_->code;
}

bool WindowRun::press(Button button, const std::function<bool()>& took)
{
    // There are up to 6 clicks with 3 s of waiting each, about 18 s in all. An ended program
    // counts as a press that took.
    for (int tries = 0; tries < 6; ++tries) {
        if (!running())
            return true;
        click(button);
        if (testkit::waitFor(3s, [&] { return !running() || took(); }))
            return true;
    }
    return false;
}

void WindowRun::click(Button button) const { testkit::clickAt(window_, buttonX, buttonY(button)); }

bool WindowRun::waitForEnd(std::chrono::milliseconds limit)
{
    return testkit::waitFor(limit, [&] { return !running(); });
}

void WindowRun::signal(int number)
{
    // running() is checked first, so no signal goes to a process already seen ended.
    if (process_ && running())
        process_->signal(number);
}

std::string findBox()
{
    const std::vector<std::string> boxes = testkit::windowsNamed(boxTitle);
    // This is the first window with the box's title, or empty when there is none.
    return boxes.empty() ? std::string() : boxes.front();
}

} // namespace orv_tests

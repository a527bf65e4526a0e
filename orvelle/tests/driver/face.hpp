// One face of orvelle (the Linux program on an X display, orvelle.exe under
// Wine) as a case drives it: a clock to start, a program to start with its
// start argument, its buttons, its window's frame, a kill, its end. A
// scenario written once against this runs on every face.
#pragma once

#include "window_run.hpp"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace orv_tests {

class Face {
public:
    virtual ~Face() = default;

    // --- the report: false, so that a step's failure ends the case
    virtual bool fail(const std::string& why) = 0;
    // A figure for the reader, shown whether the case passes or not.
    virtual void figure(const std::string& text) = 0;

    // --- the clock: fenmar-sim on the port the program opens as COM1
    // A file in the case's own folder.
    virtual std::string file(const std::string& name) const = 0;
    virtual void startClock(const std::string& scenarioFile) = 0;
    // Race-read commands and ACKs the clock has heard over the case.
    virtual std::size_t commands() const = 0;
    virtual std::size_t acks() const = 0;
    // The longest a clock's write went late, woken late on a busy machine
    // (ms; 0: never). A failed case whose clock was clockLateVoidsMs late
    // says nothing of orvelle and is run again.
    virtual std::int64_t clockLateMs() const = 0;
    static constexpr std::int64_t clockLateVoidsMs = 20;

    // Whether the system sees a link that leads nowhere (Wine does not).
    virtual bool seesDanglingLinks() const { return true; }

    // --- the program
    // Where the program finds drive C: the race folder is the start
    // argument's last five characters in it.
    virtual std::filesystem::path driveC() const = 0;
    // Started with the argument, its window shown. fileSizeLimit: the bytes
    // a file it writes may grow to once its line is open, as a disk that
    // fills up; -1 for none.
    virtual bool startProgram(const std::string& argument, long fileSizeLimit = -1) = 0;
    // Clicked until the press took (the command reached the clock, or the
    // program ended).
    virtual bool press(Button button) = 0;
    // Clicked until took() holds or the program ended.
    virtual bool pressUntil(Button button, const std::function<bool()>& took) = 0;
    // The close button of the window's frame.
    virtual bool closeWindow() = 0;
    // As a kill by a management program: the program ends at once, with
    // nothing run on its way out.
    virtual void kill() = 0;
    // The program must end within limit with expected (any status when
    // there is none); the clock stays for another run when asked.
    virtual bool finish(std::optional<int> expected, std::chrono::milliseconds limit, bool clockStays) = 0;

    // --- a second run beside the first, as a management program that starts
    // two clocks at once does
    // A second clock (fenmar-sim, its own records) on the port the program
    // opens as COM9.
    virtual void startSecondClock() = 0;
    // A second program started with the argument, "Ler Prova" pressed; it
    // must end with expected within limit, while the first runs on.
    virtual bool secondRead(const std::string& argument, int expected, std::chrono::milliseconds limit) = 0;
};

} // namespace orv_tests

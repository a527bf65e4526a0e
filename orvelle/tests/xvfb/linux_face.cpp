/*
 * Implements the face that cases drive against the Linux program. Each face owns a temporary work
 * folder with drive C inside it, up to two simulated clocks, and two window runs: the main program
 * and a second run that uses COM9. A case starts a clock, then starts the program with an
 * environment that points at the folder's link files and drive C, presses buttons and waits for
 * the end. Failures are added to a report and successes to figures. runLinuxCase builds a fresh
 * face for each attempt and makes at most three attempts, retrying only when a late clock write
 * voids the case.
 */
#include "linux_face.hpp"

#include "clock_heard.hpp"
#include "race_folder.hpp"
#include "wait.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <thread>

#include <sys/resource.h>

namespace orv_tests {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// ORVELLE_BIN_DIR is used only when it is set and non-empty; an empty value falls back to
// testkit::binary("") just as an unset one does.
std::string binDir()
{
    if (const char* dir = std::getenv("ORVELLE_BIN_DIR"); dir != nullptr && *dir != '\0')
        return dir;
    return testkit::binary("");
}

std::string LinuxFace::program(const char* name) { return (fs::path(binDir()) / name).string(); }

// Drive C must exist before any case creates race folders in it and before the program is pointed
// at it through ORVELLE_DRIVE_C.
LinuxFace::LinuxFace() { fs::create_directories(driveC()); }

LinuxFace::~LinuxFace()
{
    // Both runs are signalled before either clock is stopped, so no program is still on a link
    // while that link's simulator goes away.
    kill();
    second_.signal(SIGKILL);
    if (clock_)
        clock_->stop();
    if (secondClock_)
        secondClock_->stop();
}

bool LinuxFace::fail(const std::string& why)
{
    // A newline is added only when why lacks one, so "x" and "x\n" each add one line; an empty why
    // adds a blank line. It returns false so that callers can write return c.fail(...).
    report_ << why << (why.empty() || why.back() != '\n' ? "\n" : "");
    return false;
}

void LinuxFace::figure(const std::string& text)
{
    report_ << text << "\n";
    // Figures are printed by runLinuxCase only when the case passes; the report gets them either
    // way.
    figures_.push_back(text);
}

void LinuxFace::startClockWith(const std::string& scenarioFile, const std::vector<std::string>& extra)
{
    startSimulator("fenmar-sim", scenarioFile, extra);
}

void LinuxFace::startSimulator(const char* program, const std::string& scenarioFile,
                               const std::vector<std::string>& extra)
{
    // The old simulator is destroyed before the new one is built, so two never run at once on the
    // same work folder and link.
    clock_.reset();
    clock_ = std::make_unique<testkit::Simulator>(
        testkit::SimulatorSetup{program, work_.path().string(), scenarioFile, extra, {}, binDir()});
}

void LinuxFace::stopClock()
{
    if (clock_)
        clock_->stop();
}

// With no clock there is nothing to count, so both counts are zero.
std::size_t LinuxFace::commands() const { return clock_ ? raceReadCommands(*clock_) : 0; }
std::size_t LinuxFace::acks() const { return clock_ ? orv_tests::acks(*clock_) : 0; }

std::int64_t LinuxFace::clockLateMs() const
{
    // Either pointer may be null when that clock was never started.
    return testkit::latestWriteMs({clock_.get(), secondClock_.get()});
}

bool LinuxFace::startProgram(const std::string& argument, long fileSizeLimit)
{
    // The limit is held here and applied by press() once a press on read has taken; -1 means no
    // limit.
    pendingLimit_ = fileSizeLimit;
    return startProgramWith(argument, {});
}

bool LinuxFace::startProgramWith(const std::string& argument, const std::vector<std::string>& environment,
                                 const std::vector<int>& closedStreams)
{
    // English unless the case asks for another language.
    std::vector<std::string> env{"ORVELLE_COM1=" + file("com1"),
                                 "ORVELLE_COM9=" + file("com9"),
                                 "ORVELLE_DRIVE_C=" + driveC().string(),
                                 "QT_QPA_PLATFORM=xcb",
                                 "LANGUAGE",
                                 "LC_ALL",
                                 "LC_MESSAGES",
                                 "LANG=C.UTF-8"};
    // The case's entries go after the defaults, so it can add a variable, or give a bare name to
    // take one out, as race_read_whole does with XDG_RUNTIME_DIR.
    env.insert(env.end(), environment.begin(), environment.end());
    testkit::Launch launch{
        {program("orvelle"), argument}, env, nullptr, {}, file("orvelle.out"), file("orvelle.err"), {}};
    launch.closedStreams = closedStreams;
    // Taken before the start, so press() counts only read commands of this run even when an
    // earlier run on the same face and clock sent some, as in kill_frees_port.
    commandsBefore_ = commands();
    std::string why;
    std::ostringstream notes;
    // The notes are printed whether the start worked or not; on failure they also go into the
    // report.
    const bool shown = run_.startAgainIfNoDisplay(launch, why, notes);
    std::cout << notes.str();
    return shown || fail(why + "\n" + notes.str());
}

bool LinuxFace::press(Button button)
{
    const bool took = run_.press(button, [&] {
        if (button != Button::Read)
            return false;
        // With a clock, a read press has taken once the clock has seen more race-read commands
        // than before the start. Without one, it has taken when findBox() finds something. A press
        // on exit never reports taken through this check.
        return clock_ ? commands() > commandsBefore_ : !findBox().empty();
    });
    // Without a clock nothing on a line shows that a press on read took.
    if (!took && !(button == Button::Read && !clock_))
        return fail(std::string("the press on ") + (button == Button::Read ? "read" : "exit") +
                    " did not take");
    // The limit comes once the line is open, the first record being 300 ms
    // away: it is meant for FEN4X.TXT, not for what the line's set-up writes.
    if (button == Button::Read && pendingLimit_ >= 0 && run_.running()) {
        // Soft and hard limits are both set to the value, so the program cannot raise its soft
        // limit past it. With 100, a write beyond byte 100 of any file fails.
        const rlimit limit{static_cast<rlim_t>(pendingLimit_), static_cast<rlim_t>(pendingLimit_)};
        if (::prlimit(run_.process()->pid(), RLIMIT_FSIZE, &limit, nullptr) != 0)
            return fail("no file-size limit");
        // The limit is reset so a later press on read does not apply it again.
        pendingLimit_ = -1;
    }
    return true;
}

bool LinuxFace::closeWindow()
{
    const testkit::Finished closed = testkit::runToEnd(
        testkit::Launch{{program("close_window"), run_.window()}, {}, nullptr, {}, {}, {}, {}}, 10s);
    // Only a helper that ends within 10 s with exit code 0 counts as closing the window.
    return !closed.exit.timedOut && closed.exit.code == 0;
}

void LinuxFace::kill() { run_.signal(SIGKILL); }

bool LinuxFace::finish(std::optional<int> expected, std::chrono::milliseconds limit, bool clockStays)
{
    // On a timeout the clock is left running and the status is not checked.
    if (!run_.waitForEnd(limit))
        return fail("orvelle still runs");
    // A clock stopped takes in what was still on the line first.
    if (!clockStays)
        stopClock();
    // No expected status skips the check. For example, finish(0, ...) with status 3 fails with
    // "exit status 3, expected 0" and the last 5 lines of standard error.
    return !expected || run_.status() == *expected ||
           fail("exit status " + std::to_string(run_.status()) + ", expected " + std::to_string(*expected) +
                "\n" + excerpt(errorText(), 5, false, ""));
}

void LinuxFace::startSecondClock()
{
    // The second clock gets a folder of its own under the work folder and is given the com9 file
    // as its link instead of a scenario.
    const fs::path folder = work_.path() / "second";
    fs::create_directories(folder);
    secondClock_ = std::make_unique<testkit::Simulator>(
        testkit::SimulatorSetup{"fenmar-sim", folder.string(), {}, {}, file("com9"), binDir()});
}

bool LinuxFace::secondRead(const std::string& argument, int expected, std::chrono::milliseconds limit)
{
    // Unlike startProgramWith, this run keeps the inherited language variables and takes no extra
    // environment.
    const std::vector<std::string> env{"ORVELLE_COM1=" + file("com1"), "ORVELLE_COM9=" + file("com9"),
                                       "ORVELLE_DRIVE_C=" + driveC().string(), "QT_QPA_PLATFORM=xcb"};
    testkit::Launch launch{
        {program("orvelle"), argument}, env, nullptr, {}, file("second.out"), file("second.err"), {}};
    std::string why;
    std::ostringstream notes;
    if (!second_.startAgainIfNoDisplay(launch, why, notes))
        return fail("the second run: " + why + "\n" + notes.str());
    // The press took once the second run ends: it reads nothing.
    if (!second_.press(Button::Read, [] { return false; }))
        return fail("the press on the second run's read did not take");
    if (!second_.waitForEnd(limit))
        return fail("the second run still runs");
    // The message quotes the second run's own standard error, not the main run's.
    return second_.status() == expected ||
           fail("the second run's exit status " + std::to_string(second_.status()) + ", expected " +
                std::to_string(expected) + "\n" +
                excerpt(testkit::readFile(file("second.err")), 5, false, ""));
}

bool LinuxFace::endsWith(int expected, std::chrono::milliseconds limit)
{
    return finish(expected, limit, false);
}

std::string LinuxFace::outputText() const { return testkit::readFile(file("orvelle.out")); }
std::string LinuxFace::errorText() const { return testkit::readFile(file("orvelle.err")); }

std::string LinuxFace::errorSaid() const
{
    std::string said = errorText();
    // Every trailing newline is stripped, so "a\n\n" becomes "a"; newlines inside the text stay.
    while (!said.empty() && said.back() == '\n')
        said.pop_back();
    return said;
}

std::string LinuxFace::tails() const
{
    std::string out;
    // The tails are at most 10 lines of standard error, 20 of the clock's transcript and 8 of its
    // notes.
    if (const std::string err = errorText(); !err.empty())
        out += "  standard error, last lines:\n" + excerpt(err, 10, true);
    if (clock_) {
        try {
            out += "  the clock's log, last lines:\n" +
                   excerpt(testkit::transcriptOf(clock_->logPath()), 20, true);
            std::string notes;
            for (const std::string& note : testkit::notesOf(clock_->logPath()))
                notes += note + "\n";
            out += "  its notes:\n" + excerpt(notes, 8, true);
        } catch (const std::exception& e) {
            out += std::string("  the clock's log: ") + e.what() + "\n";
        }
    }
    return out;
}

void runLinuxCase(const std::function<bool(LinuxFace&)>& body)
{
    // The loop has no bound of its own; every path ends in a return except a retry.
    for (int attempt = 1;; ++attempt) {
        // Each attempt gets a new work folder, new clocks and new runs. The face is destroyed at
        // the end of the iteration, which kills whatever still runs.
        LinuxFace face;
        bool passed = false;
        try {
            passed = body(face);
        } catch (const std::exception& e) {
            // An exception counts as a failure, with its message in the report.
            face.fail(std::string("stopped: ") + e.what());
        }
        if (passed) {
            for (const std::string& figure : face.figures())
                std::cout << "    " << figure << "\n";
            return;
        }
        // A retry happens only while attempt is 1 or 2, so a failure on the third attempt is
        // reported even when the clock was late.
        if (const std::int64_t late = face.clockLateMs(); late >= Face::clockLateVoidsMs && attempt < 3) {
            std::cout << "AGAIN: a write of the clock went " << late << " ms late\n"
                      << excerpt(face.report(), 100, false);
            continue;
        }
        // The report is cut to 200 lines here, against 100 for a retry.
        ADD_FAILURE() << "\n" << excerpt(face.report(), 200, false) << face.tails();
        return;
    }
}

} // namespace orv_tests

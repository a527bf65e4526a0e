// The program behind the window: the two operations started by the buttons,
// SAIR, and how the program ends. The window only forwards presses, shows
// what it is told and runs the loop that resumes the program: after every
// call here it looks at wake() and sleeps until then, or until what the
// wake names, and calls resume().
#pragma once

#include "asking.hpp"
#include "display.hpp"
#include "exit_status.hpp"
#include "files.hpp"
#include "line.hpp"
#include "line_session.hpp"
#include "op.hpp"
#include "race_read.hpp"
#include "report.hpp"
#include "waits.hpp"

#include <functional>
#include <optional>
#include <string>

namespace orv {

class Program : public Resumable {
public:
    Program(Line& line, Clock& clock, Files& files, Display& display, Dialogs& dialogs, Report& report)
        : waits(clock), session_(line, waits, display, ending), files(files), display(display),
          dialogs(dialogs, waits, ending, [this] { resume(); }), report(report)
    {}

    RaceReadTiming raceTiming;
    // The command line's text after the program name, UTF-8.
    std::string startArgument;
    // The port chosen with the option buttons, 1 to 4; 0 when none is.
    int portChoice = 1;
    // Runs once when the program ends, after the line is released: the
    // front-end leaves its event loop with the status.
    std::function<void(ExitStatus)> onEnd;

    void readRacePressed(); // "Ler Prova"
    void hexSendPressed();  // "Texto Livre"
    void exitPressed();     // "SAIR"
    // The window closed by its frame.
    void windowClosed();
    // The hidden fields of the line settings, as they are typed.
    void typeSettings(std::string_view text) { session_.typeSettings(text); }
    void typeHandshaking(std::string_view text) { session_.typeHandshaking(text); }

    std::optional<Wake> wake() const override { return waits.wake(); }
    void resume() override;

    const LineSession& session() const { return session_; }
    bool isBusy() const { return busy; }
    bool isEnding() const { return ending; }
    ExitStatus exitStatus() const { return status; }

    // Ends the program: stops any running operation, then releases the line.
    void endProgram(ExitStatus how);

private:
    enum class Running { Nothing, RaceRead, HexSend };
    // The user ends the program by how: "SAIR" or closing the window.
    void endedByTheUser(const std::string& how);
    void start(Running what, Op<ExitStatus> operation);
    Op<ExitStatus> readRace();
    Op<ExitStatus> hexSend();
    // The line let go, the race folder released, then onEnd.
    Op<void> finish();
    // Looks after the operations once they have run until a wait or their end.
    void afterSteps();
    // How the program ends when the user ends it now.
    ExitStatus statusIfEndedNow() const;

    bool ending = false;
    Waits waits;
    LineSession session_;
    Files& files;
    Display& display;
    Asking dialogs;
    Report& report;
    Running running = Running::Nothing;
    std::optional<Op<ExitStatus>> operation;
    std::optional<Op<void>> finishing;
    bool busy = false;
    ExitStatus status = ExitStatus::Complete;
    // The first failed hexadecimal send, reported when a run with no read ends.
    std::optional<ExitStatus> failedSend;
    // The outcome of the running read once it is on the screen.
    std::optional<ExitStatus> readOutcome;
};

} // namespace orv

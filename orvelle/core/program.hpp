// The program behind the window: the two operations started by the buttons,
// SAIR, and how the program ends. The window only forwards presses and shows
// what it is told.
#pragma once

#include "display.hpp"
#include "exit_status.hpp"
#include "files.hpp"
#include "globals.hpp"
#include "line.hpp"
#include "pause.hpp"
#include "race_read.hpp"
#include "report.hpp"

#include <functional>
#include <optional>
#include <string>

namespace orv {

class Program {
public:
    Program(Line& line, Pause& pause, Files& files, Display& display, Dialogs& dialogs, Report& report)
        : globals(line, pause, files, display, ending), display(display), dialogs(dialogs), report(report)
    {}

    Globals globals;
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

    bool isBusy() const { return busy; }
    bool isEnding() const { return ending; }
    ExitStatus exitStatus() const { return status; }

    // Ends the program: releases the line and stops any running operation.
    void endProgram(ExitStatus how);

private:
    // The user ends the program by how: "SAIR" or closing the window.
    void endedByTheUser(const char* how);

    Display& display;
    Dialogs& dialogs;
    Report& report;
    const char* running = nullptr; // the operation under way
    bool busy = false;
    bool ending = false;
    ExitStatus status = ExitStatus::Complete;
    // The first failed hexadecimal send, reported when a run with no read ends.
    std::optional<ExitStatus> failedSend;
    // The outcome of the running read once it is on the screen.
    std::optional<ExitStatus> readOutcome;
    // How the program ends when the user ends it now.
    ExitStatus statusIfEndedNow() const;
};

} // namespace orv

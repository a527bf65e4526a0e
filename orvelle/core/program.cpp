#include "program.hpp"

#include "hex_send.hpp"

#include <string>

namespace orv {

void Program::readRacePressed()
{
    // One operation at a time: a second press during a read is ignored.
    if (busy || ending)
        return;
    busy = true;
    running = "the race read";
    const ExitStatus how =
        RaceRead(globals, display, dialogs, report, raceTiming, readOutcome).run(startArgument);
    busy = false;
    // A read always ends the program; SAIR mid-read has ended it already.
    endProgram(how);
}

void Program::hexSendPressed()
{
    // The line serves one operation at a time.
    if (busy || ending)
        return;
    busy = true;
    running = "the hexadecimal send";
    const ExitStatus how = HexSend(globals, display, dialogs, report).run(portChoice);
    busy = false;
    // The run reports its first failed send when it ends.
    if (how != ExitStatus::Complete && how != ExitStatus::EndedByTheUser && !failedSend)
        failedSend = how;
}

ExitStatus Program::statusIfEndedNow() const
{
    // No read ran to its end: FEN4X.TXT, if there, is an earlier read's.
    if (!busy)
        return failedSend.value_or(ExitStatus::EndedByTheUser);
    return readOutcome.value_or(ExitStatus::EndedByTheUser);
}

void Program::exitPressed() { endedByTheUser("SAIR"); }

void Program::windowClosed() { endedByTheUser("closing the window"); }

void Program::endedByTheUser(const char* how)
{
    if (ending)
        return;
    const ExitStatus status = statusIfEndedNow();
    if (status == ExitStatus::EndedByTheUser)
        report.failure(
            busy ? std::string(running) + " was ended by " + how + " before it finished"
                 : std::string("ended by ") + how +
                       " before any race read: FEN4X.TXT, if there, is an earlier read's, left as it was");
    endProgram(status);
}

void Program::endProgram(ExitStatus how)
{
    if (ending)
        return;
    ending = true;
    status = how;
    globals.CloseLine();
    globals.files.releaseFolder();
    if (onEnd)
        onEnd(how);
}

} // namespace orv

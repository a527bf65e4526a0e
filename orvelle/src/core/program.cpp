#include "program.hpp"

#include "hex_send.hpp"

namespace orv {

void Program::readRacePressed()
{
    // One operation at a time: a second press during a read is ignored.
    if (busy || ending)
        return;
    busy = true;
    const ExitStatus how = RaceRead(globals, display, dialogs, raceTiming, readOutcome).run(startArgument);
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
    const ExitStatus how = HexSend(globals, display, dialogs).run(portChoice);
    busy = false;
    // The run reports its first failed send when it ends.
    if (how != ExitStatus::Complete && how != ExitStatus::EndedByTheUser &&
        statusWhenIdle == ExitStatus::Complete)
        statusWhenIdle = how;
}

ExitStatus Program::statusIfEndedNow() const
{
    if (!busy)
        return statusWhenIdle;
    return readOutcome.value_or(ExitStatus::EndedByTheUser);
}

void Program::exitPressed() { endProgram(statusIfEndedNow()); }

void Program::windowClosed() { endProgram(statusIfEndedNow()); }

void Program::endProgram(ExitStatus how)
{
    if (ending)
        return;
    ending = true;
    status = how;
    globals.CloseLine();
    if (onEnd)
        onEnd(how);
}

} // namespace orv

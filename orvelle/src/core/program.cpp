#include "program.hpp"

#include "hex_send.hpp"

namespace orv {

void Program::readRacePressed()
{
    // One operation at a time: a second press during a read is ignored.
    if (busy || ending)
        return;
    busy = true;
    const ExitStatus how = RaceRead(globals, display, dialogs, raceTiming).run(startArgument);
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

void Program::exitPressed() { endProgram(busy ? ExitStatus::EndedByTheUser : statusWhenIdle); }

void Program::windowClosed() { endProgram(busy ? ExitStatus::EndedByTheUser : statusWhenIdle); }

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

#include "program.hpp"

#include "hex_send.hpp"
#include "tr.hpp"

#include <string>
#include <utility>

namespace orv {

void Program::start(Running what, Op<ExitStatus> op)
{
    busy = true;
    running = what;
    operation.emplace(std::move(op));
    operation->start();
    afterSteps();
}

void Program::readRacePressed()
{
    // One operation at a time: a second press during a read is ignored.
    if (busy || ending)
        return;
    start(Running::RaceRead, readRace());
}

void Program::hexSendPressed()
{
    // The line serves one operation at a time.
    if (busy || ending)
        return;
    start(Running::HexSend, hexSend());
}

Op<ExitStatus> Program::readRace()
{
    RaceRead read(session_, files, display, dialogs, report, raceTiming, readOutcome);
    co_return co_await read.run(startArgument);
}

Op<ExitStatus> Program::hexSend()
{
    HexSend send(session_, display, dialogs, report);
    co_return co_await send.run(portChoice);
}

void Program::resume()
{
    waits.resume();
    afterSteps();
}

void Program::afterSteps()
{
    if (operation && operation->done()) {
        const ExitStatus how = operation->result();
        const Running was = std::exchange(running, Running::Nothing);
        operation.reset();
        busy = false;
        if (was == Running::RaceRead) {
            // A read always ends the program; SAIR mid-read has ended it already.
            endProgram(how);
        } else if (how != ExitStatus::Complete && how != ExitStatus::EndedByTheUser && !failedSend) {
            // The run reports its first failed send when it ends.
            failedSend = how;
        }
    }
    // The line is let go once the operation has stopped.
    if (ending && !operation && !finishing) {
        finishing.emplace(finish());
        finishing->start();
    }
}

Op<void> Program::finish()
{
    co_await session_.CloseLine();
    files.releaseFolder();
    if (onEnd)
        onEnd(status);
}

ExitStatus Program::statusIfEndedNow() const
{
    // No read ran to its end: FEN4X.TXT, if there, is an earlier read's.
    if (!busy)
        return failedSend.value_or(ExitStatus::EndedByTheUser);
    return readOutcome.value_or(ExitStatus::EndedByTheUser);
}

void Program::exitPressed() { endedByTheUser("SAIR"); }

void Program::windowClosed() { endedByTheUser(i18n::tr("closing the window")); }

void Program::endedByTheUser(const std::string& how)
{
    if (ending)
        return;
    const ExitStatus ends = statusIfEndedNow();
    if (ends == ExitStatus::EndedByTheUser)
        report.failure(!busy
                           ? i18n::tr("ended by %s before any race read: FEN4X.TXT, if there, is an earlier "
                                      "read's, left as it was",
                                      how)
                       : running == Running::RaceRead
                           ? i18n::tr("the race read was ended by %s before it finished", how)
                           : i18n::tr("the hexadecimal send was ended by %s before it finished", how));
    endProgram(ends);
}

void Program::endProgram(ExitStatus how)
{
    if (ending)
        return;
    ending = true;
    status = how;
    // A waiting operation sees the end at once and stops.
    waits.resume();
    afterSteps();
}

} // namespace orv

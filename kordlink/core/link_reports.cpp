// What the link says of the line and the clock: the port's name, a line
// that did not open or took no settings, a byte lost, a long wait.
#include "link.hpp"

#include "tr.hpp"

namespace kord {

std::string Link::PortName() const
{
    const std::string com = std::string("COM") + portDigit_;
    const std::string path = platform_.linePath(portDigit_);
    return path == com ? com : com + " (" + path + ")";
}

void Link::reportOpen(LineOpen opened)
{
    const LineTrouble trouble = platform_.lineTrouble();
    if (opened == LineOpen::Failed) {
        // Ends the command, so it is said once.
        Report(i18n::tr("cannot open %s: %s", PortName(), trouble.text()));
        return;
    }
    if (unsettledReported_)
        return;
    unsettledReported_ = true;
    // A device that takes no settings still carries the exchange.
    Report(trouble.fault == LineFault::Unsettled
               ? i18n::tr("%s is not a serial line: %s", PortName(), trouble.text())
               : i18n::tr("%s refused the clock's settings: %s", PortName(), trouble.text()));
}

namespace {
// "2 s", "0.25 s"
std::string seconds(std::uint64_t ms)
{
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
        fraction.erase(fraction.find_last_not_of('0') + 1);
        text += "." + fraction;
    }
    return text + " s";
}
} // namespace

void Link::ReportLoss(const Received& lost)
{
    if (lost.timeLimit)
        Report(i18n::tr("no answer from the clock on %s within KORDLINK_TIMEOUT (%s)", PortName(),
                        seconds(waitLimitMs_)));
    else
        Report(i18n::tr("Escape pressed while waiting for the clock on %s", PortName()));
}

// A silent terminal would leave the user guessing: say what kordlink waits
// for and how to end the wait, once a run. Not a failure: standard output
// keeps its texts.
void Link::hintLongWait()
{
    waitHinted_ = true;
    std::string said;
    if (waitLimitMs_ != 0)
        said = i18n::tr("waiting for the clock on %s; KORDLINK_TIMEOUT (%s) ends the wait", PortName(),
                        seconds(waitLimitMs_));
    else if (platform_.keysCanCome())
        said = i18n::tr("waiting for the clock on %s; press Escape to give up", PortName());
    else
        said =
            i18n::tr("waiting for the clock on %s; standard input can give no Escape: set KORDLINK_TIMEOUT "
                     "(seconds) to give up",
                     PortName());
    platform_.printError("kordlink: " + said + "\n");
}

} // namespace kord

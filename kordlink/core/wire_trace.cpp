/*
 * Forwards every line, key and console call to the inner platform and records what it saw in a
 * held log: the header notes at construction, then the line's open and close, each byte with its
 * elapsed time, time-outs, failures and Escape presses. Held events reach the file only through
 * flush, which runs before each read, after each print, at each close, in finish and at
 * destruction.
 */
#include "wire_trace.hpp"

#include "talvix_line.hpp"
#include "tr.hpp"

#include <cerrno>
#include <cstring>
#include <utility>

namespace kord {

namespace {
const std::string kLineSettings = serial::frameName(kTalvixLine) + " raw";
} // namespace

WireTrace::WireTrace(Platform& inner, const std::string& path, const wire::RunHeader& header)
    : inner_(inner), path_(path)
{
    // Cleared so that an open failure that leaves errno at 0 is said as "cannot open" and not with
    // a stale error.
    errno = 0;
    if (!log_.open(path)) {
        const std::string why = errno == ENXIO ? i18n::tr("it is a FIFO that no program reads")
                                : errno != 0   ? std::string(std::strerror(errno))
                                               : i18n::tr("cannot open");
        inner_.printError(
            "kordlink: " + i18n::tr("cannot open the trace %s: %s; the run goes on untraced", path, why) +
            "\n");
    }
    for (std::string& line : wire::runHeaderNotes(header))
        note(std::move(line));
}

void WireTrace::note(std::string text) { log_.holdNote(std::move(text)); }

void WireTrace::flush()
{
    errno = 0;
    if (!log_.flush())
        inner_.printError(
            "kordlink: " +
            i18n::tr("cannot write the trace %s: %s", path_,
                     errno != 0 ? std::string(std::strerror(errno)) : i18n::tr("write failed")) +
            "\n");
}

void WireTrace::finish(int exitCode)
{
    closeLine();
    note("exit " + std::to_string(exitCode));
    flush();
}

LineOpen WireTrace::openLine(char portDigit)
{
    const LineOpen opened = inner_.openLine(portDigit);
    // Kept for the close note, which no longer has the port digit.
    device_ = inner_.linePath(portDigit);
    // Each run's trace starts with the line it is about, as a simulator's log does.
    if (!lineNoted_)
        note("line " + device_ + " " + kLineSettings + ", kordlink");
    // The "line" note is written once per trace; opening the line again adds only the "open" note.
    lineNoted_ = true;
    switch (opened) {
    case LineOpen::Configured: note("open " + device_ + " " + kLineSettings); break;
    case LineOpen::Unsettled: note("open " + device_ + " unsettled: " + inner_.lineTrouble().reason); break;
    case LineOpen::Failed: note("open " + device_ + " failed: " + inner_.lineTrouble().reason); break;
    }
    // Reset so that the first failed read on a freshly opened line is noted even if the last line
    // ended failing.
    lastRead_ = LineRead::Byte;
    return opened;
}

void WireTrace::closeLine()
{
    // Checked before closing: finish after an explicit close notes no second "close".
    if (inner_.lineHeld())
        note("close " + device_);
    inner_.closeLine();
    flush();
}

LineRead WireTrace::readByte(std::uint8_t& byte)
{
    flush(); // waiting for the clock: the time it takes costs nothing
    const LineRead got = inner_.readByte(byte);
    if (log_.active()) {
        // Received bytes are tagged Clock, sent bytes Host, each with the log's elapsed time.
        if (got == LineRead::Byte)
            log_.hold({log_.elapsed(), wire::Tag::Clock, {byte}, {}});
        else if (got == LineRead::TimedOut)
            note("read time-out");
        else if (lastRead_ != LineRead::Failed) // a lost line fails every read: said once
            note("read failed: " + inner_.lineTrouble().reason);
    }
    // Any byte or time-out in between resets this, so failed, failed, time-out, failed gives two
    // "read failed" notes.
    lastRead_ = got;
    return got;
}

bool WireTrace::writeByte(std::uint8_t byte)
{
    const bool written = inner_.writeByte(byte);
    if (log_.active()) {
        if (written)
            log_.hold({log_.elapsed(), wire::Tag::Host, {byte}, {}});
        else
            note("write failed: " + wire::hex(byte));
    }
    return written;
}

bool WireTrace::escapePressed()
{
    const bool pressed = inner_.escapePressed();
    if (pressed)
        note("escape");
    return pressed;
}

void WireTrace::print(std::string_view text)
{
    inner_.print(text);
    flush();
}

} // namespace kord

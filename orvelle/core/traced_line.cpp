/*
 * Wraps another Line and records its traffic in a wire log, passing every call through and
 * returning the inner line's results unchanged. trace opens the log and writes the run header;
 * open, write, bytesWaiting and takeAll then hold timestamped events in log_. flush writes them
 * out only during polling, opening, closing and finish. quietSince_ is shared by write,
 * bytesWaiting and takeAll: it dates the clock's bytes to just after the line was last seen idle.
 */
#include "traced_line.hpp"

#include <utility>

namespace orv {

namespace {
// Copies the line's bytes into the log's own byte type, one element per byte.
wire::Bytes wireBytes(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }
} // namespace

bool TracedLine::trace(const std::string& path, const wire::RunHeader& header)
{
    // On failure nothing is noted and log_ stays inactive, so write and takeAll skip their hold
    // calls.
    if (!log_.open(path))
        return false;
    for (std::string& line : wire::runHeaderNotes(header))
        note(std::move(line));
    return true;
}

void TracedLine::note(std::string text) { log_.holdNote(std::move(text)); }

// A trace that fails stops; the run goes on.
void TracedLine::flush() { log_.flush(); }

void TracedLine::noteFailure(bool failed)
{
    // failureNoted_ follows each poll's result, so a line that recovers and fails again is noted
    // again.
    if (failed && !failureNoted_) // a failed line fails every poll: noted once
        note("line failed: " + inner_.lastError());
    failureNoted_ = failed;
}

void TracedLine::finish(int status)
{
    note("exit " + std::to_string(status));
    flush();
}

bool TracedLine::open(std::int16_t port, const serial::LineSettings& settings, serial::Handshake handshake)
{
    const bool opened = inner_.open(port, settings, handshake);
    // The device name is kept for close's note, since the inner line does not repeat it there.
    device_ = inner_.deviceFor(port);
    const std::string what = device_ + " " + serial::settingsText(settings) + " handshaking " +
                             std::to_string(static_cast<int>(handshake));
    // Each run's trace starts with the line it is about, as a simulator's log does.
    if (!lineNoted_)
        note("line " + what + ", orvelle");
    lineNoted_ = true;
    note(opened ? "open " + what : "open failed " + what + ": " + inner_.lastError());
    flush();
    return opened;
}

void TracedLine::close()
{
    if (inner_.isOpen())
        note("close " + device_);
    inner_.close();
    flush();
}

bool TracedLine::write(const Bytes& bytes)
{
    const bool written = inner_.write(bytes);
    // Sent bytes move the quiet point: anything the clock sends later answers these bytes.
    quietSince_ = log_.elapsed();
    if (log_.active() && !bytes.empty())
        log_.hold({quietSince_, wire::Tag::Host, wireBytes(bytes), {}});
    if (!written)
        note("write failed: " + inner_.lastError());
    return written;
}

std::optional<int> TracedLine::bytesWaiting()
{
    flush(); // polling: the time it takes costs nothing
    const std::optional<int> waiting = inner_.bytesWaiting();
    // Only a poll that finds nothing moves the quiet point; a nonzero count leaves the bytes dated
    // from before they were seen.
    if (waiting == 0)
        quietSince_ = log_.elapsed();
    // An empty optional means the poll itself failed, not that nothing arrived.
    noteFailure(!waiting);
    return waiting;
}

std::optional<Bytes> TracedLine::takeAll()
{
    std::optional<Bytes> taken = inner_.takeAll();
    noteFailure(!taken);
    if (log_.active() && taken && !taken->empty())
        log_.hold({quietSince_ + 1, wire::Tag::Clock, wireBytes(*taken), {}});
    quietSince_ = log_.elapsed();
    flush();
    return taken;
}

} // namespace orv

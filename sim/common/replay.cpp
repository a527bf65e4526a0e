/*
 * Turns a wire log into a clock that plays it back. fromText parses the text, keeps the chosen
 * run's entries and splits them into expected host bytes, each with its recording line, and clock
 * steps, each tagged with how many host bytes must match before it goes. start reports what was
 * loaded and releases the first steps; feed checks each host byte against the next expected one
 * and releases steps as the count grows. The first mismatch is alerted once and later bytes are
 * ignored.
 */
#include "replay.hpp"

#include "tr.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

namespace sim {

std::unique_ptr<Replay> Replay::load(const std::string& path, std::string& error, const std::string& run)
{
    // Binary mode keeps the bytes as recorded; the whole file goes to fromText as one string.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = i18n::tr("cannot read %s", path);
        return nullptr;
    }
    std::stringstream text;
    text << in.rdbuf();
    return fromText(text.str(), path, error, run);
}

namespace {

// rfind from position 0 tests only whether text begins with prefix.
bool startsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

std::string runsText(std::size_t n) { return n == 1 ? "1 run" : std::to_string(n) + " runs"; }

} // namespace

std::unique_ptr<Replay> Replay::fromText(std::string_view text, const std::string& name, std::string& error,
                                         const std::string& run)
{
    const wire::Parsed parsed = wire::parse(text);
    if (parsed.badLine != 0) {
        error = i18n::tr("%s:%s: not a wire-log line", name, std::to_string(parsed.badLine));
        return nullptr;
    }
    std::unique_ptr<Replay> r(new Replay);
    const std::vector<wire::Run> runs = wire::runs(parsed.entries);
    r->name_ = name;
    r->runs_ = runs.size();
    std::size_t from = 0, to = parsed.entries.size();
    if (run != "all") {
        // An empty run means 1; text strtoul cannot read gives 0, which the check below refuses.
        // With "all", chosen_ stays 0 and every entry is played.
        r->chosen_ = run.empty() ? 1 : std::strtoul(run.c_str(), nullptr, 10);
        // Run 1 is accepted for a log with no runs, which is then played whole; "4" against three
        // runs is refused as "holds 3 runs: there is no run 4".
        if (r->chosen_ < 1 || (r->chosen_ > runs.size() && !(r->chosen_ == 1 && runs.empty()))) {
            error = runs.size() == 1
                        ? i18n::tr("%s holds 1 run: there is no run %s (wire-log runs lists them)", name, run)
                        : i18n::tr("%s holds %s runs: there is no run %s (wire-log runs lists them)", name,
                                   std::to_string(runs.size()), run);
            return nullptr;
        }
        if (!runs.empty()) {
            // Runs are numbered from 1; first and end bound the run's entries, end not included,
            // as the loop below reads them.
            from = runs[r->chosen_ - 1].first;
            to = runs[r->chosen_ - 1].end;
        }
        // The start is alerted only when nothing was asked for and there was a choice.
        r->unasked_ = run.empty() && runs.size() > 1;
    }
    // The runner counts a pause from the later of the host byte that
    // releases a write and the write before it; so does the recording.
    std::int64_t lastHost = 0, lastWrite = 0;
    // A gap longer than a pause can hold waits the longest one, not the
    // rest of a division by 2^32 ms.
    auto pauseMs = [&](std::int64_t at) {
        // Times are in microseconds: a clock entry at 1,750,000 after a host byte at 1,500,000 and
        // a write at 1,200,000 waits 250 ms.
        const std::int64_t ms = std::max<std::int64_t>(0, at - std::max(lastHost, lastWrite)) / 1000;
        return static_cast<unsigned>(std::min<std::int64_t>(ms, std::numeric_limits<unsigned>::max()));
    };
    bool lineOpen = false, lost = false; // in the recorded host's trace
    std::size_t nextRun = 0;
    for (std::size_t i = from; i < to; ++i) {
        const wire::Entry& e = parsed.entries[i];
        const int line = static_cast<int>(i) + 1; // one entry a line
        // Each run's times start again.
        for (; nextRun < runs.size() && runs[nextRun].first <= i; ++nextRun) {
            // Runs that began before from are stepped past without a reset; only a run starting at
            // this entry clears the times and trace state, so with "all" each run is timed on its
            // own.
            if (runs[nextRun].first == i) {
                lastHost = lastWrite = 0;
                lineOpen = lost = false;
            }
        }
        switch (e.tag) {
        case wire::Tag::Host:
            // Every byte of an entry is a separate expected byte carrying the entry's line.
            for (std::uint8_t b : e.bytes)
                r->host_.push_back({b, line});
            lastHost = e.micros;
            break;
        case wire::Tag::Clock:
            // The step waits for every host byte recorded before it.
            r->steps_.push_back({Step::Kind::Write, r->host_.size(), e.bytes, pauseMs(e.micros), {}});
            lastWrite = e.micros;
            break;
        case wire::Tag::Note:
            // What the recorded clock did to the line besides writing to it.
            if (startsWith(e.note, "discarded "))
                r->steps_.push_back({Step::Kind::Discard, r->host_.size(), {}, 0, {}});
            else if (e.note == "hangup" || e.note == "exit after end")
                r->steps_.push_back({Step::Kind::Hangup, r->host_.size(), {}, pauseMs(e.micros), e.note});
            // A program's trace: the line it opened, then lost. Hung up
            // here, the host loses it as it did, for the same reason.
            if (startsWith(e.note, "open "))
                lineOpen =
                    !startsWith(e.note, "open failed") && e.note.find(" failed: ") == std::string::npos;
            else if (startsWith(e.note, "close "))
                lineOpen = false;
            else if ((startsWith(e.note, "read failed: ") || startsWith(e.note, "line failed: ")) &&
                     lineOpen && !lost) {
                // lost is cleared only at a run's start, so each run gets at most one such
                // hang-up.
                r->steps_.push_back({Step::Kind::Hangup, r->host_.size(), {}, pauseMs(e.micros), "hangup"});
                lost = true;
            }
            break;
        }
    }
    return r;
}

void Replay::start(std::vector<Action>& out)
{
    if (unasked_)
        out.push_back(Action::alert(name_ + " holds " + runsText(runs_) +
                                    "; replaying run 1 (--run N plays run N, --run all each in turn; "
                                    "wire-log runs lists them)"));
    out.push_back(Action::note("replay: " + std::to_string(host_.size()) + " host bytes, " +
                               std::to_string(steps_.size()) + " clock steps"));
    // Steps recorded before any host byte go out at once.
    release(out);
}

void Replay::feed(std::uint8_t byte, std::vector<Action>& out)
{
    if (diverged_)
        return;
    if (matched_ < host_.size() && host_[matched_].byte == byte) {
        ++matched_;
        release(out);
        // Reached once: any byte after the last expected one diverges.
        if (matched_ == host_.size())
            out.push_back(Action::note("replay: every recorded host byte came"));
        return;
    }
    diverged_ = true;
    std::string position = "host byte " + std::to_string(matched_ + 1);
    // The run is named only when the log holds several and one was chosen, not for all.
    if (runs_ > 1 && chosen_ > 0)
        position += " of run " + std::to_string(chosen_);
    if (matched_ < host_.size())
        out.push_back(Action::alert("replay differs at " + position + " (recording line " +
                                    std::to_string(host_[matched_].line) + "): expected " +
                                    wire::hex(host_[matched_].byte) + ", got " + wire::hex(byte)));
    else
        out.push_back(Action::alert("replay differs at " + position + ": the recording has no more, got " +
                                    wire::hex(byte)));
}

void Replay::release(std::vector<Action>& out)
{
    // Several steps can share a threshold; the loop releases them together, in recorded order, and
    // nextStep_ only grows.
    while (nextStep_ < steps_.size() && steps_[nextStep_].afterHostBytes <= matched_) {
        const Step& s = steps_[nextStep_++];
        switch (s.kind) {
        case Step::Kind::Write: out.push_back(Action::send(s.bytes, s.delayMs)); break;
        case Step::Kind::Discard: out.push_back(Action::of(Action::Kind::DiscardInput)); break;
        case Step::Kind::Hangup: out.push_back(Action::hangup(s.why, s.delayMs)); break;
        }
    }
}

int runReplayOnPty(const char* program, const Options& options, int badRecording)
{
    std::string error;
    auto replay = Replay::load(options.replay, error, options.run);
    if (!replay) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        return badRecording;
    }
    // The label is added to the log's line note.
    return runOnPty(program, options, *replay, "replay " + options.replay);
}

} // namespace sim

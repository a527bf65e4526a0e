#include "replay.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

namespace sim {

std::unique_ptr<Replay> Replay::load(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return nullptr;
    }
    std::stringstream text;
    text << in.rdbuf();
    return fromText(text.str(), path, error);
}

std::unique_ptr<Replay> Replay::fromText(std::string_view text, const std::string& name, std::string& error)
{
    const wire::Parsed parsed = wire::parse(text);
    if (parsed.badLine != 0) {
        error = name + ":" + std::to_string(parsed.badLine) + ": not a wire-log line";
        return nullptr;
    }
    std::unique_ptr<Replay> r(new Replay);
    // The runner counts a pause from the later of the host byte that
    // releases a write and the write before it; so does the recording.
    std::int64_t lastHost = 0, lastWrite = 0;
    // A gap longer than a pause can hold waits the longest one, not the
    // rest of a division by 2^32 ms.
    auto pauseMs = [&](std::int64_t at) {
        const std::int64_t ms = std::max<std::int64_t>(0, at - std::max(lastHost, lastWrite)) / 1000;
        return static_cast<unsigned>(std::min<std::int64_t>(ms, std::numeric_limits<unsigned>::max()));
    };
    int line = 0;
    for (const wire::Entry& e : parsed.entries) {
        ++line;
        switch (e.tag) {
        case wire::Tag::Host:
            for (std::uint8_t b : e.bytes)
                r->host_.push_back({b, line});
            lastHost = e.micros;
            break;
        case wire::Tag::Clock:
            r->steps_.push_back({Step::Kind::Write, r->host_.size(), e.bytes, pauseMs(e.micros), {}});
            lastWrite = e.micros;
            break;
        case wire::Tag::Note:
            // A log appended to by several runs: each run's times start again.
            if (e.note.rfind("line ", 0) == 0)
                lastHost = lastWrite = 0;
            // What the recorded clock did to the line besides writing to it.
            else if (e.note.rfind("discarded ", 0) == 0)
                r->steps_.push_back({Step::Kind::Discard, r->host_.size(), {}, 0, {}});
            else if (e.note == "hangup" || e.note == "exit after end")
                r->steps_.push_back({Step::Kind::Hangup, r->host_.size(), {}, pauseMs(e.micros), e.note});
            break;
        }
    }
    return r;
}

void Replay::start(std::vector<Action>& out)
{
    out.push_back(Action::note("replay: " + std::to_string(host_.size()) + " host bytes, " +
                               std::to_string(steps_.size()) + " clock steps"));
    release(out);
}

void Replay::feed(std::uint8_t byte, std::vector<Action>& out)
{
    if (diverged_)
        return;
    if (matched_ < host_.size() && host_[matched_].byte == byte) {
        ++matched_;
        release(out);
        if (matched_ == host_.size())
            out.push_back(Action::note("replay: every recorded host byte came"));
        return;
    }
    diverged_ = true;
    const std::string position = "host byte " + std::to_string(matched_ + 1);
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
    auto replay = Replay::load(options.replay, error);
    if (!replay) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        return badRecording;
    }
    return runOnPty(program, options, *replay, "replay " + options.replay);
}

} // namespace sim

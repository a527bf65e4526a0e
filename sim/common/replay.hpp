// The clock's side of a wire log played back: each recorded clock write goes
// out once the host has sent the bytes that preceded it in the recording,
// after the recorded pause. The first host byte that differs from the
// recording is reported (standard error and the log, with its position) and
// the clock then falls silent, as the exchange has left the recording.
//
// A log that several runs appended to (a program's trace over many runs) is
// played one run at a time: the one asked for, else the first, said at the
// start; or every run in turn. A line the recorded host lost while it was
// open (its trace's "read failed: ...", "line failed: ...") is hung up at
// the same point, so that the host loses it again.
#pragma once

#include "runner.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace sim {

class Replay : public ClockEngine {
public:
    // nullptr with error set when the file cannot be read, is not a wire log
    // or has no such run. run: a run's number ("2"), "all", or empty: the
    // first.
    static std::unique_ptr<Replay> load(const std::string& path, std::string& error,
                                        const std::string& run = {});
    static std::unique_ptr<Replay> fromText(std::string_view text, const std::string& name,
                                            std::string& error, const std::string& run = {});

    void start(std::vector<Action>& out) override;
    void feed(std::uint8_t byte, std::vector<Action>& out) override;

    bool diverged() const { return diverged_; }

private:
    struct Step {
        enum class Kind { Write, Discard, Hangup } kind;
        std::size_t afterHostBytes; // released once this many host bytes matched
        wire::Bytes bytes;
        unsigned delayMs;
        std::string why; // Hangup
    };
    struct HostByte {
        std::uint8_t byte;
        int line; // in the recording
    };

    void release(std::vector<Action>& out);

    std::vector<HostByte> host_;
    std::vector<Step> steps_;
    std::size_t matched_ = 0;
    std::size_t nextStep_ = 0;
    bool diverged_ = false;
    std::string name_;
    std::size_t runs_ = 0;   // in the log
    std::size_t chosen_ = 0; // the run played; 0: all
    bool unasked_ = false;   // several runs, none asked for
};

// A simulator's main with --replay: the recording loaded and served as
// runOnPty does; exit code badRecording when it cannot be read or is not a
// wire log.
int runReplayOnPty(const char* program, const Options& options, int badRecording);

} // namespace sim

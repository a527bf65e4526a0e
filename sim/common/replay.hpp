// The clock's side of a wire log played back: each recorded clock write goes
// out once the host has sent the bytes that preceded it in the recording,
// after the recorded pause. The first host byte that differs from the
// recording is reported (standard error and the log, with its position) and
// the clock then falls silent, as the exchange has left the recording.
#pragma once

#include "runner.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace sim {

class Replay : public ClockEngine {
public:
    // nullptr with error set when the file cannot be read or is not a wire log.
    static std::unique_ptr<Replay> load(const std::string& path, std::string& error);
    static std::unique_ptr<Replay> fromText(std::string_view text, const std::string& name,
                                            std::string& error);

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
};

// A simulator's main with --replay: the recording loaded and served as
// runOnPty does; exit code badRecording when it cannot be read or is not a
// wire log.
int runReplayOnPty(const char* program, const Options& options, int badRecording);

} // namespace sim

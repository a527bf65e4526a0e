// The Talvix clock's side of the link, host bytes in, clock bytes out (one
// write a byte). No file descriptors or clocks here: the shared runner
// performs the actions.
#pragma once

#include "runner.hpp"
#include "scenario.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace talvix {

using sim::Action;

// A command as the host sent it, kept for inspection.
struct HostCommand {
    unsigned frame = 0;
    std::uint8_t code = 0;
    std::vector<std::uint8_t> data;
    std::uint8_t checksum = 0;
    std::uint8_t expectedChecksum = 0;
    unsigned ringCount = 0; // 'R' uploads
};

class Engine : public sim::ClockEngine {
public:
    // A clock inside a frame that hears nothing from the host for
    // frameTimeoutMs gives the frame up and waits for a status query again,
    // so that a host that died mid-frame does not leave it lost for good.
    // Longer than the host's own pauses inside a frame: SR waits 2100 ms
    // between its command letter and its data.
    static constexpr unsigned kFrameTimeoutMs = 5000;

    explicit Engine(Scenario scenario, unsigned frameTimeoutMs = kFrameTimeoutMs);

    // Takes one byte from the host and appends what follows to `out`.
    void feed(std::uint8_t byte, std::vector<Action>& out) override;
    std::vector<Action> feed(std::uint8_t byte);
    // Inside a frame (its host data or checksum still to come): the frame
    // time-out; else 0.
    unsigned quietLimitMs() const override;
    void quiet(std::vector<Action>& out) override;

    unsigned framesStarted() const { return frameNumber_; }
    const std::vector<HostCommand>& commands() const { return commands_; }

private:
    enum class State { Prefix, HostData, Checksum };

    void startFrame(std::vector<Action>& out);
    void startCommand(std::uint8_t code, std::vector<Action>& out);
    void finishCommand(std::uint8_t checksum, std::vector<Action>& out);
    void reply(std::vector<Action>& out);
    void ignore(std::vector<std::uint8_t> bytes, std::string_view why, std::vector<Action>& out);

    Scenario scenario_;
    unsigned frameTimeoutMs_;
    State state_ = State::Prefix;
    std::size_t matched_ = 0; // bytes of "ADG" seen
    bool frameOpen_ = false;  // a status query waits for its command
    unsigned frameNumber_ = 0;
    Frame frame_;
    HostCommand command_;
    std::size_t hostDataLeft_ = 0;
    std::vector<HostCommand> commands_;
};

// The bytes of the Send actions, in order.
std::vector<std::uint8_t> sentBytes(const std::vector<Action>& actions);

} // namespace talvix

// KORDLINK_TRACE: a platform that passes everything to the real one and keeps
// a wire log of the run: its header (when, which program and system, the
// command line) first, then bytes each way, the line opened and closed, read
// time-outs, Escape presses and the exit code. The simulators read the same
// format, so a traced run can be replayed to the same program.
//
// The trace never changes the line's timing: events are kept in memory with
// their time and written out only inside a pause (counted before the writing
// starts), while the program waits for the clock, prints, closes the line or
// ends; never between a write and the start of its pause.
#pragma once

#include "platform.hpp"
#include "wire_log.hpp"

#include <string>

namespace kord {

class WireTrace final : public Platform {
public:
    // A trace that cannot be written is said once on standard error and the
    // run goes on without it. The header is the run's first lines; main
    // makes it from the system's clock, a test gives its own.
    WireTrace(Platform& inner, const std::string& path, const wire::RunHeader& header);
    ~WireTrace() override { flush(); }

    // The line closed, the exit code noted, everything written.
    void finish(int exitCode);

    LineOpen openLine(char portDigit) override;
    void closeLine() override;
    bool lineHeld() const override { return inner_.lineHeld(); }
    std::string linePath(char portDigit) const override { return inner_.linePath(portDigit); }
    Files& files() override { return inner_.files(); }
    LineTrouble lineTrouble() const override { return inner_.lineTrouble(); }
    LineRead readByte(std::uint8_t& byte) override;
    bool writeByte(std::uint8_t byte) override;
    void pause(unsigned milliseconds) override
    {
        inner_.pauseDoing(milliseconds, [this] { flush(); });
    }
    std::uint64_t monotonicMs() override { return inner_.monotonicMs(); }
    bool escapePressed() override;
    void forgetEscapePresses() override { inner_.forgetEscapePresses(); }
    bool keyWaiting() override { return inner_.keyWaiting(); }
    int takeKey() override { return inner_.takeKey(); }
    bool keysCanCome() override { return inner_.keysCanCome(); }
    void print(std::string_view text) override;
    void printError(std::string_view text) override { inner_.printError(text); }
    bool answersHelpAndVersion() const override { return inner_.answersHelpAndVersion(); }

private:
    void note(std::string text);
    void flush();

    Platform& inner_;
    std::string path_;
    wire::HeldLog log_;
    std::string device_;
    bool lineNoted_ = false;
    LineRead lastRead_ = LineRead::Byte;
};

} // namespace kord

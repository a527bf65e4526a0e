// ORVELLE_TRACE: a line that passes everything to the real one and, when a
// trace file is given, keeps a wire log of it in the simulators' format: the
// run's header (when, which program and system, the command line) first,
// then bytes each way, the line opened and closed, failures, the exit status.
// fenmar-sim --replay plays such a trace back.
//
// Events are kept in memory with their time and written out only while the
// program polls the line or closes it, so the trace never delays a byte.
// The program takes the clock's bytes when it looks, often long after they
// came: they are dated from the moment the line was last seen without them,
// so that a replay never answers later than the clock did.
#pragma once

#include "line.hpp"
#include "wire_log.hpp"

#include <string>

namespace orv {

class TracedLine final : public Line {
public:
    explicit TracedLine(Line& inner) : inner_(inner) {}
    ~TracedLine() override { flush(); }

    // Starts appending to path with the run's header, before any note;
    // false (errno set) when it cannot be written: the line then goes on
    // untraced.
    bool trace(const std::string& path, const wire::RunHeader& header);
    // The exit status noted and everything written.
    void finish(int status);
    // A failure the program reports, noted in the trace.
    void note(std::string text);

    bool open(std::int16_t port, const serial::LineSettings& settings, serial::Handshake handshake) override;
    bool isOpen() const override { return inner_.isOpen(); }
    void close() override;
    bool write(const Bytes& bytes) override;
    std::optional<int> bytesToSend() override { return inner_.bytesToSend(); }
    bool drain() override { return inner_.drain(); }
    std::optional<int> bytesWaiting() override;
    std::optional<Bytes> takeAll() override;
    double bytesPerSecond() const override { return inner_.bytesPerSecond(); }
    std::string deviceFor(std::int16_t port) const override { return inner_.deviceFor(port); }
    std::string lastError() const override { return inner_.lastError(); }

private:
    void flush();
    void noteFailure(bool failed);

    Line& inner_;
    wire::HeldLog log_;
    bool lineNoted_ = false;
    bool failureNoted_ = false;
    std::int64_t quietSince_ = 0; // the last time nothing was waiting
    std::string device_;
};

} // namespace orv

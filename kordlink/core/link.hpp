// The serial link to a Talvix clock: the byte operations with their pauses,
// and the command frame built on them. The link owns the frame's state: the
// two checksums and what a byte lost to Escape means.
#pragma once

#include "diagnostics.hpp"
#include "platform.hpp"
#include "protocol.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kord {

// A wait for the clock this long says once on standard error how to give up.
inline constexpr std::uint64_t kWaitHintMs = 2000;

// One byte from the clock, or the one given up when Escape ended the wait
// (then 0xFF, and not counted in the receive checksum).
struct Received {
    bool lost = false;
    std::uint8_t byte = kLostByte;
    bool timeLimit = false; // lost to KORDLINK_TIMEOUT rather than to Escape
};

// The clock's answer to a command: 'O' lets the frame go on; any other byte
// refuses it, and a lost answer counts as 0xFF.
struct Answer {
    enum Kind { Ready, Refused, Lost };
    Kind kind = Ready;
    int exitCode = 0; // 7 to 10 when not ready

    bool ready() const { return kind == Ready; }
};

class Link {
public:
    // waitLimitMs: a wait for the clock that passes it with no byte ends as
    // an Escape press would end it; 0 for no limit.
    Link(Platform& platform, char portDigit, std::uint64_t waitLimitMs = 0)
        : platform_(platform), portDigit_(portDigit), waitLimitMs_(waitLimitMs), errorLines_(platform)
    {}

    // Failures go to standard error unless told otherwise.
    void ReportTo(Diagnostics& sink) { sink_ = &sink; }
    void Report(std::string_view message) { sink_->report(message); }
    // "COM1 (/dev/ttyS0)"
    std::string PortName() const;

    // Byte layer. False when the line did not open: nothing can come of the
    // command then. A line that took no settings is open.
    bool OpenPort();
    void SendByte(std::uint8_t byte);
    void SendBytes(const std::uint8_t* bytes, std::size_t count);
    void SendChecksum();

    // Command frame. False when the line did not open or the clock did not
    // answer the status query 'O'.
    bool StartCommand(std::uint8_t code);
    Answer ReadAnswer();
    // One data byte, counted in the receive checksum when it arrived.
    Received Receive();
    // The same at a record start, where one lost byte is not yet a failure:
    // the loss is not reported; ReportLoss says it once it is one.
    Received ReceiveAtRecordStart();
    void ReportLoss(const Received& lost);
    // Fills the buffer; false when a byte was lost to Escape, and then reads
    // no further: the frame has failed.
    bool ReceiveBytes(std::uint8_t* buffer, std::size_t count);
    // A 0xFF filler between records does not count, nor does a byte lost there
    // beyond one: the sum takes one more on top of what Receive added.
    void DropFiller();
    // The sum starts again as it stood right after the 'O' answer.
    void RestartSumAfterAnswer();
    // Reads the clock's checksum byte; true when it arrived and matches the
    // receive sum.
    bool CheckChecksum();

    // GS: the status query alone, on the line the dispatcher opened.
    Received QueryStatus();

private:
    // The one place a byte is read: waits until one arrives, Escape is
    // pressed or the wait limit passes.
    Received readByte();
    void reportOpen(LineOpen opened);
    void hintLongWait();

    Platform& platform_;
    char portDigit_;
    std::uint64_t waitLimitMs_;
    std::uint8_t txSum_ = 0;
    std::uint8_t rxSum_ = 0;
    ErrorLines errorLines_;
    Diagnostics* sink_ = &errorLines_;
    bool unsettledReported_ = false; // a line that takes no settings is said once a run
    bool waitHinted_ = false;        // so is a long wait
    bool lossReported_ = false;
    bool lossIsQuiet_ = false;
    bool settled_ = false; // the line opened with the clock's settings
};

} // namespace kord

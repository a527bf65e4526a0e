// The serial link to a Talvix clock: the line state, the byte operations with
// their pauses and checksums, and the command frame built on them.
#pragma once

#include "platform.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kord {

class OutputFile;

inline constexpr unsigned kReadTimeoutMs = 200;
inline constexpr unsigned kBytePauseMs = 3;
inline constexpr unsigned kChecksumExtraPauseMs = 1;
inline constexpr unsigned kReadyToPrefixPauseMs = 100;
inline constexpr std::uint8_t kReady = 'O';
inline constexpr std::uint8_t kLostByte = 0xFF;

// The one process-wide record of the line. The handle lives in the platform.
struct LinkState {
    char portDigit = '1';
    bool aborted = false;   // the last read ended by Escape without a byte
    std::uint8_t txSum = 0; // transmit checksum
    std::uint8_t rxSum = 0; // receive checksum
};

class Link {
public:
    explicit Link(Platform& platform) : platform_(platform) {}

    LinkState state;
    Platform& platform() { return platform_; }

    // Byte layer.
    bool OpenPort();
    std::uint8_t ReadByte();
    void SendByte(std::uint8_t byte);
    void SendBytes(const std::uint8_t* bytes, std::size_t count);
    void SendChecksum();

    // Command frame.
    // One byte from the clock, added to rxSum; nothing when Escape ended the wait.
    std::optional<std::uint8_t> ReceiveByte();
    std::uint8_t ReadStep(); // the same, with a lost byte read as 0xFF
    bool StartCommand(std::uint8_t code);
    void ReceiveBytes(std::uint8_t* buffer, std::size_t count);
    bool ReadAnswer(); // returns only for 'O'; ends the process otherwise
    bool CheckChecksum();

private:
    [[noreturn]] void endProcess(int code);

    Platform& platform_;
};

// GS: the status query alone, on the line the dispatcher opened.
int GetStatus(Link& link, OutputFile& out);

} // namespace kord

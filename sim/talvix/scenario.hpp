// A scenario: what the simulated clock answers, frame by frame.
#pragma once

#include "clock_data.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvix {

// A reply byte, or nothing at all when the clock keeps silent.
using ReplyByte = std::optional<std::uint8_t>;

// Data of a frame in order; a `default` piece stands for the built-in data of
// whatever command code arrives.
struct DataPiece {
    bool builtin = false;
    DataBytes bytes;
};

enum class ChecksumMode { Auto, Wrong, Fixed, None };

struct Frame {
    int line = 0; // where the frame starts in the scenario file
    ReplyByte status = std::uint8_t{'O'};
    ReplyByte answer = std::uint8_t{'O'};
    bool hasData = false; // no data directive: built-in data for the code
    std::vector<DataPiece> data;
    bool hasChecksum = false;
    ChecksumMode checksum = ChecksumMode::Auto;
    std::uint8_t fixedChecksum = 0;
    unsigned byteDelayMs = 0;
    unsigned answerDelayMs = 0;
    std::optional<std::size_t> silentAfter;
    std::optional<std::size_t> hangupAfter;
};

// The frame the clock uses once the scenario has run out of frames.
Frame builtinFrame();

struct Scenario {
    std::vector<Frame> frames;
};

struct ParseResult {
    bool ok = true;
    int line = 0; // line of the first error
    std::string message;
    Scenario scenario;
};

ParseResult parseScenario(std::string_view text);

} // namespace talvix

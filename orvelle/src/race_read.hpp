// The race read: start argument, timings and the failures of the record loop.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

struct StartArgument {
    std::int16_t port = 0;      // position 2
    std::int16_t readDelay = 0; // positions 3-5
    QString folder;             // positions 6-10
};

// "P", one digit, three digits, then a plain folder name of five characters;
// anything else is not a start argument.
std::optional<StartArgument> parseStartArgument(const QString& text);

struct RaceReadTiming {
    int settleMs = 2000;        // after the line is opened
    int handshakeDelayMs = 200; // readDelay while the answer is settled
    int endPauseMs = 6000;      // "Ligação Terminada" stays this long
    int failurePauseMs = 2000;  // a failure message stays this long
    int silenceLimitMs = 5000;  // a clock silent this long mid-read has failed
    int retryPauseMs = 20;      // least pause before looking at the line again
    int maxResends = 10;        // race-read commands resent after NAK
};

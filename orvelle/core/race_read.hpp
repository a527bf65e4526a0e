// The race read: start argument, old files, the clock's answer to the
// race-read command, then the records into FEN4X.TXT until the end mark.
#pragma once

#include "display.hpp"
#include "exit_status.hpp"
#include "globals.hpp"
#include "report.hpp"
#include "start_argument.hpp"

#include <optional>
#include <string>

namespace orv {

struct RaceReadTiming {
    int settleMs = 2000;        // after the line is opened
    int handshakeDelayMs = 200; // readDelay while the answer is settled
    int endPauseMs = 6000;      // "Ligação Terminada" stays this long
    int failurePauseMs = 2000;  // a failure message stays this long
    int silenceLimitMs = 5000;  // a clock silent this long mid-read has failed
    // A record has ended once the line has been quiet this long since its
    // last byte: longer than a pause of 50 ms inside a record plus the 16 ms
    // a USB serial adapter may hold received bytes back.
    int quietMs = 70;
    int transmissionLimitMs = 5000; // a transmission still going then has failed
    int maxResends = 10;            // race-read commands resent after NAK
};

// The most records one read stores and acknowledges; the rest stay in the
// clock for the next read.
inline constexpr int recordsPerRead = 1001;

class RaceRead {
public:
    // shown is set once the outcome is on the screen, before its pause.
    RaceRead(Globals& globals, Display& display, Dialogs& dialogs, Report& report,
             const RaceReadTiming& timing, std::optional<ExitStatus>& shown)
        : g(globals), display(display), dialogs(dialogs), report(report), timing(timing), shown(shown)
    {}

    // The whole read, message pauses included; returns how the program is to
    // end. Returns as soon as the program is ending.
    ExitStatus run(const std::string& startArgument);

    // The record loop: each record appended, then acknowledged, until the
    // end mark or the largest number of records one read takes.
    [[nodiscard]] Step ReadRecords();

private:
    struct Failure {
        ExitStatus status;
        const char* message; // in the status line
        std::string why;     // on the report
    };
    ExitStatus refuse(const std::string& why);
    std::optional<std::string> raceFolder(const std::string& name, std::string& why);
    std::optional<Failure> holdRaceFolder();
    std::optional<Failure> clearOldFiles();
    bool deleteOld(const std::string& path);
    bool keepOld(const std::string& path);
    bool keepAside(const std::string& path, const LocalTime& modified);
    ExitStatus fromOpenLine();
    Step settleAnswer();
    Step takeNext();
    Step storeRecord();
    Step createRaceFile();
    std::string closeRaceFile();
    void lookForARecordCut();
    std::string cutHint() const;
    std::optional<Failure> failureOf(Step step);
    ExitStatus failure(Failure f);

    Globals& g;
    Display& display;
    Dialogs& dialogs;
    Report& report;
    const RaceReadTiming& timing;
    std::optional<ExitStatus>& shown;
    bool nakLimitReached = false;
    int recordsStored = 0;
    StartArgument arg;
    std::string folder;           // the race folder
    bool raceFileCreated = false; // this read's FEN4X.TXT, open until the read ends
    // The record the clock was still sending when it was taken (bytes came
    // before its ACK, or the end mark inside the next one); 0: none seen.
    int recordCut = 0;
};

} // namespace orv

// The race read: start argument, old files, the clock's answer to the
// race-read command, then the records into FEN4X.TXT until the end mark.
#pragma once

#include "asking.hpp"
#include "display.hpp"
#include "exit_status.hpp"
#include "files.hpp"
#include "line_session.hpp"
#include "op.hpp"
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
    RaceRead(LineSession& session, Files& files, Display& display, Asking& dialogs, Report& report,
             const RaceReadTiming& timing, std::optional<ExitStatus>& shown)
        : session(session), files(files), display(display), dialogs(dialogs), report(report), timing(timing),
          shown(shown)
    {}

    // The whole read, message pauses included; ends with how the program is
    // to end, at once when the program is ending.
    Op<ExitStatus> run(std::string startArgument);

    // The record loop: each record appended, then acknowledged, until the
    // end mark or the largest number of records one read takes.
    Op<Result> ReadRecords();

private:
    struct Failure {
        ExitStatus status;
        const char* message; // in the status line
        std::string why;     // on the report
    };
    Op<ExitStatus> refuse(std::string why);
    std::optional<std::string> raceFolder(const std::string& name, std::string& why);
    std::optional<Failure> holdRaceFolder();
    std::optional<Failure> clearOldFiles();
    // Each: why the old file could not be cleared, empty when it was.
    std::string deleteOld(const std::string& path);
    std::string keepOld(const std::string& path);
    std::string keepAside(const std::string& path, const LocalTime& modified);
    Op<ExitStatus> fromOpenLine();
    Op<Result> settleAnswer();
    Op<Result> takeNext();
    Result storeRecord();
    Result AppendRecord();
    Result createRaceFile();
    std::string closeRaceFile();
    void lookForARecordCut();
    std::string cutHint() const;
    std::optional<Failure> failureOf(Result step);
    Op<ExitStatus> failure(Failure f);

    LineSession& session;
    Files& files;
    Display& display;
    Asking& dialogs;
    Report& report;
    const RaceReadTiming& timing;
    std::optional<ExitStatus>& shown;
    bool nakLimitReached = false;
    int recordsStored = 0;
    StartArgument arg;
    std::string folder;           // the race folder
    std::string outputPath;       // its FEN4X.TXT
    bool raceFileCreated = false; // this read's FEN4X.TXT, open until the read ends
    // The record the clock was still sending when it was taken (bytes came
    // before its ACK, or the end mark inside the next one); 0: none seen.
    int recordCut = 0;
};

} // namespace orv

#include "race_read.hpp"

#include "kept_records.hpp"
#include "texts.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

namespace orv {

namespace {

const Bytes raceReadCommand("\x02\x81\x57\xD8\x80\x03", 6);
const Bytes ack(1, '\x06');
constexpr char endMark = '\x04';

// How the clock took the race-read command.
enum class ClockAnswer { Again, Go, None };

// The old program's answer test: the last byte's hexadecimal display text
// read as a decimal number, 15 (NAK's "15") asking for the command again.
// It stays as it was because the clocks in the field were accepted by it: a
// last byte written with digits only ("6" for ACK, but also "3" or "0")
// lets the records come, one with a letter ("1A", "F") is no answer.
ClockAnswer answerTest(const std::string& lastByteHex)
{
    if (lastByteHex.empty())
        return ClockAnswer::None;
    int value = 0;
    for (char c : lastByteHex) {
        if (c < '0' || c > '9')
            return ClockAnswer::None;
        value = value * 10 + (c - '0');
    }
    return value == 15 ? ClockAnswer::Again : ClockAnswer::Go;
}

// ASCII letters fold as the drive of the original system folds them.
bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The names in folder other than name that match it ignoring case.
std::vector<std::string> otherCases(Files& files, const std::string& folder, const std::string& name)
{
    std::vector<std::string> found;
    for (const std::string& entry : files.names(folder))
        if (entry != name && sameIgnoringCase(entry, name))
            found.push_back(entry);
    return found;
}

} // namespace

// The folder "C:\<name>": the exact name when it exists, otherwise the one
// folder whose name differs only in case, as the management program's
// drive finds it. Empty when two such folders leave the choice open.
std::optional<std::string> RaceRead::raceFolder(const std::string& name, std::string& why)
{
    Files& files = g.files;
    const std::string drive = files.driveC();
    const std::string exact = files.join(drive, name);
    if (files.isFolder(exact))
        return exact;
    std::vector<std::string> candidates;
    for (const std::string& entry : otherCases(files, drive, name))
        if (files.isFolder(files.join(drive, entry)))
            candidates.push_back(entry);
    if (candidates.size() > 1) {
        why = "folder " + name + " is missing in " + drive + ", and both " + candidates[0] + " and " +
              candidates[1] + " match it";
        return std::nullopt;
    }
    return candidates.empty() ? exact : files.join(drive, candidates.front());
}

namespace {

// The old result file's paths, under its name and every name that differs
// from it only in case: the management program would take any of them for it.
std::vector<std::string> oldPaths(Files& files, const std::string& folder, const std::string& name)
{
    std::vector<std::string> old = otherCases(files, folder, name);
    old.insert(old.begin(), name);
    std::vector<std::string> paths;
    for (const std::string& entry : old)
        if (const std::string path = files.join(folder, entry); files.exists(path))
            paths.push_back(path);
    return paths;
}

} // namespace

bool RaceRead::deleteOld(const std::string& path)
{
    if (g.files.remove(path))
        return true;
    static_cast<void>(
        g.failed(Step::LineFailed, "cannot delete the old " + path + ": " + g.files.lastError()));
    return false;
}

// Keeps an earlier read's FEN4X.TXT aside in its folder: the clock no longer
// holds the records in it. An empty file holds none and goes, as does
// anything that is not a plain file.
bool RaceRead::keepOld(const std::string& folder, const std::string& path)
{
    const std::optional<FileFacts> facts = g.files.facts(path);
    if (facts && facts->regular && facts->size > 0)
        return keepAside(folder, path, facts->modified);
    return deleteOld(path);
}

bool RaceRead::keepAside(const std::string& folder, const std::string& path, const LocalTime& modified)
{
    Files& files = g.files;
    for (int n = 1; n <= keptNamesPerSecond; ++n) {
        const std::string kept = files.join(folder, keptName(modified, n));
        switch (files.moveAside(path, kept)) {
        case Moved::NameTaken: continue;
        case Moved::No:
            static_cast<void>(g.failed(Step::LineFailed, "cannot keep the earlier read's " + path + " as " +
                                                             kept + ": " + files.lastError()));
            return false;
        case Moved::Yes:
            // The new name must be on disk before the clock hands over more.
            if (!files.syncFolderOf(kept)) {
                static_cast<void>(g.failed(Step::LineFailed, "cannot put the folder of " + kept +
                                                                 " on disk: " + files.lastError()));
                return false;
            }
            report.notice("the records of the earlier read in " + path + " are kept in " + kept);
            return true;
        }
    }
    static_cast<void>(g.failed(Step::LineFailed, "cannot keep the earlier read's " + path + ": " +
                                                     std::to_string(keptNamesPerSecond) +
                                                     " files of its time are there already"));
    return false;
}

ExitStatus RaceRead::run(const std::string& startArgument)
{
    const std::optional<StartArgument> arg = parseStartArgument(startArgument);
    if (!arg)
        return refuse("start argument \"" + startArgument +
                      "\" refused: it takes 10 characters, P, the port digit, three digits of record pause "
                      "and a folder name");
    std::string why;
    const std::optional<std::string> folder = raceFolder(arg->folder, why);
    if (!folder)
        return refuse("start argument \"" + startArgument + "\" refused: " + why);

    Files& files = g.files;
    g.outputPath = files.join(*folder, "FEN4X.TXT");
    for (const std::string& old : oldPaths(files, *folder, "FEN4X.TXT"))
        if (!keepOld(*folder, old))
            return failure({ExitStatus::OldFilesNotDeleted, texts::outputNotDeleted, g.failure()});
    g.logPath = files.join(*folder, "FENLOG.TXT");
    for (const std::string& old : oldPaths(files, *folder, "FENLOG.TXT"))
        if (!deleteOld(old))
            return failure({ExitStatus::OldFilesNotDeleted, texts::logNotDeleted, g.failure()});

    g.readDelay = arg->readDelay;
    this->startArgument = startArgument;
    recordPause = arg->readDelay;
    g.portNumber = arg->port;
    g.transmitText = raceReadCommand;
    display.showTransmit(g.transmitText);

    if (g.OpenLine() != Step::Ok)
        return failure({ExitStatus::LineSetUpFailed, texts::lineFailure, g.failure()});
    return fromOpenLine(*arg);
}

ExitStatus RaceRead::refuse(const std::string& why)
{
    report.failure(why);
    dialogs.messageBox(texts::systemError);
    return ExitStatus::StartArgumentRefused;
}

ExitStatus RaceRead::fromOpenLine(const StartArgument& arg)
{
    Step step = g.WaitMilliseconds(timing.settleMs);
    if (step == Step::Ok && g.lineOpen())
        step = settleAnswer(arg);
    if (step == Step::Ok) {
        display.showReceived({});
        step = ReadRecords();
    }
    switch (step) {
    case Step::Ok: break;
    case Step::Ending: return shown.value_or(ExitStatus::EndedByTheUser);
    case Step::RecordNotStored:
        return failure({ExitStatus::RecordNotStored, texts::fileFailure,
                        "record " + std::to_string(recordsStored + 1) + " not stored: " + g.failure()});
    case Step::RecordsLeft:
        return failure({ExitStatus::TooManyRecords, texts::lineFailure,
                        g.portName() + ": the clock holds more than the " + std::to_string(recordsStored) +
                            " records one read takes; the rest stay in the clock"});
    case Step::NothingReceived:
    case Step::LineFailed:
        return failure({nakLimitReached ? ExitStatus::NakLimitReached : ExitStatus::ClockSilentOrLineLost,
                        texts::lineFailure, g.failure()});
    }
    g.CloseLine();
    display.showStatus(texts::done);
    shown = ExitStatus::Complete;
    static_cast<void>(g.WaitMilliseconds(timing.endPauseMs));
    return ExitStatus::Complete;
}

// The last byte of the answer decides, by the old program's answer test.
Step RaceRead::settleAnswer(const StartArgument& arg)
{
    if (const Step s = g.SendText(g.transmitText); s != Step::Ok)
        return s;
    g.readDelay = static_cast<std::int16_t>(timing.handshakeDelayMs);
    int resends = 0;
    for (;;) {
        // Nothing received leaves the byte seen last to decide.
        const Step received = g.ReceiveText();
        if (received != Step::Ok && received != Step::NothingReceived)
            return received;
        const ClockAnswer answer = answerTest(g.lastByteHex);
        if (answer == ClockAnswer::None) {
            // no usable answer to the command
            return g.failed(Step::LineFailed,
                            g.portName() + (g.lastByteHex.empty()
                                                ? ": no answer from the clock to the race-read command"
                                                : ": the clock's answer ends in " + g.lastByteHex +
                                                      ", neither ACK nor NAK"));
        }
        if (answer == ClockAnswer::Go)
            break;
        if (++resends > timing.maxResends) {
            // A NAK seen long ago and silence since is a silent clock, not a refusal.
            if (received == Step::NothingReceived) {
                return g.failed(Step::LineFailed, g.portName() +
                                                      ": the clock answered NAK to the race-read command, "
                                                      "then fell silent");
            }
            nakLimitReached = true; // the clock keeps refusing the command
            return g.failed(Step::LineFailed, g.portName() + ": the clock refused the race-read command " +
                                                  std::to_string(resends) + " times");
        }
        if (const Step s = g.SendText(g.transmitText); s != Step::Ok)
            return s;
    }
    if (const Step s = g.SendText(ack); s != Step::Ok)
        return s;
    g.readDelay = arg.readDelay;
    return Step::Ok;
}

// Takes the next transmission. A wait that ends with nothing received
// sleeps until the first byte comes and then waits the record pause again,
// so that a late or slow record is taken whole, on every face alike; a
// clock silent past the limit has failed. Whatever the record pause, a
// transmission ends only once the line has fallen quiet: a record cut in
// two would be stored as two and acknowledged twice.
Step RaceRead::takeNext()
{
    const std::int64_t silentSince = g.pause.nowMs();
    for (;;) {
        const Step received = g.ReceiveText();
        if (received == Step::Ok)
            return g.ReceiveUntilQuiet(timing.quietMs, timing.transmissionLimitMs);
        if (received != Step::NothingReceived)
            return received;
        if (g.pause.nowMs() - silentSince >= timing.silenceLimitMs) {
            return g.failed(Step::LineFailed,
                            g.portName() + ": the clock fell silent for " +
                                std::to_string(timing.silenceLimitMs) + " ms " +
                                (recordsStored == 0 ? "before the first record"
                                                    : "after record " + std::to_string(recordsStored)) +
                                pauseHint());
        }
        if (const Step s = g.WaitMilliseconds(timing.retryPauseMs); s != Step::Ok)
            return s;
        if (const Step s = g.waitForBytesUntil(silentSince + timing.silenceLimitMs); s != Step::Ok)
            return s;
    }
}

Step RaceRead::ReadRecords()
{
    if (const Step s = takeNext(); s != Step::Ok)
        return s;
    if (g.receivedText.empty() || g.receivedText.front() == endMark)
        return Step::Ok;
    for (int count = 0; count < recordsPerRead; ++count) {
        if (g.receivedText.empty() || g.receivedText.front() == endMark)
            return Step::Ok;
        lookForARecordCut();
        // A record is acknowledged only once it is on disk.
        if (const Step s = g.AppendRecord(); s != Step::Ok)
            return s;
        ++recordsStored;
        // The clock sends nothing before this ACK: bytes already here are
        // the rest of the record just taken.
        if (const std::optional<int> waiting = g.line.bytesWaiting();
            waiting && *waiting > 0 && recordCut == 0)
            recordCut = recordsStored;
        if (const Step s = g.SendText(ack); s != Step::Ok)
            return s;
        if (const Step s = takeNext(); s != Step::Ok)
            return s;
    }
    // One read takes this many records. What came after the last of them is
    // neither written nor acknowledged: the end mark completes the read,
    // anything else is a record still in the clock.
    return g.receivedText.empty() || g.receivedText.front() == endMark ? Step::Ok : Step::RecordsLeft;
}

// A record holding the end mark after its first byte began as the rest of
// the one before it: that one was taken, and acknowledged, while the clock
// was still sending it, and the clock took the ACK as the last one.
void RaceRead::lookForARecordCut()
{
    if (recordCut == 0 && recordsStored > 0 && g.receivedText.find(endMark, 1) != Bytes::npos)
        recordCut = recordsStored;
}

// What a read that went out of step with the clock says: a record pause
// shorter than the pauses inside the clock's records cuts them in two.
std::string RaceRead::pauseHint() const
{
    if (recordCut == 0)
        return {};
    std::string hint = "; record " + std::to_string(recordCut) +
                       " was taken while the clock was still sending it, so the record pause of " +
                       std::to_string(recordPause) + " ms in " + startArgument + " may be too short";
    if (recordPause >= 999)
        return hint;
    const int larger = std::min(recordPause + 400, 999);
    std::string suggested = startArgument;
    const std::string digits = std::to_string(1000 + larger).substr(1);
    suggested.replace(2, 3, digits);
    return hint + "; try a larger one, such as " + suggested;
}

// The failure path: the message stays a while, then the line is closed.
ExitStatus RaceRead::failure(Failure f)
{
    report.failure(f.why);
    display.showStatus(f.message);
    shown = f.status;
    static_cast<void>(g.WaitMilliseconds(timing.failurePauseMs));
    g.CloseLine();
    return f.status;
}

} // namespace orv

#include "race_read.hpp"

#include "kept_records.hpp"
#include "texts.hpp"
#include "tr.hpp"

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

    const std::string drive = files.driveC();
    const std::string exact = files.join(drive, name);
    if (files.isFolder(exact))
        return exact;
    std::vector<std::string> candidates;
    for (const std::string& entry : otherCases(files, drive, name))
        if (files.isFolder(files.join(drive, entry)))
            candidates.push_back(entry);
    if (candidates.size() > 1) {
        why = i18n::tr("folder %s is missing in %s, and both %s and %s match it", name, drive, candidates[0],
                       candidates[1]);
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

// Why an old file could not be cleared; empty when it was.
std::string RaceRead::deleteOld(const std::string& path)
{
    if (files.remove(path))
        return {};
    return i18n::tr("cannot delete the old %s: %s", path, files.lastError());
}

// Keeps an earlier read's FEN4X.TXT aside in the race folder: the clock no
// longer holds the records in it. An empty file holds none and goes, as does
// anything that is not a plain file (a link goes, never what it leads to).
std::string RaceRead::keepOld(const std::string& path)
{
    const std::optional<FileFacts> facts = files.facts(path);
    if (facts && facts->regular && facts->size > 0)
        return keepAside(path, facts->modified);
    return deleteOld(path);
}

std::string RaceRead::keepAside(const std::string& path, const LocalTime& modified)
{
    for (int n = 1; n <= keptNamesPerSecond; ++n) {
        const std::string kept = files.join(folder, keptName(modified, n));
        switch (files.moveAside(path, kept)) {
        case Moved::NameTaken: continue;
        case Moved::No:
            return i18n::tr("cannot keep the earlier read's %s as %s: %s", path, kept, files.lastError());
        case Moved::Yes:
            // The new name must be on disk before the clock hands over more.
            if (!files.syncFolderOf(kept))
                return i18n::tr("cannot put the folder of %s on disk: %s", kept, files.lastError());
            report.notice(i18n::tr("the records of the earlier read in %s are kept in %s", path, kept));
            return {};
        }
    }
    return i18n::tr("cannot keep the earlier read's %s: %s files of its time are there already", path,
                    std::to_string(keptNamesPerSecond));
}

// The port first, then the race folder, then its files: a read that cannot
// have the line, or whose folder another read holds, touches nothing.
Op<ExitStatus> RaceRead::run(std::string startArgument)
{
    const std::optional<StartArgument> parsed = parseStartArgument(startArgument);
    if (!parsed)
        co_return co_await refuse(
            i18n::tr("start argument \"%s\" refused: it takes 10 characters, P, the port digit, three digits "
                     "of record pause and a folder name",
                     startArgument));
    arg = *parsed;
    std::string why;
    const std::optional<std::string> found = raceFolder(arg.folder, why);
    if (!found)
        co_return co_await refuse(i18n::tr("start argument \"%s\" refused: %s", startArgument, why));
    folder = *found;

    outputPath = files.join(folder, "FEN4X.TXT");
    session.useReadDelay(arg.readDelay);
    session.usePort(arg.port);
    session.setTransmitText(raceReadCommand);

    std::optional<Failure> f;
    if (Result opened = session.OpenLine(); opened != Step::Ok)
        f = Failure{ExitStatus::LineSetUpFailed, texts::lineFailure, std::move(opened.why)};
    if (!f)
        f = holdRaceFolder();
    if (!f)
        f = clearOldFiles();
    if (f)
        co_return co_await failure(std::move(*f));
    co_return co_await fromOpenLine();
}

// A second read on the folder, from another clock or the same one, would
// move this read's FEN4X.TXT away or mix two clocks' records in it.
std::optional<RaceRead::Failure> RaceRead::holdRaceFolder()
{
    if (!files.isFolder(folder))
        return std::nullopt; // nothing to hold: no record can be stored there
    std::string holder;
    switch (files.holdFolder(folder, holder)) {
    case Hold::Yes: return std::nullopt;
    case Hold::ByAnother:
        return Failure{
            ExitStatus::RaceFolderHeld, texts::folderHeld,
            i18n::tr("the race folder %s is being read by another program: %s; nothing in it was "
                     "touched (one read at a time in a folder: give each clock a folder of its own, "
                     "or read one after the other)",
                     folder, holder)};
    case Hold::No:
        report.notice(
            i18n::tr("cannot hold the race folder %s for this read: %s; a second read on it would not "
                     "be refused",
                     folder, files.lastError()));
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<RaceRead::Failure> RaceRead::clearOldFiles()
{
    for (const std::string& old : oldPaths(files, folder, "FEN4X.TXT"))
        if (std::string why = keepOld(old); !why.empty())
            return Failure{ExitStatus::OldFilesNotDeleted, texts::outputNotDeleted, std::move(why)};
    for (const std::string& old : oldPaths(files, folder, "FENLOG.TXT"))
        if (std::string why = deleteOld(old); !why.empty())
            return Failure{ExitStatus::OldFilesNotDeleted, texts::logNotDeleted, std::move(why)};
    return std::nullopt;
}

Op<ExitStatus> RaceRead::refuse(std::string why)
{
    report.failure(why);
    co_await dialogs.messageBox(texts::systemError);
    co_return ExitStatus::StartArgumentRefused;
}

std::optional<RaceRead::Failure> RaceRead::failureOf(Result step)
{
    switch (step.step) {
    case Step::Ok:
    case Step::Ending: return std::nullopt;
    case Step::RecordNotStored:
        return Failure{ExitStatus::RecordNotStored, texts::fileFailure,
                       i18n::tr("record %s not stored: %s", std::to_string(recordsStored + 1), step.why)};
    case Step::RecordsLeft:
        return Failure{
            ExitStatus::TooManyRecords, texts::lineFailure,
            i18n::tr("%s: the clock holds more than the %s records one read takes; the rest stay in "
                     "the clock",
                     session.portName(), std::to_string(recordsStored))};
    case Step::NothingReceived:
    case Step::LineFailed:
        return Failure{nakLimitReached ? ExitStatus::NakLimitReached : ExitStatus::ClockSilentOrLineLost,
                       texts::lineFailure, std::move(step.why)};
    }
    return std::nullopt;
}

Op<ExitStatus> RaceRead::fromOpenLine()
{
    Result step = co_await session.WaitMilliseconds(timing.settleMs);
    if (step == Step::Ok && session.lineOpen())
        step = co_await settleAnswer();
    if (step == Step::Ok) {
        display.showReceived({});
        step = co_await ReadRecords();
    }
    const bool ending = step == Step::Ending;
    std::optional<Failure> f = failureOf(std::move(step));
    // A read that went out of step with the clock may have stored a record
    // as two, or lost one: never a whole read.
    if (recordCut != 0 && (!f || f->status == ExitStatus::ClockSilentOrLineLost)) {
        const std::string before = f ? f->why + "; " : session.portName() + ": ";
        f = Failure{ExitStatus::RecordCut, texts::lineFailure, before + cutHint()};
    }
    if (const std::string moved = closeRaceFile(); !moved.empty()) {
        if (f || ending)
            report.failure(moved);
        else
            f = Failure{ExitStatus::RaceFileReplaced, texts::fileFailure, moved};
    }
    if (ending)
        co_return shown.value_or(ExitStatus::EndedByTheUser);
    if (f)
        co_return co_await failure(std::move(*f));
    co_await session.CloseLine();
    display.showStatus(texts::done);
    shown = ExitStatus::Complete;
    static_cast<void>(co_await session.WaitMilliseconds(timing.endPauseMs));
    co_return ExitStatus::Complete;
}

// The last byte of the answer decides, by the old program's answer test.
Op<Result> RaceRead::settleAnswer()
{
    if (Result s = co_await session.SendText(session.state().transmitText); s != Step::Ok)
        co_return s;
    session.useReadDelay(static_cast<std::int16_t>(timing.handshakeDelayMs));
    int resends = 0;
    for (;;) {
        // Nothing received leaves the byte seen last to decide.
        Result received = co_await session.ReceiveText();
        if (received != Step::Ok && received != Step::NothingReceived)
            co_return received;
        const std::string& lastByteHex = session.state().lastByteHex;
        const ClockAnswer answer = answerTest(lastByteHex);
        if (answer == ClockAnswer::None) {
            // no usable answer to the command
            co_return Result{
                Step::LineFailed,
                lastByteHex.empty()
                    ? i18n::tr("%s: no answer from the clock to the race-read command", session.portName())
                    : i18n::tr("%s: the clock's answer ends in %s, neither ACK nor NAK", session.portName(),
                               lastByteHex)};
        }
        if (answer == ClockAnswer::Go)
            break;
        if (++resends > timing.maxResends) {
            // A NAK seen long ago and silence since is a silent clock, not a refusal.
            if (received == Step::NothingReceived) {
                co_return Result{
                    Step::LineFailed,
                    i18n::tr("%s: the clock answered NAK to the race-read command, then fell silent",
                             session.portName())};
            }
            nakLimitReached = true; // the clock keeps refusing the command
            co_return Result{Step::LineFailed,
                             i18n::tr("%s: the clock refused the race-read command %s times",
                                      session.portName(), std::to_string(resends))};
        }
        if (Result s = co_await session.SendText(session.state().transmitText); s != Step::Ok)
            co_return s;
    }
    if (Result s = co_await session.SendText(ack); s != Step::Ok)
        co_return s;
    session.useReadDelay(arg.readDelay);
    co_return Step::Ok;
}

// Takes the next transmission: once the record pause has passed since the
// ACK and the line has been quiet since the last byte, so that a record with
// a short pause inside it is never cut in two, and a record that ended early
// costs no more than the pause. Nothing by the end of the pause shows the
// read-error message, and the pause then runs again from the first byte that
// comes, so that a late or slow record is taken whole; a clock silent past
// the limit has failed, as has a transmission that never ends.
Op<Result> RaceRead::takeNext()
{
    const std::int16_t readDelay = session.state().readDelay;
    const std::int64_t askedAt = session.nowMs();
    std::int64_t pauseEnds = askedAt + readDelay;
    std::optional<std::int64_t> firstByteAt;
    std::int64_t lastByteAt = 0;
    bool toldNothing = false;
    for (;;) {
        if (session.isEnding())
            co_return Step::Ending;
        const std::optional<int> waiting = session.line.bytesWaiting();
        if (!waiting)
            co_return session.lineFailed(i18n::tr("cannot receive"));
        const std::int64_t now = session.nowMs();
        if (*waiting > 0) {
            if (Result s = session.take(firstByteAt.has_value()); s != Step::Ok)
                co_return s;
            if (!firstByteAt) {
                firstByteAt = now;
                pauseEnds = std::max(pauseEnds, now + (toldNothing ? readDelay : 0));
            }
            lastByteAt = now;
            if (now - *firstByteAt >= timing.transmissionLimitMs) {
                co_return Result{Step::LineFailed,
                                 i18n::tr("%s: the clock's transmission did not end within %s ms",
                                          session.portName(), std::to_string(timing.transmissionLimitMs))};
            }
            continue;
        }
        if (firstByteAt) {
            const std::int64_t taken = std::max(pauseEnds, lastByteAt + timing.quietMs);
            if (now >= taken)
                co_return Step::Ok;
            if (Result s = co_await session.waitForBytesUntil(taken); s != Step::Ok)
                co_return s;
            continue;
        }
        if (now >= pauseEnds && !toldNothing) {
            display.showReceivedMessage(texts::readError);
            toldNothing = true;
        }
        if (now - askedAt >= timing.silenceLimitMs) {
            const std::string silence = std::to_string(timing.silenceLimitMs);
            co_return Result{Step::LineFailed,
                             recordsStored == 0
                                 ? i18n::tr("%s: the clock fell silent for %s ms before the first record",
                                            session.portName(), silence)
                                 : i18n::tr("%s: the clock fell silent for %s ms after record %s",
                                            session.portName(), silence, std::to_string(recordsStored))};
        }
        const std::int64_t until = now < pauseEnds ? pauseEnds : askedAt + timing.silenceLimitMs;
        if (Result s = co_await session.waitForBytesUntil(until); s != Step::Ok)
            co_return s;
    }
}

Op<Result> RaceRead::ReadRecords()
{
    const Bytes& receivedText = session.state().receivedText;
    if (Result s = co_await takeNext(); s != Step::Ok)
        co_return s;
    for (int count = 0; count < recordsPerRead; ++count) {
        if (receivedText.empty() || receivedText.front() == endMark)
            co_return Step::Ok;
        lookForARecordCut();
        // A record is acknowledged only once it is on disk.
        if (Result s = storeRecord(); s != Step::Ok)
            co_return s;
        ++recordsStored;
        // The clock sends nothing before this ACK: bytes already here are
        // the rest of the record just taken.
        if (const std::optional<int> waiting = session.line.bytesWaiting();
            waiting && *waiting > 0 && recordCut == 0)
            recordCut = recordsStored;
        if (Result s = co_await session.SendText(ack); s != Step::Ok)
            co_return s;
        if (Result s = co_await takeNext(); s != Step::Ok)
            co_return s;
    }
    // One read takes this many records. What came after the last of them is
    // neither written nor acknowledged: the end mark completes the read,
    // anything else is a record still in the clock.
    co_return receivedText.empty() || receivedText.front() == endMark ? Step::Ok : Step::RecordsLeft;
}

// The first record makes this read's FEN4X.TXT, so that a read with none
// leaves none.
Result RaceRead::storeRecord()
{
    if (!raceFileCreated) {
        if (Result s = createRaceFile(); s != Step::Ok)
            return s;
    }
    Result stored = AppendRecord();
    if (stored != Step::Ok && recordsStored == 0) {
        files.discardEmptyRaceFile(outputPath);
        raceFileCreated = false;
    }
    return stored;
}

// Appends receivedText and CR LF to the race file this read created at
// outputPath. Ok only when the whole line is on disk.
Result RaceRead::AppendRecord()
{
    if (files.appendToRaceFile(session.state().receivedText + "\r\n"))
        return {};
    return {Step::RecordNotStored, i18n::tr("cannot write to %s: %s", outputPath, files.lastError())};
}

// The name was cleared when the read began; whatever stands there now (a
// link planted since, another program's file) is kept aside or removed as
// an old file is, never written through.
Result RaceRead::createRaceFile()
{
    for (int tries = 0; tries < 3; ++tries) {
        switch (files.createRaceFile(outputPath)) {
        case Created::Yes:
            // The record is acknowledged once stored: the new file's entry
            // must be on disk as well as its bytes.
            if (!files.syncFolderOf(outputPath)) {
                Result notStored{Step::RecordNotStored, i18n::tr("cannot put the folder of %s on disk: %s",
                                                                 outputPath, files.lastError())};
                files.discardEmptyRaceFile(outputPath);
                return notStored;
            }
            raceFileCreated = true;
            return {};
        case Created::No:
            return {Step::RecordNotStored, i18n::tr("cannot write to %s: %s", outputPath, files.lastError())};
        case Created::NameTaken:
            // A system that follows every link sees nothing where one leads
            // nowhere, and cannot remove it either.
            if (!files.exists(outputPath))
                return {
                    Step::RecordNotStored,
                    i18n::tr("cannot create %s: something this system cannot see or remove stands at that "
                             "name (a link that leads nowhere?)",
                             outputPath)};
            if (std::string why = keepOld(outputPath); !why.empty())
                return {Step::RecordNotStored, std::move(why)};
            break;
        }
    }
    return {Step::RecordNotStored,
            i18n::tr("cannot create %s: another program keeps putting a file there", outputPath)};
}

// The records go into the file this read created whatever happened to its
// name meanwhile. When FEN4X.TXT is no longer that file, the records are
// where the read says: the file's new name, or, when it was deleted or
// replaced, a copy kept beside the earlier reads' files. Empty when
// FEN4X.TXT is this read's.
std::string RaceRead::closeRaceFile()
{
    if (!raceFileCreated)
        return {};
    raceFileCreated = false;

    const RaceFilePlace place = files.placeOfRaceFile(outputPath);
    std::string where;
    switch (place.kind) {
    case RaceFilePlace::AtItsName: files.closeRaceFile(); return {};
    case RaceFilePlace::Elsewhere: where = place.path; break;
    case RaceFilePlace::Nameless:
        for (int n = 1; n <= keptNamesPerSecond && where.empty(); ++n) {
            const std::string kept = files.join(folder, keptName(place.modified, n));
            const Created copied = files.copyRaceFile(kept);
            if (copied == Created::Yes)
                where = kept;
            else if (copied == Created::No)
                where = i18n::tr("no file: they could not be copied to %s: %s", kept, files.lastError());
        }
        if (where.empty())
            where = i18n::tr("no file: %s files of its time are there already",
                             std::to_string(keptNamesPerSecond));
        break;
    }
    files.closeRaceFile();
    return i18n::tr("%s was moved or replaced during the read: its %s records are in %s", outputPath,
                    std::to_string(recordsStored), where);
}

// A record holding the end mark after its first byte began as the rest of
// the one before it: that one was taken, and acknowledged, while the clock
// was still sending it, and the clock took the ACK as the last one.
void RaceRead::lookForARecordCut()
{
    if (recordCut == 0 && recordsStored > 0 && session.state().receivedText.find(endMark, 1) != Bytes::npos)
        recordCut = recordsStored;
}

// What a read that went out of step with the clock says: a record pause
// shorter than the pauses inside the clock's records cuts them in two. The
// argument to try is built from the one this read was started with.
std::string RaceRead::cutHint() const
{
    const std::string given = startArgumentText(arg);
    std::string hint = i18n::tr(
        "record %1$s was taken while the clock was still sending it (lines %1$s and %2$s of FEN4X.TXT "
        "may be one record cut in two, and the clock may hold a record no more), so the record pause "
        "of %3$s ms in %4$s may be too short",
        std::to_string(recordCut), std::to_string(recordCut + 1), std::to_string(arg.readDelay), given);
    if (arg.readDelay >= 999)
        return hint;
    const int larger = std::min(arg.readDelay + 400, 999);
    StartArgument suggested = arg;
    suggested.readDelay = static_cast<std::int16_t>(larger);
    return i18n::tr("%s; read again with a larger one, such as %s", hint, startArgumentText(suggested));
}

// The failure path: the message stays a while, then the line is closed.
Op<ExitStatus> RaceRead::failure(Failure f)
{
    report.failure(f.why);
    display.showStatus(f.message);
    shown = f.status;
    static_cast<void>(co_await session.WaitMilliseconds(timing.failurePauseMs));
    co_await session.CloseLine();
    co_return f.status;
}

} // namespace orv

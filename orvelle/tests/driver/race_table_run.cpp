/*
 * Runs one race_table row against a Face. The drive C folders are prepared first: the race folder,
 * and a link-target folder left empty. Next the row's clock scenario is written and the clock
 * started, then the program is started and Read pressed. After that the code may plant a link, run
 * a second read, end the program the row's way, or retry on the same clock. Counts, the link
 * target and the folder are checked only after the last run, and the first failing check goes
 * through c.fail and ends the row. The ACK waits set when the link swap and the second read happen
 * during the first read.
 */
#include "race_table_run.hpp"

#include "race_folder.hpp"
#include "temp_files.hpp"
#include "wait.hpp"

#include <algorithm>

namespace orv_tests {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// remove_all comes first, so kept files from an earlier row never reach this one.
void freshRaceFolder(const fs::path& folder)
{
    fs::remove_all(folder);
    fs::create_directories(folder);
    testkit::writeFile(folder / "FEN4X.TXT", race_table::oldFile);
    testkit::writeFile(folder / "FENLOG.TXT", "old\r\n");
}

namespace {

bool waitForAcks(Face& c, int count)
{
    // This waits up to 20 s. fail returns false, so the whole expression is false on a timeout.
    const auto after = static_cast<std::size_t>(count);
    return testkit::waitFor(20s, [&] { return c.acks() >= after; }) ||
           c.fail("the clock never had " + std::to_string(after) + " ACKs");
}

} // namespace

bool readRaceTableRow(Face& c, const race_table::Row& given)
{
    race_table::Row row = given;
    // A face that does not see dangling links is held to the row's other figures: its status and
    // ACKs, no file written, and the link still at FEN4X.TXT.
    if (row.link == race_table::Link::Dangling && !c.seesDanglingLinks()) {
        row.status = row.unseenLinkStatus;
        row.acks = row.unseenLinkAcks;
        row.file.reset();
        row.fileIsLink = true;
    }
    // The folder name is the argument from its sixth character on, so a 10-character argument
    // gives its last five. min keeps a shorter argument from throwing and gives an empty name.
    const fs::path race = c.driveC() / row.argument.substr(std::min<std::size_t>(5, row.argument.size()));
    const fs::path elsewhere = c.driveC() / race_table::linkFolder,
                   linked = elsewhere / race_table::linkedFile;
    // Both are cleared and elsewhere is made empty again. A file at linked afterwards was then
    // written during this row.
    fs::remove_all(race);
    fs::remove_all(elsewhere);
    fs::create_directories(elsewhere);
    if (!row.folderMissing)
        freshRaceFolder(race);
    // The old file is replaced by a link to linked, which does not exist yet, so the link dangles.
    if (row.link == race_table::Link::Dangling) {
        fs::remove(race / "FEN4X.TXT");
        fs::create_symlink(linked, race / "FEN4X.TXT");
    }
    // The target exists from the start. The link to it is put in place only after the read has
    // begun.
    if (row.link == race_table::Link::Planted)
        testkit::writeFile(linked, race_table::linkedBytes);
    // The clock is running before the program starts, so the program finds its port.
    testkit::writeFile(c.file("scenario"), row.clock);
    c.startClock(c.file("scenario"));
    if (!c.startProgram(row.argument, row.roomBytes))
        return false;
    // A press that is to end in a kill once a file was kept aside takes as
    // soon as one was, before the command goes to the clock.
    const auto kept = [&] { return !keptIn(race).empty(); };
    // pressUntil succeeds once a kept file appears, so a later kill can land before the command
    // reaches the clock.
    if (!(row.afterKept ? c.pressUntil(Button::Read, kept) : c.press(Button::Read)))
        return false;
    // Waiting for linkAfterAcks ACKs puts the swap in the middle of the read.
    if (row.link == race_table::Link::Planted) {
        // As ln -sf does: the read's file goes, a link stands in its place.
        if (!waitForAcks(c, row.linkAfterAcks))
            return false;
        fs::remove(race / "FEN4X.TXT");
        fs::create_symlink(linked, race / "FEN4X.TXT");
    }
    if (row.secondRead != race_table::SecondRead::None) {
        std::string second = row.argument;
        if (row.secondRead == race_table::SecondRead::OtherPort) {
            // The second run's argument differs only in its second character, set to '9'. The
            // second clock started here is the one on the port opened as COM9.
            second[1] = '9';
            c.startSecondClock();
        }
        if (!waitForAcks(c, row.secondAfterAcks) || !c.secondRead(second, row.secondStatus, 60s))
            return c.fail("(the second run)");
    }
    if (row.afterKept && !kept())
        return c.fail("nothing was kept aside");
    if (row.userEnds != race_table::UserEnds::No) {
        // With afterKept, the press has already set when the run ends. Otherwise the run waits for
        // afterAcks ACKs before ending.
        if (!row.afterKept && !waitForAcks(c, row.afterAcks))
            return false;
        switch (row.userEnds) {
        case race_table::UserEnds::Exit:
            if (!c.press(Button::Exit))
                return false;
            break;
        case race_table::UserEnds::Close:
            if (!c.closeWindow())
                return c.fail("could not close the window");
            break;
        case race_table::UserEnds::Kill: c.kill(); break;
        case race_table::UserEnds::No: break;
        }
    }
    const bool killed = row.userEnds == race_table::UserEnds::Kill;
    // A kill accepts any status. With a retry, the clock stays for the second run.
    if (!c.finish(killed ? std::nullopt : std::optional<int>(row.status), 120s, row.retry))
        return false;
    // The retry uses the same folder and clock, with no file size limit.
    if (row.retry &&
        (!c.startProgram(row.argument) || !c.press(Button::Read) || !c.finish(row.retryStatus, 120s, false)))
        return c.fail("(the second run)");
    // The clock stays across a retry, so these counts are totals over both runs.
    if (c.acks() != static_cast<std::size_t>(row.acks))
        return c.fail("the clock had " + std::to_string(c.acks()) + " ACKs, expected " +
                      std::to_string(row.acks));
    if (c.commands() != static_cast<std::size_t>(row.commands))
        return c.fail("the clock had " + std::to_string(c.commands()) + " race-read commands, expected " +
                      std::to_string(row.commands));
    if (row.folderMissing && fs::exists(race))
        return c.fail("the race folder was made");
    // Following the dangling link would create its target, which started absent.
    if (row.link == race_table::Link::Dangling && fs::exists(fs::symlink_status(linked)))
        return c.fail("the dangling link at FEN4X.TXT was followed");
    if (row.link == race_table::Link::Planted && testkit::readFile(linked) != race_table::linkedBytes)
        return c.fail("the link planted at FEN4X.TXT was written through");
    // row.fileIsLink may have been set above for a face that does not see dangling links.
    if (const std::string wrong = raceFolderWrong(race, row.file, row.kept, row.fileIsLink); !wrong.empty())
        return c.fail(wrong);
    // For example, "status 0, then 3, 12 commands, 11 ACKs".
    c.figure((killed ? std::string("killed") : "status " + std::to_string(row.status)) +
             (row.retry ? ", then " + std::to_string(row.retryStatus) : std::string()) + ", " +
             std::to_string(row.commands) + " commands, " + std::to_string(row.acks) + " ACKs");
    return true;
}

} // namespace orv_tests

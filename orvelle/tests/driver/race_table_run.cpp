#include "race_table_run.hpp"

#include "race_folder.hpp"
#include "temp_files.hpp"
#include "wait.hpp"

#include <algorithm>

namespace orv_tests {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void freshRaceFolder(const fs::path& folder)
{
    fs::remove_all(folder);
    fs::create_directories(folder);
    testkit::writeFile(folder / "FEN4X.TXT", race_table::oldFile);
    testkit::writeFile(folder / "FENLOG.TXT", "old\r\n");
}

bool readRaceTableRow(Face& c, const race_table::Row& row)
{
    const fs::path race = c.driveC() / row.argument.substr(std::min<std::size_t>(5, row.argument.size()));
    fs::remove_all(race);
    if (!row.folderMissing)
        freshRaceFolder(race);
    testkit::writeFile(c.file("scenario"), row.clock);
    c.startClock(c.file("scenario"));
    if (!c.startProgram(row.argument, row.roomBytes) || !c.press(Button::Read))
        return false;
    if (row.userEnds != race_table::UserEnds::No) {
        const auto after = static_cast<std::size_t>(row.afterAcks);
        if (!testkit::waitFor(20s, [&] { return c.acks() >= after; }))
            return c.fail("the clock never had " + std::to_string(after) + " ACKs");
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
    if (!c.finish(killed ? std::nullopt : std::optional<int>(row.status), 120s, row.retry))
        return false;
    if (row.retry &&
        (!c.startProgram(row.argument) || !c.press(Button::Read) || !c.finish(row.retryStatus, 120s, false)))
        return c.fail("(the second run)");
    if (c.acks() != static_cast<std::size_t>(row.acks))
        return c.fail("the clock had " + std::to_string(c.acks()) + " ACKs, expected " +
                      std::to_string(row.acks));
    if (c.commands() != static_cast<std::size_t>(row.commands))
        return c.fail("the clock had " + std::to_string(c.commands()) + " race-read commands, expected " +
                      std::to_string(row.commands));
    if (row.folderMissing && fs::exists(race))
        return c.fail("the race folder was made");
    if (const std::string wrong = raceFolderWrong(race, row.file, row.kept); !wrong.empty())
        return c.fail(wrong);
    c.figure((killed ? std::string("killed") : "status " + std::to_string(row.status)) +
             (row.retry ? ", then " + std::to_string(row.retryStatus) : std::string()) + ", " +
             std::to_string(row.commands) + " commands, " + std::to_string(row.acks) + " ACKs");
    return true;
}

} // namespace orv_tests

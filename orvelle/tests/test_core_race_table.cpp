// The table of race-read scenarios on the core: fenmar-sim's clock engine
// on the in-memory line, on virtual time. The Qt program and orvelle.exe
// run the same table against fenmar-sim itself.
#include "core_fakes.hpp"
#include "race_table.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <set>

namespace race_table {
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }
} // namespace race_table

namespace orv::test {
namespace {

std::vector<race_table::Row> table()
{
    std::string error;
    return race_table::readFile(RACE_TABLE, error).value_or(std::vector<race_table::Row>{});
}

TEST(RaceTable, Reads)
{
    std::string error;
    const auto rows = race_table::readFile(RACE_TABLE, error);
    ASSERT_TRUE(rows) << error;
    EXPECT_GE(rows->size(), 10u);
}

// The engine's actions as the simulator's runner performs them: each send
// after the later of now and the send before it, a hang-up after them.
struct EngineOnLine {
    FakeLine& line;
    Journal& journal;
    fenmar::Engine clock;
    std::int64_t lastSend = 0;

    void feed(const Bytes& bytes)
    {
        std::vector<sim::Action> actions;
        for (char c : bytes)
            clock.feed(static_cast<std::uint8_t>(c), actions);
        for (const sim::Action& a : actions) {
            const std::int64_t at = std::max(journal.now, lastSend) + a.delayMs;
            switch (a.kind) {
            case sim::Action::Kind::Send:
                lastSend = at;
                line.arrives(at, Bytes(a.bytes.begin(), a.bytes.end()));
                break;
            case sim::Action::Kind::Hangup: line.lostAt = at; break;
            case sim::Action::Kind::Note:
            case sim::Action::Kind::Alert: break;
            case sim::Action::Kind::DropPending:
            case sim::Action::Kind::DiscardInput:
                ADD_FAILURE() << "an action the table's clock never takes";
                break;
            }
        }
    }
};

class RaceTableRows : public testing::TestWithParam<race_table::Row> {};

// A kill leaves the files as SAIR does: each record is on disk before its
// ACK, and nothing is written after it.
TEST_P(RaceTableRows, FileAcksAndStatus)
{
    const race_table::Row& row = GetParam();
    Bench b(row.argument);
    if (row.folderMissing)
        b.files.folders.clear();
    else
        b.oldFiles(); // the FEN4X.TXT of race_table::oldFile
    b.files.room = row.room;
    EngineOnLine clock{b.line, b.journal, fenmar::Engine(row.scenario)};
    bool userEnds = row.userEnds != race_table::UserEnds::No;
    b.line.peer = [&](const Bytes& bytes) {
        clock.feed(bytes);
        if (userEnds && clock.clock.acks() >= row.afterAcks) {
            userEnds = false;
            b.pause.at(b.journal.now + 100, [&] {
                if (row.userEnds == race_table::UserEnds::Close)
                    b.program.windowClosed();
                else
                    b.program.exitPressed();
            });
        }
    };
    b.program.readRacePressed();
    if (row.userEnds != race_table::UserEnds::Kill) {
        EXPECT_EQ(b.ends, std::vector<ExitStatus>{static_cast<ExitStatus>(row.status)});
    }

    if (row.retry) {
        // The user starts the program again: the disk has room now.
        b.files.room = -1;
        b.journal.now += 1000;
        Program again{b.line, b.pause, b.files, b.window, b.window, b.window};
        again.startArgument = row.argument;
        std::vector<ExitStatus> ends;
        again.onEnd = [&](ExitStatus how) { ends.push_back(how); };
        again.readRacePressed();
        EXPECT_EQ(ends, std::vector<ExitStatus>{static_cast<ExitStatus>(row.retryStatus)});
    }

    EXPECT_EQ(b.output(), row.file);
    EXPECT_EQ(b.file("FENLOG.TXT"), std::nullopt);
    std::multiset<Bytes> kept;
    for (const auto& [name, bytes] : b.kept())
        kept.insert(bytes);
    EXPECT_EQ(kept, std::multiset<Bytes>(row.kept.begin(), row.kept.end()));
    EXPECT_EQ(clock.clock.acks(), row.acks);
    int commands = 0;
    for (std::size_t at = b.line.fromHost.find(raceReadCommand); at != Bytes::npos;
         at = b.line.fromHost.find(raceReadCommand, at + 1))
        ++commands;
    EXPECT_EQ(commands, row.commands);
}

// A record pause shorter than a pause inside a record cuts the record in two:
// the clock takes the ACK of the first piece as the record's and goes out of
// step with the program. Where the program saw it (bytes before the ACK, or
// the end mark inside a record), the failure names the start argument's
// record pause and a larger one; it never guesses.
TEST(RecordPause, ARecordCutInTwoNamesTheRecordPause)
{
    std::ifstream in(FENMAR_SCENARIOS "/split-record.scn");
    std::string error;
    const std::optional<fenmar::Scenario> split = fenmar::parseScenario(in, error);
    ASSERT_TRUE(split) << error;
    fenmar::Scenario splitThenSilent = *split;
    splitThenSilent.endMark = false;
    fenmar::Scenario longSplit = *split;
    longSplit.splitPauseMs = 1200;

    const std::string silentAfter3 = "COM1 (/dev/fake1): the clock fell silent for 5000 ms after record 3";
    const auto hint = [](const std::string& argument, const std::string& pause, const std::string& larger) {
        return "; record 2 was taken while the clock was still sending it, so the record pause of " + pause +
               " ms in " + argument + " may be too short" +
               (larger.empty() ? "" : "; try a larger one, such as " + larger);
    };
    const struct {
        const char* name;
        const fenmar::Scenario& clock;
        std::string argument;
        std::int64_t appendMs;
        ExitStatus status;
        std::vector<std::string> reported;
    } cases[] = {
        {"the end mark inside record 3",
         *split,
         "P1100RACE1",
         0,
         ExitStatus::ClockSilentOrLineLost,
         {silentAfter3 + hint("P1100RACE1", "100", "P1500RACE1")}},
        {"a pause longer than the clock's", *split, "P1500RACE1", 0, ExitStatus::Complete, {}},
        {"bytes before the ACK",
         splitThenSilent,
         "P1100RACE1",
         400,
         ExitStatus::ClockSilentOrLineLost,
         {silentAfter3 + hint("P1100RACE1", "100", "P1500RACE1")}},
        {"nothing seen: no guess",
         splitThenSilent,
         "P1100RACE1",
         0,
         ExitStatus::ClockSilentOrLineLost,
         {silentAfter3}},
        {"the largest pause suggested",
         longSplit,
         "P1700RACE1",
         0,
         ExitStatus::ClockSilentOrLineLost,
         {silentAfter3 + hint("P1700RACE1", "700", "P1999RACE1")}},
        {"no larger pause to suggest",
         longSplit,
         "P1999RACE1",
         0,
         ExitStatus::ClockSilentOrLineLost,
         {silentAfter3 + hint("P1999RACE1", "999", "")}},
    };
    for (const auto& c : cases) {
        Bench b(c.argument);
        b.files.appendMs = c.appendMs;
        EngineOnLine clock{b.line, b.journal, fenmar::Engine(c.clock)};
        b.line.peer = [&](const Bytes& bytes) { clock.feed(bytes); };
        b.program.readRacePressed();
        EXPECT_EQ(b.ends, std::vector<ExitStatus>{c.status}) << c.name;
        EXPECT_EQ(b.window.reported, c.reported) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RaceTableRows, testing::ValuesIn(table()),
                         [](const testing::TestParamInfo<race_table::Row>& i) { return i.param.name; });

} // namespace
} // namespace orv::test

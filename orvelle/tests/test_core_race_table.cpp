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
    const std::string fen4x = "C:\\RACE1\\FEN4X.TXT";
    const std::string linked = "C:\\" + race_table::linkFolder + "\\" + race_table::linkedFile;
    b.files.folders.insert("C:\\" + race_table::linkFolder);
    if (row.folderMissing)
        b.files.folders.erase("C:\\RACE1");
    else
        b.oldFiles(); // the FEN4X.TXT of race_table::oldFile
    if (row.link == race_table::Link::Dangling)
        b.files.plantLink(fen4x, linked);
    if (row.link == race_table::Link::Planted)
        b.files.files[linked] = race_table::linkedBytes;
    b.files.room = row.room;
    EngineOnLine clock{b.line, b.journal, fenmar::Engine(row.scenario)};

    const auto userEnds = [&] {
        b.loop.at(b.journal.now + 100, [&] {
            if (row.userEnds == race_table::UserEnds::Close)
                b.program.windowClosed();
            else
                b.exit();
        });
    };
    // A second run of the program on the same disk: on the same port, which
    // the first holds, or on port 9 with a clock of its own.
    FakeLine secondLine{b.journal};
    SecondRunFiles secondFiles{b.files};
    Program second{secondLine, b.loop, secondFiles, b.window, b.window, b.window};
    b.loop.alsoRun(second);
    std::vector<ExitStatus> secondEnds;
    second.onEnd = [&](ExitStatus how) { secondEnds.push_back(how); };
    if (row.secondRead == race_table::SecondRead::SamePort) {
        secondLine.refuseOpen = true;
        secondLine.error = "held by another program: pid 4242 (orvelle)";
    }
    second.startArgument = row.argument;
    if (row.secondRead == race_table::SecondRead::OtherPort)
        second.startArgument[1] = '9';

    bool userEndsDue = row.userEnds != race_table::UserEnds::No && !row.afterKept;
    bool linkDue = row.link == race_table::Link::Planted;
    bool secondDue = row.secondRead != race_table::SecondRead::None;
    if (row.afterKept)
        b.files.onKept = [&](const std::string&) {
            b.files.onKept = nullptr;
            userEnds();
        };
    b.line.peer = [&](const Bytes& bytes) {
        clock.feed(bytes);
        const int acks = clock.clock.acks();
        if (userEndsDue && acks >= row.afterAcks) {
            userEndsDue = false;
            userEnds();
        }
        if (linkDue && acks >= row.linkAfterAcks) {
            linkDue = false;
            b.loop.at(b.journal.now + 50, [&] { b.files.plantLink(fen4x, linked); });
        }
        if (secondDue && acks >= row.secondAfterAcks) {
            secondDue = false;
            b.loop.at(b.journal.now + 50, [&] { second.readRacePressed(); });
        }
    };
    b.readRace();
    if (row.userEnds != race_table::UserEnds::Kill) {
        EXPECT_EQ(b.ends, std::vector<ExitStatus>{static_cast<ExitStatus>(row.status)});
    }
    if (row.secondRead != race_table::SecondRead::None) {
        EXPECT_EQ(secondEnds, std::vector<ExitStatus>{static_cast<ExitStatus>(row.secondStatus)});
        EXPECT_EQ(secondLine.fromHost, Bytes()) << "the second run sent something";
    }

    if (row.retry) {
        // The user starts the program again: the disk has room now.
        b.files.room = -1;
        b.journal.now += 1000;
        Program again{b.line, b.loop, b.files, b.window, b.window, b.window};
        again.startArgument = row.argument;
        std::vector<ExitStatus> ends;
        again.onEnd = [&](ExitStatus how) { ends.push_back(how); };
        again.readRacePressed();
        b.loop.run(again);
        EXPECT_EQ(ends, std::vector<ExitStatus>{static_cast<ExitStatus>(row.retryStatus)});
    }

    // What the links lead to stays as it was.
    if (row.link == race_table::Link::Dangling) {
        EXPECT_EQ(b.files.files.count(linked), 0u) << "the dangling link was followed";
    }
    if (row.link == race_table::Link::Planted) {
        EXPECT_EQ(b.files.files[linked], race_table::linkedBytes) << "the planted link was written through";
    }
    EXPECT_EQ(b.files.links.count(fen4x) > 0, row.fileIsLink);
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

// A pause inside a record longer than the record pause and the quiet after
// it cuts the record in two: the clock takes the ACK of the first piece as
// the record's and goes out of step with the program. Where the program saw
// it (bytes before the ACK, or the end mark inside a record), the read ends
// with a status of its own, naming the records and a larger record pause to
// read again with; it never guesses.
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
        return "; record 2 was taken while the clock was still sending it (lines 2 and 3 of FEN4X.TXT may "
               "be one record cut in two, and the clock may hold a record no more), so the record pause of " +
               pause + " ms in " + argument + " may be too short" +
               (larger.empty() ? "" : "; read again with a larger one, such as " + larger);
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
         ExitStatus::RecordCut,
         {silentAfter3 + hint("P1100RACE1", "100", "P1500RACE1")}},
        {"a pause longer than the clock's", *split, "P1500RACE1", 0, ExitStatus::Complete, {}},
        {"bytes before the ACK",
         splitThenSilent,
         "P1100RACE1",
         400,
         ExitStatus::RecordCut,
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
         ExitStatus::RecordCut,
         {silentAfter3 + hint("P1700RACE1", "700", "P1999RACE1")}},
        {"no larger pause to suggest",
         longSplit,
         "P1999RACE1",
         0,
         ExitStatus::RecordCut,
         {silentAfter3 + hint("P1999RACE1", "999", "")}},
        {"an argument in quotes, as a caller may give it",
         *split,
         "\"P1100RACE1\"",
         0,
         ExitStatus::RecordCut,
         {silentAfter3 + hint("P1100RACE1", "100", "P1500RACE1")}},
    };
    for (const auto& c : cases) {
        Bench b(c.argument);
        b.files.appendMs = c.appendMs;
        EngineOnLine clock{b.line, b.journal, fenmar::Engine(c.clock)};
        b.line.peer = [&](const Bytes& bytes) { clock.feed(bytes); };
        b.readRace();
        EXPECT_EQ(b.ends, std::vector<ExitStatus>{c.status}) << c.name;
        EXPECT_EQ(b.window.reported, c.reported) << c.name;
    }
}

// A cut seen on the way never ends in 0: the read goes on storing every
// record to the end mark, then says which lines to look at.
TEST(RecordPause, ACutThenTheEndMarkIsNoWholeRead)
{
    Bench b("P1250RACE1");
    b.line.clock.records = {"R1", "R2"};
    b.files.appendMs = 100;       // R1 goes to disk from 2450 to 2550
    b.line.arrives(2500, "rest"); // and the clock is still sending it
    b.readRace();
    EXPECT_EQ(b.ends, std::vector<ExitStatus>{ExitStatus::RecordCut});
    EXPECT_EQ(b.output(), Bytes("R1\r\nrestR2\r\n"));
    ASSERT_EQ(b.window.reported.size(), 1u);
    EXPECT_EQ(b.window.reported[0].rfind("COM1 (/dev/fake1): record 1 was taken while the clock was still "
                                         "sending it (lines 1 and 2 of FEN4X.TXT",
                                         0),
              0u)
        << b.window.reported[0];
}

INSTANTIATE_TEST_SUITE_P(Table, RaceTableRows, testing::ValuesIn(table()),
                         [](const testing::TestParamInfo<race_table::Row>& i) { return i.param.name; });

} // namespace
} // namespace orv::test

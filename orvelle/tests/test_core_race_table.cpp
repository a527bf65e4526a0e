// The table of race-read scenarios on the core: fenmar-sim's clock engine
// on the in-memory line, on virtual time. The Qt program and orvelle.exe
// run the same table against fenmar-sim itself.
#include "core_fakes.hpp"
#include "race_table.hpp"

#include <gtest/gtest.h>

#include <ostream>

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

TEST_P(RaceTableRows, FileAcksAndStatus)
{
    const race_table::Row& row = GetParam();
    Bench b(row.argument);
    if (row.folderMissing)
        b.files.folders.clear();
    else
        b.oldFiles();
    EngineOnLine clock{b.line, b.journal, fenmar::Engine(row.scenario)};
    bool userEnds = row.userEnds != race_table::UserEnds::No;
    b.line.peer = [&](const Bytes& bytes) {
        clock.feed(bytes);
        if (userEnds && clock.clock.acks() >= row.afterAcks) {
            userEnds = false;
            b.pause.at(b.journal.now + 100, [&] {
                if (row.userEnds == race_table::UserEnds::Exit)
                    b.program.exitPressed();
                else
                    b.program.windowClosed();
            });
        }
    };
    b.program.readRacePressed();

    EXPECT_EQ(b.output(), row.file);
    EXPECT_EQ(b.file("FENLOG.TXT"), std::nullopt);
    EXPECT_EQ(clock.clock.acks(), row.acks);
    EXPECT_EQ(b.ends, std::vector<ExitStatus>{static_cast<ExitStatus>(row.status)});
}

INSTANTIATE_TEST_SUITE_P(Table, RaceTableRows, testing::ValuesIn(table()),
                         [](const testing::TestParamInfo<race_table::Row>& i) { return i.param.name; });

} // namespace
} // namespace orv::test

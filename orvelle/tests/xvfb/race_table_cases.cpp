// The race-read scenarios of race_table/scenarios.txt on the real Linux
// program: "Ler Prova" clicked, SAIR clicked, the window closed or the
// program killed where the scenario says, a file-size limit where the disk is
// to fill, a second run where it says retry. The core and orvelle.exe under
// Wine run the same table, the latter through the same steps.
#include "linux_face.hpp"
#include "race_table_run.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace race_table {

// A row is shown by its name when a case fails.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

} // namespace race_table

namespace {

std::vector<race_table::Row> tableRows()
{
    std::string error;
    const std::optional<std::vector<race_table::Row>> rows = race_table::readFile(RACE_TABLE, error);
    if (!rows)
        ADD_FAILURE() << RACE_TABLE << ": " << error;
    return rows ? *rows : std::vector<race_table::Row>{};
}

class RaceTable : public testing::TestWithParam<race_table::Row> {};

TEST_P(RaceTable, read)
{
    orv_tests::runLinuxCase(
        [&row = GetParam()](orv_tests::LinuxFace& c) { return readRaceTableRow(c, row); });
}

INSTANTIATE_TEST_SUITE_P(table, RaceTable, testing::ValuesIn(tableRows()),
                         [](const testing::TestParamInfo<race_table::Row>& info) { return info.param.name; });

} // namespace

// A race-read scenario of race_table/scenarios.txt on a real face of
// orvelle: the first run on a disk with room for the row's records, ended as
// the row says; for a retry, a second run on the same clock and folder; the
// race folder and what the clock heard checked once the last run has ended.
#pragma once

#include "face.hpp"
#include "race_table.hpp"

#include <filesystem>

namespace orv_tests {

// An old FEN4X.TXT and FENLOG.TXT in the race folder, as a read finds them.
void freshRaceFolder(const std::filesystem::path& folder);

bool readRaceTableRow(Face& face, const race_table::Row& row);

} // namespace orv_tests

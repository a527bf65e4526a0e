// An earlier read's FEN4X.TXT is never deleted: the clock forgot each of its
// records when it was acknowledged, so the file may be the only copy. A new
// read keeps it beside the new one, named by the time its last record was
// written: FEN4X-YYYYMMDD-HHMMSS.TXT, then _02 to _99 before ".TXT" when that
// name is taken. The names sort by time; none is ever replaced.
#pragma once

#include "files.hpp"

#include <string>

namespace orv {

inline constexpr int keptNamesPerSecond = 99;

// The name for the n-th try (1 to keptNamesPerSecond) of a file last
// written at time.
std::string keptName(const LocalTime& time, int n);

} // namespace orv

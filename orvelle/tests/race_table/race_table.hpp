// The table of race-read scenarios (scenarios.txt): what a clock does and
// what orvelle must make of it. One reader for the three runners: the core
// on virtual time, the Qt program and orvelle.exe under Wine.
#pragma once

#include "fenmar_engine.hpp"

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace race_table {

enum class UserEnds { No, Exit, Close };

struct Row {
    std::string name;
    std::string argument = "P1100RACE1";
    std::string clock; // the clock's scenario as fenmar-sim reads it
    fenmar::Scenario scenario;
    bool folderMissing = false;
    UserEnds userEnds = UserEnds::No;
    int afterAcks = 0; // the user ends the program once the clock has this many ACKs
    // FEN4X.TXT as it must be left; empty when there must be none.
    std::optional<std::string> file;
    int acks = 0;
    int status = 0;
};

// Every scenario of the table; empty, with error naming the line, on a
// table that does not read.
std::optional<std::vector<Row>> read(std::istream& in, std::string& error);
std::optional<std::vector<Row>> readFile(const std::string& path, std::string& error);

} // namespace race_table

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

// The FEN4X.TXT of an earlier read that every scenario starts with, unless
// the race folder is missing; a read keeps it aside.
inline const std::string oldFile = "old\r\n";

// A kill is SIGKILL or TerminateProcess: the run ends with no word and no
// status of its own.
enum class UserEnds { No, Exit, Close, Kill };

// A link at FEN4X.TXT: there when the read starts, leading to a file that
// is not there, or planted in place of the read's file mid-read, leading to
// a file outside the race folder.
enum class Link { None, Dangling, Planted };

// A second run started beside the first on the same race folder, on the
// same port or on another one (port 9, a clock of its own on it).
enum class SecondRead { None, SamePort, OtherPort };

// Where the links lead: a folder beside the race folder on drive C.
inline const std::string linkFolder = "ELSEWHERE";
inline const std::string linkedFile = "FEN4X.TXT";
// What the planted link's file holds, before and after the read.
inline const std::string linkedBytes = "not a race\r\n";

struct Row {
    std::string name;
    std::string argument = "P1100RACE1";
    std::string clock; // the clock's scenario as fenmar-sim reads it
    fenmar::Scenario scenario;
    bool folderMissing = false;
    UserEnds userEnds = UserEnds::No;
    int afterAcks = 0; // the user ends the program once the clock has this many ACKs
    // ... or once a file has been kept aside in the race folder.
    bool afterKept = false;
    Link link = Link::None;
    // Where the system cannot see a link that leads nowhere (Wine follows
    // every link), the read cannot remove it: it stores nothing, the link
    // stays, and it ends with this status after this many ACKs.
    int unseenLinkStatus = 0;
    int unseenLinkAcks = 0;
    int linkAfterAcks = 0; // a planted link comes once the clock has this many ACKs
    SecondRead secondRead = SecondRead::None;
    int secondAfterAcks = 0; // the second run starts once the clock has this many ACKs
    int secondStatus = 0;    // and must end with this
    // The first run can store this many records, the disk then being full;
    // -1 for no end. roomBytes is their size in FEN4X.TXT.
    int room = -1;
    long roomBytes = -1;
    // Once the first run has ended, the program is started again on the same
    // clock and folder and "Ler Prova" pressed, as a user does after a
    // failure; nothing ends that second run early.
    bool retry = false;
    // FEN4X.TXT as the last run must leave it; empty when there must be none.
    std::optional<std::string> file;
    bool fileIsLink = false; // FEN4X.TXT is the planted link, as planted
    // The files kept aside in the race folder (FEN4X-*.TXT), as their
    // contents in any order: the old FEN4X.TXT and what the table adds.
    std::vector<std::string> kept;
    int acks = 0;        // ACKs the clock received over every run
    int commands = 0;    // race-read commands the clock received over every run
    int status = 0;      // the first run's exit status (none after a kill)
    int retryStatus = 0; // the second run's
};

// Records that tell which one went where, "0001" on: the clock's scenario
// lines for count of them, and records first to last as FEN4X.TXT keeps them.
std::string numberedRecords(int count);
std::string numberedLines(int first, int last);

// Every scenario of the table; empty, with error naming the line, on a
// table that does not read.
std::optional<std::vector<Row>> read(std::istream& in, std::string& error);
std::optional<std::vector<Row>> readFile(const std::string& path, std::string& error);

} // namespace race_table

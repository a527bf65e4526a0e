/*
 * Reads the scenario table line by line: each "scenario" line opens a Row, and the statements
 * after it fill that Row or a Pending. Record ranges can only become file bytes once the whole
 * clock text is known. So finish runs when the next scenario starts or the input ends: it parses
 * the clock into a fenmar::Scenario, checks the required lines and turns the ranges into FEN4X.TXT
 * contents. Reading stops at the first bad line, with its line number in error.
 */
#include "race_table.hpp"

#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>

namespace race_table {

namespace {

// Zero-padded to at least four digits: 7 gives "0007", 12345 stays "12345".
std::string fourDigits(int n)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d", n);
    return text;
}

// The record lines from..to (counted from 1) as FEN4X.TXT holds them; empty
// with error when the clock has fewer.
std::optional<std::string> recordLines(const Row& row, int from, int to, std::string& error)
{
    // to may be from - 1, an empty range giving an empty file: "records 0" reads as 1 to 0 and
    // gives "". With three records in the clock, a range of 2-5 fails here.
    if (from < 1 || to < from - 1 || static_cast<std::size_t>(to) > row.scenario.records.size()) {
        error = row.name + ": the clock has no records " + std::to_string(from) + " to " + std::to_string(to);
        return std::nullopt;
    }
    std::string lines;
    for (int i = from; i <= to; ++i) {
        // Records are counted from 1. Each line is the record's bytes and its rest, ended by CR
        // LF.
        const fenmar::Record& r = row.scenario.records[static_cast<std::size_t>(i - 1)];
        lines += r.bytes + r.rest + "\r\n";
    }
    return lines;
}

// "N" (records 1 to N) or "A-B".
bool readRange(std::istringstream& words, std::pair<int, int>& range)
{
    // "5" gives {1, 5}, and "2-4" gives {2, 4}. "3x", "-3", "2-" and numbers too large for int all
    // fail: either used falls short of the text, or stoi throws and the exception is caught. For
    // "A-B", whether B is at least A - 1 is left to recordLines.
    std::string word;
    if (!(words >> word))
        return false;
    const std::size_t dash = word.find('-');
    try {
        std::size_t used = 0;
        if (dash == std::string::npos) {
            range = {1, std::stoi(word, &used)};
            return used == word.size() && range.second >= 0;
        }
        range.first = std::stoi(word.substr(0, dash), &used);
        if (used != dash)
            return false;
        range.second = std::stoi(word.substr(dash + 1), &used);
        return used == word.size() - dash - 1;
    } catch (const std::exception&) {
        return false;
    }
}

// What a scenario says that can only be checked once its clock is known. fileGiven without file
// stands for "file none" or "file link".
struct Pending {
    bool fileGiven = false;
    std::optional<std::pair<int, int>> file;
    std::vector<std::pair<int, int>> kept;
    bool statusGiven = false;
    bool commandsGiven = false;
};

// The clock is parsed first, because recordLines indexes its records. A scenario may leave out
// "status" only when the user kills the run, which leaves no status of its own.
bool finish(Row& row, const Pending& p, std::string& error)
{
    std::istringstream clock(row.clock);
    std::string why;
    const std::optional<fenmar::Scenario> scenario = fenmar::parseScenario(clock, why);
    if (!scenario) {
        error = row.name + ": the clock does not read: " + why;
        return false;
    }
    row.scenario = *scenario;
    if (!p.fileGiven) {
        error = row.name + ": no \"file\" line";
        return false;
    }
    if (!p.commandsGiven) {
        error = row.name + ": no \"commands\" line";
        return false;
    }
    if (!p.statusGiven && row.userEnds != UserEnds::Kill) {
        error = row.name + ": no \"status\" line";
        return false;
    }
    // row.file stays empty for "file none" and "file link". A failed range leaves error set by
    // recordLines.
    if (p.file && !(row.file = recordLines(row, p.file->first, p.file->second, error)))
        return false;
    // The old FEN4X.TXT is the first file kept aside, except when there is no race folder or
    // FEN4X.TXT is a dangling link.
    if (!row.folderMissing && row.link != Link::Dangling)
        row.kept.push_back(oldFile);
    for (const auto& [from, to] : p.kept) {
        const std::optional<std::string> lines = recordLines(row, from, to, error);
        if (!lines)
            return false;
        row.kept.push_back(*lines);
    }
    if (row.room >= 0) {
        const std::optional<std::string> lines = recordLines(row, 1, row.room, error);
        if (!lines)
            return false;
        // The room in bytes is the size of records 1 to room as FEN4X.TXT lines; room 0 gives 0.
        row.roomBytes = static_cast<long>(lines->size());
    }
    return true;
}

} // namespace

// 2 gives two scenario lines, record "0001" and record "0002".
std::string numberedRecords(int count)
{
    std::string lines;
    for (int i = 1; i <= count; ++i)
        lines += "record \"" + fourDigits(i) + "\"\n";
    return lines;
}

// numberedLines(2, 3) gives "0002\r\n0003\r\n", and first past last gives "".
std::string numberedLines(int first, int last)
{
    std::string bytes;
    for (int i = first; i <= last; ++i)
        bytes += fourDigits(i) + "\r\n";
    return bytes;
}

std::optional<std::vector<Row>> read(std::istream& in, std::string& error)
{
    std::vector<Row> rows;
    Pending pending;
    std::string line;
    int number = 0;
    // Finishes the scenario being read. Before the first one there is none, so this holds.
    const auto close = [&] { return rows.empty() || finish(rows.back(), pending, error); };
    while (std::getline(in, line)) {
        ++number;
        std::istringstream words(line);
        std::string keyword;
        // Blank lines and lines whose first word starts with '#' are skipped. Words after the ones
        // a statement reads are never checked.
        if (!(words >> keyword) || keyword[0] == '#')
            continue;
        // Lines are counted from 1, blank and comment lines included.
        const std::string where = "line " + std::to_string(number) + ": ";
        if (keyword == "scenario") {
            if (!close())
                return std::nullopt;
            rows.emplace_back();
            pending = Pending{};
            if (!(words >> rows.back().name)) {
                error = where + "a scenario needs a name";
                return std::nullopt;
            }
            continue;
        }
        if (rows.empty()) {
            error = where + "\"" + keyword + "\" before the first scenario";
            return std::nullopt;
        }
        Row& row = rows.back();
        std::string word;
        bool ok = true;
        if (keyword == "argument") {
            ok = static_cast<bool>(words >> row.argument);
        } else if (keyword == "clock") {
            std::string rest;
            // The text after "clock", leading blank included, becomes one line of the clock's
            // scenario, in the order the lines come.
            std::getline(words, rest);
            row.clock += rest + "\n";
        } else if (keyword == "clock-records") {
            int n = 0;
            ok = static_cast<bool>(words >> n) && n > 0;
            if (ok)
                row.clock += numberedRecords(n);
        } else if (keyword == "folder") {
            // Only "folder missing" is accepted.
            ok = (words >> word) && word == "missing";
            row.folderMissing = true;
        } else if (keyword == "after-ack") {
            // "after-ack N exit|close|kill".
            ok = (words >> row.afterAcks >> word) && (word == "exit" || word == "close" || word == "kill");
            row.userEnds = word == "exit"    ? UserEnds::Exit
                           : word == "close" ? UserEnds::Close
                                             : UserEnds::Kill;
        } else if (keyword == "after-kept") {
            ok = (words >> word) && (word == "exit" || word == "close" || word == "kill");
            row.afterKept = true;
            row.userEnds = word == "exit"    ? UserEnds::Exit
                           : word == "close" ? UserEnds::Close
                                             : UserEnds::Kill;
        } else if (keyword == "link") {
            ok = static_cast<bool>(words >> word);
            if (ok && word == "dangling")
                row.link = Link::Dangling;
            else if (ok && word == "after-ack") {
                row.link = Link::Planted;
                // "link dangling", or "link after-ack N" with N above 0.
                ok = (words >> row.linkAfterAcks) && row.linkAfterAcks > 0;
            } else {
                ok = false;
            }
        } else if (keyword == "unseen-link") {
            // "unseen-link status S acks N".
            ok = (words >> word >> row.unseenLinkStatus) && word == "status" && (words >> word) &&
                 word == "acks" && (words >> row.unseenLinkAcks);
        } else if (keyword == "second-read") {
            // "second-read after-ack N same-port|other-port".
            ok = (words >> word >> row.secondAfterAcks) && word == "after-ack" && (words >> word) &&
                 (word == "same-port" || word == "other-port");
            row.secondRead = word == "same-port" ? SecondRead::SamePort : SecondRead::OtherPort;
        } else if (keyword == "second-status") {
            ok = static_cast<bool>(words >> row.secondStatus);
        } else if (keyword == "room") {
            ok = (words >> row.room) && row.room >= 0;
        } else if (keyword == "retry") {
            // Takes no words.
            row.retry = true;
        } else if (keyword == "file") {
            // "file records RANGE", "file link" or "file none". The line counts as given even when
            // it is bad, but a bad line stops the reading anyway.
            pending.fileGiven = true;
            ok = static_cast<bool>(words >> word);
            std::pair<int, int> range;
            if (ok && word == "records") {
                ok = readRange(words, range);
                pending.file = range;
            } else if (ok && word == "link") {
                row.fileIsLink = true;
            } else
                ok = ok && word == "none";
        } else if (keyword == "kept") {
            std::pair<int, int> range;
            // "kept records RANGE" may come more than once. Each adds one kept file, after the old
            // FEN4X.TXT.
            ok = (words >> word) && word == "records" && readRange(words, range);
            pending.kept.push_back(range);
        } else if (keyword == "acks") {
            ok = static_cast<bool>(words >> row.acks);
        } else if (keyword == "commands") {
            ok = (words >> row.commands) && row.commands >= 0;
            pending.commandsGiven = true;
        } else if (keyword == "status") {
            ok = static_cast<bool>(words >> row.status);
            pending.statusGiven = true;
        } else if (keyword == "retry-status") {
            ok = static_cast<bool>(words >> row.retryStatus);
        } else {
            error = where + "unknown statement: " + keyword;
            return std::nullopt;
        }
        if (!ok) {
            error = where + "bad \"" + keyword + "\" line";
            return std::nullopt;
        }
    }
    // A table with no scenario at all reads as an empty list, not as an error.
    if (!close())
        return std::nullopt;
    return rows;
}

std::optional<std::vector<Row>> readFile(const std::string& path, std::string& error)
{
    // Binary, so the lines reach the parser byte for byte on every system.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    return read(in, error);
}

} // namespace race_table

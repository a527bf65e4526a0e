#include "race_table.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace race_table {

namespace {

// "0001", "0002" ...: records that tell which one went where.
std::string numberedRecord(int n)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d", n);
    return std::string("record \"") + text + "\"\n";
}

bool finish(Row& row, bool fileGiven, int fileRecords, std::string& error)
{
    std::istringstream clock(row.clock);
    std::string why;
    const std::optional<fenmar::Scenario> scenario = fenmar::parseScenario(clock, why);
    if (!scenario) {
        error = row.name + ": the clock does not read: " + why;
        return false;
    }
    row.scenario = *scenario;
    if (!fileGiven) {
        error = row.name + ": no \"file\" line";
        return false;
    }
    if (fileRecords >= 0) {
        if (static_cast<std::size_t>(fileRecords) > scenario->records.size()) {
            error = row.name + ": the clock has fewer records than the file";
            return false;
        }
        std::string file;
        for (int i = 0; i < fileRecords; ++i) {
            const fenmar::Record& r = scenario->records[static_cast<std::size_t>(i)];
            file += r.bytes + r.rest + "\r\n";
        }
        row.file = file;
    }
    return true;
}

} // namespace

std::optional<std::vector<Row>> read(std::istream& in, std::string& error)
{
    std::vector<Row> rows;
    bool fileGiven = false;
    int fileRecords = -1;
    std::string line;
    int number = 0;
    const auto close = [&] { return rows.empty() || finish(rows.back(), fileGiven, fileRecords, error); };
    while (std::getline(in, line)) {
        ++number;
        std::istringstream words(line);
        std::string keyword;
        if (!(words >> keyword) || keyword[0] == '#')
            continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (keyword == "scenario") {
            if (!close())
                return std::nullopt;
            rows.emplace_back();
            fileGiven = false;
            fileRecords = -1;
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
            std::getline(words, rest);
            row.clock += rest + "\n";
        } else if (keyword == "clock-records") {
            int n = 0;
            ok = static_cast<bool>(words >> n) && n > 0;
            for (int i = 1; ok && i <= n; ++i)
                row.clock += numberedRecord(i);
        } else if (keyword == "folder") {
            ok = (words >> word) && word == "missing";
            row.folderMissing = true;
        } else if (keyword == "after-ack") {
            ok = (words >> row.afterAcks >> word) && (word == "exit" || word == "close");
            row.userEnds = word == "exit" ? UserEnds::Exit : UserEnds::Close;
        } else if (keyword == "file") {
            fileGiven = true;
            ok = static_cast<bool>(words >> word);
            if (ok && word == "records")
                ok = (words >> fileRecords) && fileRecords >= 0;
            else
                ok = ok && word == "none";
        } else if (keyword == "acks") {
            ok = static_cast<bool>(words >> row.acks);
        } else if (keyword == "status") {
            ok = static_cast<bool>(words >> row.status);
        } else {
            error = where + "unknown statement: " + keyword;
            return std::nullopt;
        }
        if (!ok) {
            error = where + "bad \"" + keyword + "\" line";
            return std::nullopt;
        }
    }
    if (!close())
        return std::nullopt;
    return rows;
}

std::optional<std::vector<Row>> readFile(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    return read(in, error);
}

} // namespace race_table

// The table of race-read scenarios for a shell runner (the Qt program's):
//   race-table TABLE             the scenarios' names, one a line
//   race-table TABLE NAME DIR    DIR/scenario (fenmar-sim's), DIR/FEN4X.TXT
//                                (when one must be left), DIR/kept-1,
//                                kept-2 ... (the files kept aside), and on
//                                standard output: ARGUMENT FOLDER ENDS AFTER
//                                ACKS STATUS ROOM-BYTES RETRY RETRY-STATUS
//                                COMMANDS
//                                FOLDER is "present" or "missing", ENDS
//                                "none", "exit", "close" or "kill",
//                                ROOM-BYTES -1 for no end, RETRY "yes" or "no".
#include "race_table.hpp"

#include <fstream>
#include <iostream>

namespace {

bool write(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out.flush());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 4) {
        std::cerr << "usage: race-table TABLE [NAME DIR]\n";
        return 2;
    }
    std::string error;
    const auto rows = race_table::readFile(argv[1], error);
    if (!rows) {
        std::cerr << "race-table: " << argv[1] << ": " << error << "\n";
        return 1;
    }
    if (argc == 2) {
        for (const race_table::Row& row : *rows)
            std::cout << row.name << "\n";
        return 0;
    }
    const std::string name = argv[2], dir = argv[3];
    for (const race_table::Row& row : *rows) {
        if (row.name != name)
            continue;
        bool written =
            write(dir + "/scenario", row.clock) && (!row.file || write(dir + "/FEN4X.TXT", *row.file));
        for (std::size_t i = 0; written && i < row.kept.size(); ++i)
            written = write(dir + "/kept-" + std::to_string(i + 1), row.kept[i]);
        if (!written) {
            std::cerr << "race-table: cannot write into " << dir << "\n";
            return 1;
        }
        static const char* const ends[] = {"none", "exit", "close", "kill"};
        std::cout << row.argument << " " << (row.folderMissing ? "missing" : "present") << " "
                  << ends[static_cast<int>(row.userEnds)] << " " << row.afterAcks << " " << row.acks << " "
                  << row.status << " " << row.roomBytes << " " << (row.retry ? "yes" : "no") << " "
                  << row.retryStatus << " " << row.commands << "\n";
        return 0;
    }
    std::cerr << "race-table: no scenario " << name << "\n";
    return 1;
}

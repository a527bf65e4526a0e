// The wire log's part that differs by system, each system in a file of its
// own (wire_log_posix.cpp, wire_log_win.cpp): the file a log is written to,
// and what a run's header says of the system and its clock.
#pragma once

#include <ctime>
#include <fstream>
#include <string>

namespace wire {

// The sink a Writer writes a log's lines to: a file opened the system's way.
class LogFile {
public:
    // Truncates path, or appends to it; false (errno set) when it cannot be
    // written.
    bool open(const std::string& path, bool append);
    std::ostream& stream() { return file_; }

private:
    std::ofstream file_;
};

// "Linux 6.1.0-18-amd64", "Windows 10.0.19045"
std::string systemName();

// The time t as the local and the universal clock break it down.
void brokenDown(std::time_t t, std::tm& local, std::tm& utc);

} // namespace wire

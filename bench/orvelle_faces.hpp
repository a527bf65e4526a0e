// The faces of orvelle the bench measures: the Linux program on an X display
// of the bench's own, and orvelle.exe under Wine in a prefix a script has set
// up. Each says how its program is started for a start argument and which of
// its processes the figures are taken from.
#pragma once

#include "process.hpp"
#include "temp_files.hpp"
#include "wine.hpp"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

namespace orv_bench {

// Processes working for the program whose CPU is reported apart from its
// own (Wine's server), under one name.
struct Helper {
    std::string name;
    std::vector<pid_t> pids;
};

class Face {
public:
    virtual ~Face() = default;
    // The program's process as /proc names it: "orvelle", "orvelle.exe".
    virtual std::string program() const = 0;
    // How a figure's command names the start, e.g. "wine64 orvelle.exe".
    virtual std::string started() const = 0;
    // The folder of the clock's link (com1), its scenario and log, and the
    // program's output.
    virtual std::filesystem::path work() const = 0;
    // Where the program finds drive C.
    virtual std::filesystem::path driveC() const = 0;
    // The program started with a start argument, COM1 at work()/com1.
    virtual testkit::Launch launch(const std::string& argument) const = 0;
    // Looked up at the moment asked, as they come and go.
    virtual std::vector<Helper> helpers() const { return {}; }
};

// orvelle of a build's bin folder (with fenmar-sim), started by itself.
class LinuxFace : public Face {
public:
    explicit LinuxFace(std::string bin) : bin_(std::move(bin)) {}
    std::string program() const override { return "orvelle"; }
    std::string started() const override { return "orvelle"; }
    std::filesystem::path work() const override { return work_.path(); }
    std::filesystem::path driveC() const override { return work_.path() / "drive_c"; }
    testkit::Launch launch(const std::string& argument) const override;

private:
    std::string bin_;
    testkit::TempDir work_{"orvelle-bench"};
};

// orvelle.exe under the Wine the environment names (WINE64, WINESERVER,
// WINEPREFIX), the prefix mapping COM1 to work/com1. Wine's server is kept
// up from construction to destruction, so that every run after the first
// finds it as a management program running under Wine does.
class WineFace : public Face {
public:
    WineFace(testkit::Wine wine, std::string exe, std::filesystem::path work);
    ~WineFace() override;
    WineFace(const WineFace&) = delete;
    WineFace& operator=(const WineFace&) = delete;

    std::string program() const override { return "orvelle.exe"; }
    std::string started() const override { return "wine64 orvelle.exe"; }
    std::filesystem::path work() const override { return work_; }
    std::filesystem::path driveC() const override { return wine_.driveC(); }
    testkit::Launch launch(const std::string& argument) const override;
    // Wine's server, and the prefix's other Windows processes (the desktop,
    // the services) together.
    std::vector<Helper> helpers() const override;

private:
    testkit::Wine wine_;
    std::string exe_;
    std::filesystem::path work_;
};

// --- processes, from /proc

// The first process under root (root included) whose name is name; -1 when
// there is none.
pid_t descendantNamed(pid_t root, const std::string& name);
// What a thread has had of the processors so far (/proc/.../schedstat):
// its CPU time in nanoseconds, and how many times it was put on one, each
// wake-up one of them.
struct ThreadUse {
    long long cpuNs = 0;
    long long runs = 0;
};
// Each thread of a process by its id; empty once the process is gone. A
// thread that ended is no longer there, so use is counted between two looks
// thread by thread.
std::map<pid_t, ThreadUse> threadUse(pid_t pid);
// The use of the threads of now since before: a thread new since then
// counts whole, one that ended in between is not counted.
ThreadUse useBetween(const std::map<pid_t, ThreadUse>& before, const std::map<pid_t, ThreadUse>& now);

// User and system time of a whole process so far, ended threads included,
// in nanoseconds (clock ticks: 10 ms steps); 0 once it is gone.
long long processCpuNs(pid_t pid);
// The peak resident memory of a process so far (VmHWM), in KiB; 0 once it
// is gone.
long peakKiB(pid_t pid);

} // namespace orv_bench

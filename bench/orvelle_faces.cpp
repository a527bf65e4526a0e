/*
 * Builds the launches and takes the /proc readings the bench relies on. LinuxFace and WineFace
 * each turn an argument into a testkit::Launch; WineFace keeps the prefix's Wine server up from
 * its construction to its destruction and finds that prefix's Wine helpers by their environment.
 * The other functions read /proc snapshots of CPU, scheduler runs and peak memory. Two snapshots
 * taken at different moments are subtracted by useBetween to give the use between them.
 */
#include "orvelle_faces.hpp"

#include "wine_launch.hpp"

#include <map>
#include <sstream>

#include <unistd.h>

namespace orv_bench {

namespace fs = std::filesystem;

namespace {

// The program in a launch stops by itself should the bench be killed.
constexpr int runLimitSeconds = 300;

// A variable of a process's environment as it started; empty when unset or
// unreadable.
std::string environmentOf(pid_t pid, const std::string& name)
{
    const std::string all = testkit::readFile("/proc/" + std::to_string(pid) + "/environ");
    const std::string wanted = name + "=";
    for (std::size_t at = 0; at < all.size();) {
        const std::size_t end = all.find('\0', at);
        const std::string entry = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // The '=' in wanted keeps a longer name that shares this prefix from matching.
        if (entry.rfind(wanted, 0) == 0)
            return entry.substr(wanted.size());
        // The last entry may lack a closing NUL, so the scan ends after checking it.
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return {};
}

bool endsWith(const std::string& text, const std::string& tail)
{
    // The size test comes first, so the offset passed to compare cannot wrap below zero.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

testkit::Launch LinuxFace::launch(const std::string& argument) const
{
    testkit::Launch launch;
    launch.argv = {bin_ + "/orvelle", argument};
    launch.environment = {"ORVELLE_COM1=" + (work() / "com1").string(),
                          "ORVELLE_DRIVE_C=" + driveC().string(), "QT_QPA_PLATFORM=xcb"};
    launch.outputFile = (work() / "orvelle.out").string();
    launch.errorFile = (work() / "orvelle.err").string();
    return launch;
}

WineFace::WineFace(testkit::Wine wine, std::string exe, fs::path work)
    : wine_(std::move(wine)), exe_(std::move(exe)), work_(std::move(work))
{
    // Started once here so every launch shares one server, which the destructor stops.
    wine_.startServer();
}

WineFace::~WineFace() { wine_.stopServer(); }

testkit::Launch WineFace::launch(const std::string& argument) const
{
    return orv_tests::wineLaunch(wine_, exe_, {argument}, runLimitSeconds, {},
                                 (work_ / "orvelle.out").string(), (work_ / "orvelle.err").string(),
                                 work_.string());
}

std::vector<Helper> WineFace::helpers() const
{
    // Ours among those of other prefixes: by the prefix they were started in.
    const std::string prefix = wine_.driveC().parent_path().string();
    // Server processes match by name prefix; the others must end in .exe. The program itself is
    // left out so its CPU is not counted twice, and WINEPREFIX must equal the parent of drive C.
    Helper server{"wineserver", {}}, others{"the prefix's other Wine processes", {}};
    for (const testkit::ListedProcess& p : testkit::processes()) {
        const bool isServer = p.name.rfind("wineserver", 0) == 0;
        if ((!isServer && !endsWith(p.name, ".exe")) || p.name == program() ||
            environmentOf(p.pid, "WINEPREFIX") != prefix)
            continue;
        (isServer ? server : others).pids.push_back(p.pid);
    }
    return {server, others};
}

pid_t descendantNamed(pid_t root, const std::string& name)
{
    const std::vector<testkit::ListedProcess> listed = testkit::processes();
    std::map<pid_t, pid_t> parentOf;
    for (const testkit::ListedProcess& p : listed)
        parentOf[p.pid] = p.parent;
    for (const testkit::ListedProcess& p : listed) {
        if (p.name != name)
            continue;
        // A parent missing from the map gives 0, which ends the walk, as does reaching pid 1. With
        // root 100, parent of 300 being 200 and parent of 200 being 100, this returns 300.
        for (pid_t up = p.pid; up > 1; up = parentOf.count(up) != 0 ? parentOf[up] : 0)
            if (up == root)
                return p.pid;
    }
    return -1;
}

std::map<pid_t, ThreadUse> threadUse(pid_t pid)
{
    std::map<pid_t, ThreadUse> threads;
    std::error_code error;
    // The error_code form turns a process that has already ended into an empty map instead of an
    // exception.
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        // "RUN-NS WAIT-NS RUNS"
        std::istringstream stat(testkit::readFile(task.path() / "schedstat"));
        ThreadUse use;
        long long waited = 0;
        // A thread whose schedstat does not parse is left out; the wait time is read only to reach
        // the run count.
        if (stat >> use.cpuNs >> waited >> use.runs)
            threads[static_cast<pid_t>(std::stol(task.path().filename().string()))] = use;
    }
    return threads;
}

ThreadUse useBetween(const std::map<pid_t, ThreadUse>& before, const std::map<pid_t, ThreadUse>& now)
{
    ThreadUse sum;
    for (const auto& [thread, use] : now) {
        const auto then = before.find(thread);
        // A thread born after the first snapshot counts from zero, and one that ended before the
        // second adds nothing.
        sum.cpuNs += use.cpuNs - (then == before.end() ? 0 : then->second.cpuNs);
        sum.runs += use.runs - (then == before.end() ? 0 : then->second.runs);
    }
    return sum;
}

long long processCpuNs(pid_t pid)
{
    // "PID (NAME) STATE" and ten more fields before utime and stime.
    const std::string stat = testkit::readFile("/proc/" + std::to_string(pid) + "/stat");
    // The last ')' is used because the name itself may hold spaces or parentheses.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream rest(stat.substr(close + 1));
    std::string skipped;
    // Skipping fields 3 to 13 leaves utime (14) and stime (15) next.
    for (int field = 3; field <= 13; ++field)
        rest >> skipped;
    long long user = 0, system = 0;
    if (!(rest >> user >> system))
        return 0;
    // Clock ticks to nanoseconds: 250 ticks at 100 per second give 2.5e9 ns.
    return (user + system) * 1000000000LL / ::sysconf(_SC_CLK_TCK);
}

long peakKiB(pid_t pid)
{
    std::istringstream status(testkit::readFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

} // namespace orv_bench

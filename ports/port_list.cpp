/*
 * Lists the serial ports under /sys/class/tty, keeping only entries backed by a device and, for
 * ttyS names, a UART type other than "0". It then appends one entry for each of KORDLINK_COM1,
 * KORDLINK_COM2 and ORVELLE_COM1 to ORVELLE_COM9 that is set and non-empty. Each entry carries the
 * stable name that stableNameOf finds by resolving the device and the links under
 * /dev/serial/by-id, then by-path, to canonical paths.
 */
#include "port_list.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace ports {

namespace {

// Only the first line is read. A file that cannot be opened gives an empty string, which
// isRealPort takes as not "0", so the port counts as real.
std::string readLine(const fs::path& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// A built-in port the system lists whether or not a chip answers at its
// address: only a known UART type makes it real.
bool isRealPort(const fs::path& sysEntry)
{
    std::error_code ec;
    if (!fs::exists(sysEntry / "device", ec))
        return false; // virtual consoles, pseudo-terminals
    const std::string name = sysEntry.filename().string();
    // rfind at position 0 is a prefix test: ttyS0 and ttyS12 match, ttyUSB0 does not.
    if (name.rfind("ttyS", 0) == 0)
        return readLine(sysEntry / "type") != "0";
    return true;
}

} // namespace

std::string stableNameOf(const std::string& device)
{
    std::error_code ec;
    const fs::path target = fs::canonical(device, ec);
    if (ec)
        return {};
    for (const char* folder : {"/dev/serial/by-id", "/dev/serial/by-path"}) {
        std::vector<fs::path> names;
        for (const auto& entry : fs::directory_iterator(folder, ec))
            names.push_back(entry.path());
        // Sorting makes the alphabetically first link win when several lead to one device, and
        // by-id is searched before by-path.
        std::sort(names.begin(), names.end());
        for (const fs::path& name : names) {
            std::error_code ignored;
            // A link that cannot be resolved gives an empty path, and !ignored rejects it as well.
            if (fs::canonical(name, ignored) == target && !ignored)
                return name.string();
        }
    }
    return {};
}

std::vector<Port> machinePorts()
{
    std::vector<Port> found;
    std::error_code ec;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("/sys/class/tty", ec))
        if (isRealPort(entry.path()))
            names.push_back(entry.path().filename().string());
    // Plain string order: ttyS10 sorts before ttyS2.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string device = "/dev/" + name;
        found.push_back({device, {}, stableNameOf(device)});
    }
    // What the drivers would open, as the technician set it.
    std::vector<std::string> variables = {"KORDLINK_COM1", "KORDLINK_COM2"};
    for (int n = 1; n <= 9; ++n)
        variables.push_back("ORVELLE_COM" + std::to_string(n));
    for (const std::string& variable : variables) {
        const char* value = std::getenv(variable.c_str());
        // Unset and empty variables are both skipped.
        if (value == nullptr || *value == '\0')
            continue;
        found.push_back({value, variable, stableNameOf(value)});
    }
    return found;
}

} // namespace ports

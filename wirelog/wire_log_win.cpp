// The wire log on Windows: files by their wide names, and the system named
// by the version it reports.
#include "wire_log_system.hpp"

#include <filesystem>

#include <windows.h>

namespace wire {

bool LogFile::open(const std::string& path, bool append)
{
    // By its wide name: a path in any script, whatever the ANSI code page.
    const std::filesystem::path name(
        std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
    file_.open(name, std::ios::out | (append ? std::ios::app : std::ios::trunc) | std::ios::binary);
    return static_cast<bool>(file_);
}

std::string systemName()
{
    // RtlGetVersion tells the true version, whatever the program's manifest.
    struct Version {
        ULONG size, major, minor, build, platform;
        WCHAR servicePack[128];
    } v{};
    v.size = sizeof v;
    using Get = LONG(WINAPI*)(Version*);
    if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
        if (auto get = reinterpret_cast<Get>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
            get != nullptr && get(&v) == 0)
            return "Windows " + std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
                   std::to_string(v.build);
    }
    return "Windows";
}

void brokenDown(std::time_t t, std::tm& local, std::tm& utc)
{
    localtime_s(&local, &t);
    gmtime_s(&utc, &t);
}

} // namespace wire

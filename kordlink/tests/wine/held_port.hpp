// Two runs of ours on one COM port under Wine: the port's lock refuses the
// second. What both Wine runners share: kordlink.exe as a slow holder, and
// what kordlink.exe does when it is the one refused.
#pragma once

#include "process.hpp"

#include <optional>
#include <string>

namespace held_port {

// GV against a clock that sends a byte every 50 ms: kordlink.exe holds the
// port some 15 s, and its file and the wire come out as golden/gv's.
inline constexpr const char* slowGvClock = "frame\nstatus O\nanswer O\ndefault\nbyte-delay-ms 50\n";

// A refused kordlink.exe is given a time limit, which ends a wait for the
// clock that may follow the refusal.
inline constexpr const char* refusedTimeLimit = "KORDLINK_TIMEOUT=3";

// Why a kordlink.exe run on a port another run of ours holds did not end as
// it must: with 6, "Error" alone in its output file and the holder named on
// standard error. Empty when it did; its bytes on the wire are for the
// caller to rule out.
inline std::string refusalWrong(const testkit::Exit& exit, const std::optional<std::string>& output,
                                const std::string& error)
{
    if (exit.timedOut)
        return "the refused kordlink.exe did not end";
    if (exit.signal != 0 || exit.code != 6)
        return "the refused kordlink.exe ended with " +
               (exit.signal != 0 ? "signal " + std::to_string(exit.signal) : std::to_string(exit.code)) +
               ", not 6; it said:\n" + error;
    if (output != "Error")
        return "the refused kordlink.exe's output file holds \"" + output.value_or("(no file)") +
               "\", not \"Error\"";
    if (error.find("kordlink: cannot open COM1") == std::string::npos ||
        error.find("held by another run") == std::string::npos)
        return "the refused kordlink.exe does not name the holder:\n" + error;
    return {};
}

} // namespace held_port

/*
 * Runs one kordlink command on the system platform, or on a wire trace around it when
 * KORDLINK_TRACE names a file, and returns the command's exit code.
 */
#include "command_line.hpp"
#include "platform_system.hpp"
#include "wire_trace.hpp"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Done before the platform is made, so nothing it opens can take a closed stream's place.
    kord::OpenClosedStandardStreams();
    int code;
    {
        // The platform's end closes the line and gives the console back.
        const auto platform = kord::makeSystemPlatform();
        const char* tracePath = std::getenv("KORDLINK_TRACE");
        std::optional<kord::WireTrace> trace;
        // An unset or empty KORDLINK_TRACE means no trace.
        if (tracePath != nullptr && *tracePath != '\0')
            trace.emplace(*platform, tracePath,
                          wire::RunHeader::ofThisRun("kordlink " CLOCKS_VERSION,
                                                     std::vector<std::string>(argv, argv + argc)));
        // With a trace, the run's calls on the platform go through it.
        kord::Platform& machine = trace ? static_cast<kord::Platform&>(*trace) : *platform;
        code = kord::RunKordlink(machine, argc, argv, std::getenv("KORDLINK_TIMEOUT"));
        if (trace)
            trace->finish(code);
    }
    // Returned after the block, so the platform has already closed the line.
    return code;
}

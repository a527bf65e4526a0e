/*
 * Prepares the standard streams and language, turns argv into owned strings with a null-ended
 * pointer array, and runs the driver on the system platform, through a WireTrace when
 * KORDLINK_TRACE names a non-empty path.
 */
#include "command_line.hpp"
#include "platform_system.hpp"
#include "tr.hpp"
#include "wire_trace.hpp"

#include <optional>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    kord::OpenClosedStandardStreams();
    i18n::followUserLanguage();
    const std::vector<std::string> words = kord::CommandLineWords(argc, argv);
    std::vector<const char*> wordPointers;
    for (const std::string& word : words)
        wordPointers.push_back(word.c_str());
    wordPointers.push_back(nullptr);
    const std::optional<std::string> waitLimit = kord::EnvironmentText("KORDLINK_TIMEOUT");
    int code;
    {
        // The platform's end closes the line and gives the console back.
        const auto platform = kord::makeSystemPlatform();
        const std::optional<std::string> tracePath = kord::EnvironmentText("KORDLINK_TRACE");
        // Declared after the platform it refers to, so it is destroyed first, while that platform
        // still exists.
        std::optional<kord::WireTrace> trace;
        if (tracePath && !tracePath->empty())
            trace.emplace(*platform, *tracePath,
                          wire::RunHeader::ofThisRun("kordlink " CLOCKS_VERSION, words));
        kord::Platform& machine = trace ? static_cast<kord::Platform&>(*trace) : *platform;
        code = kord::RunKordlink(machine, static_cast<int>(words.size()), wordPointers.data(),
                                 waitLimit ? waitLimit->c_str() : nullptr);
        // Inside the block, so the close and exit notes are written before the platform's end
        // closes the line.
        if (trace)
            trace->finish(code);
    }
    return code;
}

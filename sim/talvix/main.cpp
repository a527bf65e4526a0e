// talvix-sim: a Talvix clock on a pseudo-terminal.
#include "engine.hpp"
#include "replay.hpp"
#include "runner.hpp"
#include "scenario.hpp"
#include "tr.hpp"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace {

using sim::kExitUsage;

// This text goes to sim::usageFor when an argument is not recognised.
const char* const kUsage =
    i18n::marked("usage: talvix-sim [--scenario FILE] [options]\n"
                 "Plays a Talvix clock on a new pseudo-terminal and prints its device path.\n"
                 "Without a scenario, or once its frames are used up, the built-in clock\n"
                 "answers every command.\n"
                 "  --scenario FILE   what the clock answers, frame by frame (man talvix-sim)\n"
                 "  --frame-timeout MS\n"
                 "                    give up a frame the host leaves unfinished this long\n"
                 "                    (default 5000; 0: never)\n");

} // namespace

int main(int argc, char** argv)
{
    i18n::followUserLanguage();
    sim::Options options;
    std::string scenarioPath;
    std::optional<std::string> frameTimeout;
    // Each argument is offered first to the shared options, then to --scenario, then to
    // --frame-timeout, and anything else ends the program with the usage text.
    for (int i = 1; i < argc; ++i) {
        const auto taken = sim::takeOption(argc, argv, i, options);
        if (taken == sim::OptionResult::Taken || sim::takeValue(argc, argv, i, "--scenario", scenarioPath))
            continue;
        // The value is kept as text and parsed after the loop, so the shared-option checks below
        // run before a bad number is reported.
        if (std::string value; sim::takeValue(argc, argv, i, "--frame-timeout", value)) {
            frameTimeout = value;
            continue;
        }
        return sim::usageFor(argv[i], "talvix-sim", kUsage);
    }
    if (!options.run.empty() && options.replay.empty()) {
        sim::say("talvix-sim", i18n::tr("--run goes with --replay"));
        return kExitUsage;
    }
    unsigned frameTimeoutMs = talvix::Engine::kFrameTimeoutMs;
    if (frameTimeout) {
        // from_chars must take the whole string: "", "5s" and "-1" are all refused, and so is a
        // value too large for unsigned.
        const auto [end, error] = std::from_chars(
            frameTimeout->data(), frameTimeout->data() + frameTimeout->size(), frameTimeoutMs);
        if (error != std::errc() || end != frameTimeout->data() + frameTimeout->size()) {
            sim::say("talvix-sim", i18n::tr("--frame-timeout takes milliseconds, not \"%s\"", *frameTimeout));
            return kExitUsage;
        }
    }
    if (!options.replay.empty() && !scenarioPath.empty()) {
        sim::say("talvix-sim", i18n::tr("--replay and --scenario do not go together"));
        return kExitUsage;
    }

    // Replay runs without an Engine, so the scenario and the frame time-out are not used on this
    // path.
    if (!options.replay.empty())
        return sim::runReplayOnPty("talvix-sim", options, kExitUsage);

    talvix::Scenario scenario;
    if (!scenarioPath.empty()) {
        // The file is read in binary, so CR bytes reach the parser, whose tokenizer treats '\r' as
        // blank.
        std::ifstream in(scenarioPath, std::ios::binary);
        if (!in) {
            sim::say("talvix-sim",
                     i18n::tr("cannot read scenario %s: %s", scenarioPath, std::strerror(errno)));
            return kExitUsage;
        }
        std::stringstream text;
        text << in.rdbuf();
        auto parsed = talvix::parseScenario(text.str());
        if (!parsed.ok) {
            // The message has the form "talvix-sim: PATH:LINE: MESSAGE", with the line of the
            // first error.
            std::fprintf(stderr, "talvix-sim: %s:%d: %s\n", scenarioPath.c_str(), parsed.line,
                         parsed.message.c_str());
            return kExitUsage;
        }
        scenario = std::move(parsed.scenario);
    }
    // A scenario file with no frames gets the same note as no file, since the engine then answers
    // only with built-in frames.
    const std::string lineNote =
        scenario.frames.empty()
            ? "built-in clock"
            : "scenario " + scenarioPath + ", " + std::to_string(scenario.frames.size()) + " frames";
    talvix::Engine clock(std::move(scenario), frameTimeoutMs);
    return sim::runOnPty("talvix-sim", options, clock, lineNote);
}

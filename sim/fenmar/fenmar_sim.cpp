// fenmar-sim: a Fenmar clock on a pseudo-terminal, for the race read of orvelle.
#include "fenmar_engine.hpp"
#include "replay.hpp"
#include "runner.hpp"
#include "tr.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using sim::kExitUsage;

const char* const kUsage =
    i18n::marked("usage: fenmar-sim [--scenario FILE] [--exit-after-end] [options]\n"
                 "Plays a Fenmar clock on a new pseudo-terminal and prints its device path.\n"
                 "Without a scenario the clock accepts the race-read command with ACK,\n"
                 "sends three records and then the end mark. A scenario that ends\n"
                 "with \"hangup\" closes the terminal after its last record.\n"
                 "  --scenario FILE   what the clock answers and sends (man fenmar-sim)\n"
                 "  --exit-after-end  end half a second after the clock's last reply\n");

// Together with the default single ACK answer and the end mark, this scripts three records.
fenmar::Scenario defaultScenario()
{
    fenmar::Scenario s;
    s.records = {{"0001 PT-2026-0012345 10:15:32", {}},
                 {"0002 PT-2026-0054321 10:16:07", {}},
                 {std::string("0003 PT-2026-0099999 10:17:41\x01", 31), {}}};
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    i18n::followUserLanguage();
    sim::Options options;
    std::string scenarioPath;
    bool exitAfterEnd = false;
    // Each word goes first to the common options, then to --scenario; --exit-after-end is looked
    // at only when takeOption did not reject the word, and any word left over goes to usageFor.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto taken = sim::takeOption(argc, argv, i, options);
        if (taken == sim::OptionResult::Taken || sim::takeValue(argc, argv, i, "--scenario", scenarioPath))
            continue;
        if (taken == sim::OptionResult::NotOurs && arg == "--exit-after-end") {
            exitAfterEnd = true;
            continue;
        }
        return sim::usageFor(arg, "fenmar-sim", kUsage);
    }
    // --run picks a run within a recording, so it means nothing without --replay.
    if (!options.run.empty() && options.replay.empty()) {
        sim::say("fenmar-sim", i18n::tr("--run goes with --replay"));
        return kExitUsage;
    }
    // A replay plays a recording back, so neither a scenario nor the engine flag can apply.
    if (!options.replay.empty() && (!scenarioPath.empty() || exitAfterEnd)) {
        sim::say("fenmar-sim", i18n::tr("--replay goes with neither --scenario nor --exit-after-end"));
        return kExitUsage;
    }

    if (!options.replay.empty())
        return sim::runReplayOnPty("fenmar-sim", options, kExitUsage);

    // A scenario file replaces the built-in scenario whole: parsing starts from Scenario's
    // defaults, so a file that lists no records sends none.
    fenmar::Scenario scenario = defaultScenario();
    if (!scenarioPath.empty()) {
        std::ifstream in(scenarioPath);
        if (!in) {
            sim::say("fenmar-sim",
                     i18n::tr("cannot read scenario %s: %s", scenarioPath, std::strerror(errno)));
            // An unreadable scenario counts as one that cannot be used, so the exit is the usage
            // code, not the set-up one.
            return kExitUsage;
        }
        std::string error;
        auto parsed = fenmar::parseScenario(in, error);
        if (!parsed) {
            // The parser's error already names its line.
            std::fprintf(stderr, "fenmar-sim: %s: %s\n", scenarioPath.c_str(), error.c_str());
            return kExitUsage;
        }
        scenario = *parsed;
    }
    fenmar::Engine clock(scenario, exitAfterEnd);
    // The log notes which clock is served: the built-in one, or the scenario's path.
    return sim::runOnPty("fenmar-sim", options, clock,
                         scenarioPath.empty() ? "built-in clock" : "scenario " + scenarioPath);
}

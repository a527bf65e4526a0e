// talvix-sim: a Talvix clock on a pseudo-terminal.
#include "engine.hpp"
#include "replay.hpp"
#include "runner.hpp"
#include "scenario.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr int kExitUsage = 2;

const char* const kUsage = "usage: talvix-sim [--scenario FILE] [options]\n";

// The talvix engine behind the shared runner: one write a byte.
class TalvixClock : public sim::ClockEngine {
public:
    explicit TalvixClock(talvix::Scenario scenario) : engine_(std::move(scenario)) {}

    void feed(std::uint8_t byte, std::vector<sim::Action>& out) override
    {
        actions_.clear();
        engine_.feed(byte, actions_);
        for (const talvix::Action& a : actions_) {
            switch (a.kind) {
            case talvix::Action::Kind::Event: out.push_back(sim::Action::note(a.text)); break;
            case talvix::Action::Kind::Send: out.push_back(sim::Action::send({a.byte}, a.delayMs)); break;
            case talvix::Action::Kind::Hangup: out.push_back(sim::Action::hangup("hangup")); break;
            case talvix::Action::Kind::DropPending:
                out.push_back(sim::Action::of(sim::Action::Kind::DropPending));
                break;
            case talvix::Action::Kind::DiscardInput:
                out.push_back(sim::Action::of(sim::Action::Kind::DiscardInput));
                break;
            }
        }
    }

private:
    talvix::Engine engine_;
    std::vector<talvix::Action> actions_;
};

} // namespace

int main(int argc, char** argv)
{
    sim::Options options;
    std::string scenarioPath;
    for (int i = 1; i < argc; ++i) {
        const auto taken = sim::takeOption(argc, argv, i, options);
        if (taken == sim::OptionResult::Taken || sim::takeValue(argc, argv, i, "--scenario", scenarioPath))
            continue;
        std::fprintf(stderr, "%s%s", kUsage, sim::kOptionsUsage);
        return kExitUsage;
    }
    if (!options.replay.empty() && !scenarioPath.empty()) {
        std::fprintf(stderr, "talvix-sim: --replay and --scenario do not go together\n");
        return kExitUsage;
    }

    if (!options.replay.empty())
        return sim::runReplayOnPty("talvix-sim", options, kExitUsage);

    talvix::Scenario scenario;
    if (!scenarioPath.empty()) {
        std::ifstream in(scenarioPath, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "talvix-sim: cannot read scenario %s\n", scenarioPath.c_str());
            return kExitUsage;
        }
        std::stringstream text;
        text << in.rdbuf();
        auto parsed = talvix::parseScenario(text.str());
        if (!parsed.ok) {
            std::fprintf(stderr, "talvix-sim: %s:%d: %s\n", scenarioPath.c_str(), parsed.line,
                         parsed.message.c_str());
            return kExitUsage;
        }
        scenario = std::move(parsed.scenario);
    }
    const std::string lineNote =
        scenario.frames.empty()
            ? "built-in clock"
            : "scenario " + scenarioPath + ", " + std::to_string(scenario.frames.size()) + " frames";
    TalvixClock clock(std::move(scenario));
    return sim::runOnPty("talvix-sim", options, clock, lineNote);
}

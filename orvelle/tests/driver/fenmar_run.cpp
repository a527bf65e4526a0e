#include "fenmar_run.hpp"

#include "wait.hpp"
#include "x_display.hpp"

#include <unistd.h>

#include <csignal>

namespace orv_tests {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool FenmarRun::start(const std::string& bin, const fs::path& folder, const std::string& scenario,
                      const std::vector<std::string>& options, const std::function<bool()>& gaveUp)
{
    stop();
    folder_ = folder;
    for (const char* name : {"sim.log", "sim.out", "sim.err", "sim.ready"})
        fs::remove(folder / name);
    // The clock keeps its time on a loaded machine (tests side by side): a
    // simulator held off the processor 25 ms mid-record would end a
    // transmission the real clock never ends. Only root may raise a priority.
    testkit::Launch launch;
    if (::geteuid() == 0)
        launch.argv = {testkit::onPath("nice"), "-n", "-10"};
    launch.argv.insert(launch.argv.end(), {bin + "/fenmar-sim", "--link", (folder / "com1").string(), "--log",
                                           logPath(), "--ready", (folder / "sim.ready").string()});
    if (!scenario.empty())
        launch.argv.insert(launch.argv.end(), {"--scenario", scenario});
    launch.argv.insert(launch.argv.end(), options.begin(), options.end());
    launch.outputFile = (folder / "sim.out").string();
    launch.errorFile = (folder / "sim.err").string();
    process_ = std::make_unique<testkit::Process>(launch);
    const auto ready = [&] {
        std::error_code error;
        const auto size = fs::file_size(folder / "sim.ready", error);
        return !error && size > 0;
    };
    const auto halted = [&] { return gaveUp && gaveUp(); };
    testkit::waitFor(10s, [&] { return ready() || halted() || !process_->wait(0ms).timedOut; });
    return ready() && !halted();
}

void FenmarRun::stop()
{
    if (!process_)
        return;
    process_->signal(SIGTERM);
    process_->wait(5s);
    process_.reset(); // killed when the wait was not enough
}

} // namespace orv_tests

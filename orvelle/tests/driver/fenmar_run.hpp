// fenmar-sim as orvelle's window runs start it from the command line: its
// files in one folder (com1 the link, sim.log, sim.out, sim.err, sim.ready),
// at a raised priority where the run may raise it, stopped as the clock is
// unplugged.
#pragma once

#include "process.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orv_tests {

class FenmarRun {
public:
    // fenmar-sim of bin with scenario (empty: its built-in clock) and more
    // options; true once it is ready, false when it ended or was not ready
    // within 10 s, or when gaveUp() held meanwhile.
    bool start(const std::string& bin, const std::filesystem::path& folder, const std::string& scenario,
               const std::vector<std::string>& options = {}, const std::function<bool()>& gaveUp = {});
    // SIGTERM: it closes its terminal and removes the link; killed when it
    // does not end.
    void stop();
    bool started() const { return process_ != nullptr; }
    std::string logPath() const { return (folder_ / "sim.log").string(); }

private:
    std::filesystem::path folder_;
    std::unique_ptr<testkit::Process> process_;
};

} // namespace orv_tests

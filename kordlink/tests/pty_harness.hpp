// Runs the real kordlink against talvix-sim: the clock on one
// pseudo-terminal, the user's console on another.
#pragma once

#include "process.hpp"
#include "simulator.hpp"

#include <string>
#include <vector>

namespace kord::test {

using testkit::binary;
using testkit::Console;
using testkit::Exit;
using testkit::Process;
using testkit::Stdin;

// The clock kordlink talks to.
class Simulator : public testkit::Simulator {
public:
    Simulator(const std::string& folder, const std::string& scenario,
              const std::vector<std::string>& extra = {})
        : testkit::Simulator("talvix-sim", folder, scenario, extra)
    {}
};

} // namespace kord::test

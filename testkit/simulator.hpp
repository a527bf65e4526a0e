// One of our clock simulators on a fresh pseudo-terminal, reachable through a
// link in the test's folder, its wire log read through the one reader.
#pragma once

#include "process.hpp"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace testkit {

// How a simulator is started, where a case needs more than the common way.
struct SimulatorSetup {
    const char* program = "fenmar-sim";
    std::string folder;
    std::string scenario;             // a file; empty for the simulator's own
    std::vector<std::string> extra{}; // more options
    std::string link{};               // where the port appears; folder/com1 when empty
    std::string binDir{};             // where the program is; this build's when empty
    // A limit of its own, so that no run leaves a simulator behind; 0: none
    // (a demo, a run from the command line).
    int maxSeconds = 120;
    // Its standard output and error kept in folder/sim.out and sim.err.
    bool streamsInFolder = false;
};

class Simulator {
public:
    // Returns once the simulator is ready; throws with the reason when it
    // ended before or was not ready within 10 s.
    explicit Simulator(const SimulatorSetup& setup);
    // program: "talvix-sim" or "fenmar-sim"; scenario: a file, or empty for
    // the simulator's own; link: where the port appears, folder/com1 when
    // empty. Returns once the simulator is ready.
    Simulator(const char* program, const std::string& folder, const std::string& scenario,
              const std::vector<std::string>& extra = {}, const std::string& link = {})
        : Simulator(SimulatorSetup{program, folder, scenario, extra, link})
    {}
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    const std::string& link() const { return link_; }
    const std::string& logPath() const { return logPath_; }
    // The pseudo-terminal the link leads to.
    const std::string& device() const { return device_; }
    // SIGTERM: the simulator closes its terminal and removes the link.
    void stop();
    // SIGKILL: the terminal goes away, the link is left pointing at nothing.
    void kill();

    std::string log() const;
    // The bytes of the log without times, as the recorded sessions keep them
    // (wire::transcript), e.g. "H 41 44 47 53".
    std::string transcript() const;
    // The notes of the log (the simulator's own remarks), in order.
    std::vector<std::string> notes() const;
    // Everything the host sent, in order.
    std::string fromHost() const;
    // What the clock sent, one string per write.
    std::vector<std::string> clockWrites() const;
    std::size_t hostBytes() const;
    // Microsecond times of the bytes the host sent.
    std::vector<long long> hostByteTimes() const;

private:
    std::string link_;
    std::string logPath_;
    std::string device_;
    std::unique_ptr<Process> process_;
};

// How often pattern occurs in bytes, without overlaps.
std::size_t occurrences(const std::string& bytes, const std::string& pattern);

// Any wire log (a simulator's, or the trace a program keeps of its line),
// through the same reader: its bytes without times, at most perLine bytes a
// line (wire::transcript), and its notes in order.
std::string transcriptOf(const std::string& logPath, std::size_t perLine = 16);
std::vector<std::string> notesOf(const std::string& logPath);
// The longest a simulator's write went late (its "late write" notes), in ms;
// 0 when none did. Over simulators, the null ones and those with no log yet
// left out.
std::int64_t latestWriteMs(const std::vector<std::string>& notes);
std::int64_t latestWriteMs(std::initializer_list<const Simulator*> simulators);
// Everything the host sent, and what the clock sent one string per write, in
// any wire log as far as it is written.
std::string fromHostOf(const std::string& logPath);
std::vector<std::string> clockWritesOf(const std::string& logPath);

} // namespace testkit

// The Linux program as a case drives it on an X display of its own: orvelle
// started with a start argument, fenmar-sim as the clock on the pseudo-
// terminal ORVELLE_COM1 names, drive C a folder of the case's own
// (ORVELLE_DRIVE_C). Whatever still runs is ended with the case.
#pragma once

#include "face.hpp"
#include "simulator.hpp"
#include "temp_files.hpp"
#include "window_run.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace orv_tests {

// The folder that holds orvelle, fenmar-sim and the helpers: ORVELLE_BIN_DIR
// when set (a program unpacked from its package), else this build's.
std::string binDir();

class LinuxFace : public Face {
public:
    LinuxFace();
    ~LinuxFace() override;

    bool fail(const std::string& why) override;
    void figure(const std::string& text) override;
    std::string file(const std::string& name) const override { return work_.file(name); }
    void startClock(const std::string& scenarioFile) override { startClockWith(scenarioFile); }
    std::size_t commands() const override;
    std::size_t acks() const override;
    std::int64_t clockLateMs() const override;
    std::filesystem::path driveC() const override { return work_.path() / "drive_c"; }
    bool startProgram(const std::string& argument, long fileSizeLimit = -1) override;
    bool press(Button button) override;
    bool pressUntil(Button button, const std::function<bool()>& took) override
    {
        return run_.press(button, took) || fail("the press did not take");
    }
    bool closeWindow() override;
    void kill() override;
    bool finish(std::optional<int> expected, std::chrono::milliseconds limit, bool clockStays) override;
    void startSecondClock() override;
    bool secondRead(const std::string& argument, int expected, std::chrono::milliseconds limit) override;

    // --- more than every face has
    // fenmar-sim with more options (e.g. --replay FILE with no scenario).
    void startClockWith(const std::string& scenarioFile, const std::vector<std::string>& extra = {});
    // Another simulator of ours as the clock on the same link ("talvix-sim"
    // for kordlink), its log in the tails.
    void startSimulator(const char* program, const std::string& scenarioFile,
                        const std::vector<std::string>& extra = {});
    // The clock ended (its link removed): a device gone.
    void stopClock();
    testkit::Simulator* clock() const { return clock_.get(); }
    // Started with more to its environment ("NAME=VALUE", or a bare NAME to
    // take it out) or with standard streams closed.
    bool startProgramWith(const std::string& argument, const std::vector<std::string>& environment,
                          const std::vector<int>& closedStreams = {});
    WindowRun& run() { return run_; }
    // The program ended by itself within limit, with expected.
    bool endsWith(int expected, std::chrono::milliseconds limit);
    // What the program wrote on its standard output and error.
    std::string outputText() const;
    std::string errorText() const;
    // Standard error as a shell's $(...) takes it: its last newlines off.
    std::string errorSaid() const;
    // A program of the folder binDir() names, by name.
    static std::string program(const char* name);

    std::string report() const { return report_.str(); }
    const std::vector<std::string>& figures() const { return figures_; }
    // The tails that tell a failure's story: standard error and the clock's log.
    std::string tails() const;

private:
    testkit::TempDir work_{"orvelle-xvfb"};
    std::unique_ptr<testkit::Simulator> clock_;
    WindowRun run_;
    std::unique_ptr<testkit::Simulator> secondClock_; // on COM9
    WindowRun second_;
    long pendingLimit_ = -1; // applied once the press on read took
    std::size_t commandsBefore_ = 0;
    std::ostringstream report_;
    std::vector<std::string> figures_;
};

// Runs a case on a fresh face and reports its failure with the tails.
void runLinuxCase(const std::function<bool(LinuxFace&)>& body);

} // namespace orv_tests

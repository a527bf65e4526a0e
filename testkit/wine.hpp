// Wine as a runner's shell has set it up (testkit/wine_prefix.sh):
// WINE64, WINESERVER and WINEPREFIX in the environment, COM ports mapped.
#pragma once

#include "process.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testkit {

class Wine {
public:
    // Nothing, with the reason in `error`, when the environment lacks one.
    static std::optional<Wine> fromEnvironment(std::string& error);

    // The command line that runs a Windows program with its arguments.
    std::vector<std::string> command(const std::string& program,
                                     const std::vector<std::string>& arguments = {}) const;
    // Ends Wine's server and waits for it: whatever it still holds (a
    // port, a file) is let go before the next case.
    void stopServer() const;
    // Starts Wine's server to stay until stopServer: the program started
    // next runs under whatever limits its launch gives, the server under
    // none. False when it would not start.
    bool startServer() const;
    std::filesystem::path driveC() const { return prefix_ / "drive_c"; }

private:
    std::string loader_;
    std::string server_;
    std::filesystem::path prefix_;
};

// True when a Windows program ended with code 1 having said nothing of its
// own: only Wine's loader spoke, if anything ("err:virtual:... failed to map
// the shared user data"). Wine now and then ends a program it has just
// started that way, which Windows never does: such a run says nothing of the
// program, and is worth one more.
bool wineNeverStartedIt(int code, const std::string& standardError);

// A file of ours as a Windows program names it: Wine shows the root as Z:.
std::string windowsPath(const std::filesystem::path& path);

} // namespace testkit

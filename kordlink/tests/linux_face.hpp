// kordlink on Linux, as the recorded sessions run it: its console a
// pseudo-terminal shared by standard output and error, the port named by
// KORDLINK_COMn.
#pragma once

#include "recorded_session.hpp"

namespace kord::test {

class LinuxFace : public Face {
public:
    bool runs(const GoldenCase& c) const override { return !c.windowsOnly; }
    std::filesystem::path clockLink(char port, const std::filesystem::path& work) const override
    {
        return work / (std::string("com") + port);
    }
    std::unique_ptr<RunningKordlink> start(const GoldenCase& c, const std::vector<std::string>& words,
                                           const std::filesystem::path& run,
                                           const std::filesystem::path& work, char port,
                                           const std::filesystem::path& link, bool watchesConsole,
                                           const std::vector<std::string>& environment) override;
};

} // namespace kord::test

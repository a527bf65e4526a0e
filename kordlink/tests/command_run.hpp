// Runs one kordlink command line against the in-memory line.
#pragma once

#include "command_line.hpp"
#include "fake_platform.hpp"
#include "session.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kord::test {

struct CommandRun : ::testing::Test {
    TempDir dir;
    FakePlatform fake;
    std::unique_ptr<Session> session = std::make_unique<Session>(fake);
    std::string out = dir.file("out.txt");
    std::string in = dir.file("in.txt");

    // The exit code, whether the command returned it or ended the process.
    int run(const std::string& command)
    {
        std::vector<const char*> argv{"kordlink", "1", command.c_str(), out.c_str()};
        if (command[0] == 'S')
            argv.push_back(in.c_str());
        try {
            return RunKordlink(*session, static_cast<int>(argv.size()), argv.data());
        } catch (const ProcessEnded& end) {
            return end.code;
        }
    }
    std::string output() const { return readFile(out); }
    int statusQueries() const
    {
        const std::string wire = text(fake.written);
        int n = 0;
        for (auto at = wire.find("ADGS"); at != std::string::npos; at = wire.find("ADGS", at + 1))
            ++n;
        return n;
    }
};

} // namespace kord::test

// Runs one kordlink command line against the in-memory line.
#pragma once

#include "command_line.hpp"
#include "fake_line.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kord::test {

// The exit code of kordlink run with these words after the program's name.
inline int runKordlink(Platform& platform, const std::vector<std::string>& words)
{
    std::vector<const char*> argv{"kordlink"};
    for (const auto& w : words)
        argv.push_back(w.c_str());
    return RunKordlink(platform, static_cast<int>(argv.size()), argv.data());
}

struct CommandRun : ::testing::Test {
    TempDir dir;
    FakeLine fake;
    std::string out = dir.file("out.txt");
    std::string in = dir.file("in.txt");

    int run(const std::string& command)
    {
        std::vector<std::string> words{"1", command, out};
        if (command[0] == 'S')
            words.push_back(in);
        return runKordlink(fake, words);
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

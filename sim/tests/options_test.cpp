// The options both simulators take, among a program's own.
#include "runner.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// `next` is the index of the first word after the option and its value.
struct Outcome {
    sim::OptionResult result;
    int next; // where the reading goes on
};

// argv[0] is "sim" and reading starts at index 1. takeOption leaves `i` on the last word it
// consumed, so i+1 is the next word. For example, "--link /tmp/com1" moves `i` to 2, giving next
// 3, while "--log=x" leaves it at 1, giving next 2.
Outcome take(std::vector<std::string> words, sim::Options& options)
{
    std::vector<char*> argv{const_cast<char*>("sim")};
    for (auto& w : words)
        argv.push_back(w.data());
    int i = 1;
    const auto result = sim::takeOption(static_cast<int>(argv.size()), argv.data(), i, options);
    return {result, i + 1};
}

// NotOurs never consumes a value, even for options that take one. A value-taking option with
// nothing after it is Bad with next 2. --max-seconds accepts only plain digits from 0 to 1000000.
// --run accepts "all" or a positive number without a leading zero.
TEST(Options, CommonOptionsTakeTheirValue)
{
    using R = sim::OptionResult;
    const struct {
        std::vector<std::string> words;
        R result;
        int next;
    } cases[] = {
        {{"--link", "/tmp/com1"}, R::Taken, 3},
        {{"--log=/tmp/x.log"}, R::Taken, 2},
        {{"--ready", "r", "--log", "l"}, R::Taken, 3},
        {{"--replay", "rec.log"}, R::Taken, 3},
        {{"--max-seconds", "0"}, R::Taken, 3},
        {{"--max-seconds=1000000"}, R::Taken, 2},
        {{"--max-seconds", "-1"}, R::Bad, 3},
        {{"--max-seconds", "5s"}, R::Bad, 3},
        {{"--max-seconds", ""}, R::Bad, 3},
        {{"--max-seconds", "1000001"}, R::Bad, 3},
        {{"--run", "2"}, R::Taken, 3},
        {{"--run=all"}, R::Taken, 2},
        {{"--run", "0"}, R::Bad, 3},
        {{"--run", "02"}, R::Bad, 3},
        {{"--run", "last"}, R::Bad, 3},
        {{"--run"}, R::Bad, 2},
        {{"--link"}, R::Bad, 2},
        {{"--scenario", "s.scn"}, R::NotOurs, 2},
        {{"--exit-after-end"}, R::NotOurs, 2},
        {{"--linked", "x"}, R::NotOurs, 2},
    };
    for (const auto& c : cases) {
        sim::Options options;
        const Outcome o = take(c.words, options);
        EXPECT_EQ(o.result, c.result) << c.words[0];
        EXPECT_EQ(o.next, c.next) << c.words[0];
    }
}

// A single Options is filled by several calls, each setting only its own field. --max-seconds is
// stored as a number, while --run is kept as text.
TEST(Options, ValuesLandInTheirFields)
{
    sim::Options options;
    take({"--link", "L"}, options);
    take({"--log=G"}, options);
    take({"--ready", "R"}, options);
    take({"--replay", "P"}, options);
    take({"--max-seconds", "42"}, options);
    take({"--run", "3"}, options);
    EXPECT_EQ(options.link, "L");
    EXPECT_EQ(options.log, "G");
    EXPECT_EQ(options.ready, "R");
    EXPECT_EQ(options.replay, "P");
    EXPECT_EQ(options.maxSeconds, 42u);
    EXPECT_EQ(options.run, "3");
}

} // namespace

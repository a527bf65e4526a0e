// Key presses from the bytes standard input delivers.
#include "key_decoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kord::test {
namespace {

constexpr int E = kEscapeKey;
constexpr int K = kSequenceKey;

TEST(KeyDecoder, EscapeSequencesAreKeysOnATerminalOnly)
{
    struct Case {
        bool terminal;
        std::vector<std::string> reads; // each delivered by one read
        std::vector<int> keys;
    };
    const Case cases[] = {
        {true, {"\x1b"}, {E}},
        {true, {"\x1b[A"}, {K}},          // an arrow key
        {true, {"\x1b[15~"}, {K}},        // F5
        {true, {"\x1b[1;5C"}, {K}},       // Ctrl+Right
        {true, {"\x1bOP"}, {K}},          // F1
        {true, {"\x1bx"}, {K}},           // Alt+x
        {true, {"\x1b[A\x1b[B"}, {K, K}}, // two arrows in one read
        {true, {"\x1b\x1b"}, {E, E}},     // Escape twice, quickly
        {true, {"\x1b[A\x1b"}, {K, E}},   // an arrow, then Escape
        {true, {"\x1b", "[A"}, {K}},      // the rest of the sequence in the next read
        {true, {"a\x1b[Ab"}, {'a', K, 'b'}},
        {true, {"\x1b[\x1b"}, {K, E}},      // a sequence cut short by Escape
        {false, {"\x1b[A"}, {E, '[', 'A'}}, // from a pipe every 0x1B is Escape
        {false, {"\x1b\x1b"}, {E, E}},
    };
    for (const auto& c : cases) {
        KeyDecoder decoder(c.terminal);
        std::deque<int> keys;
        std::string shown;
        for (const auto& read : c.reads) {
            decoder.feed(reinterpret_cast<const unsigned char*>(read.data()), read.size(), keys);
            shown += read + "|";
        }
        decoder.nothingFollows(keys);
        EXPECT_EQ(std::vector<int>(keys.begin(), keys.end()), c.keys) << c.terminal << " " << shown;
    }
}

TEST(KeyDecoder, AnEscapeAtTheEndOfAReadWaitsForWhatFollows)
{
    KeyDecoder decoder(true);
    std::deque<int> keys;
    const unsigned char escape = 0x1B;
    decoder.feed(&escape, 1, keys);
    EXPECT_TRUE(decoder.escapePending());
    EXPECT_TRUE(keys.empty());
    decoder.nothingFollows(keys);
    EXPECT_EQ(std::vector<int>(keys.begin(), keys.end()), std::vector<int>{E});
    EXPECT_FALSE(decoder.escapePending());
}

} // namespace
} // namespace kord::test

// The wire log as written and read back.
#include "wire_log.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

using wire::Bytes;
using wire::Entry;
using wire::Tag;

TEST(WireLog, WrittenEntriesReadBackInOrder)
{
    std::ostringstream out;
    wire::Writer writer;
    writer.attach(&out);
    writer.note("line /dev/pts/3 built-in clock");
    writer.host({0x41});
    writer.clock({0x4F, 0x00, 0xFF});
    writer.note("");
    const wire::Parsed parsed = wire::parse(out.str());
    ASSERT_EQ(parsed.badLine, 0) << out.str();
    ASSERT_EQ(parsed.entries.size(), 4u);
    EXPECT_EQ(parsed.entries[0].note, "line /dev/pts/3 built-in clock");
    EXPECT_EQ(parsed.entries[1].tag, Tag::Host);
    EXPECT_EQ(parsed.entries[1].bytes, Bytes{0x41});
    EXPECT_EQ(parsed.entries[2].tag, Tag::Clock);
    EXPECT_EQ(parsed.entries[2].bytes, (Bytes{0x4F, 0x00, 0xFF}));
    EXPECT_EQ(parsed.entries[3].tag, Tag::Note);
    for (std::size_t i = 1; i < parsed.entries.size(); ++i)
        EXPECT_GE(parsed.entries[i].micros, parsed.entries[i - 1].micros);
    EXPECT_NE(out.str().find(" C 4F 00 FF\n"), std::string::npos) << out.str();
}

TEST(WireLog, AHeldLogWritesOnlyWhenFlushedAndKeepsTheEntriesTimes)
{
    const std::string path = ::testing::TempDir() + "held_log_test.log";
    std::remove(path.c_str());
    const auto contents = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    wire::HeldLog log;
    ASSERT_TRUE(log.open(path));
    log.hold({7, Tag::Host, {0x41}, {}});
    log.holdNote("escape");
    EXPECT_EQ(contents(), "");
    EXPECT_TRUE(log.flush());
    const wire::Parsed parsed = wire::parse(contents());
    ASSERT_EQ(parsed.entries.size(), 2u) << contents();
    EXPECT_EQ(parsed.entries[0], (Entry{7, Tag::Host, {0x41}, {}}));
    EXPECT_EQ(parsed.entries[1].note, "escape");
    EXPECT_TRUE(log.flush()); // nothing held: nothing written again
    EXPECT_EQ(wire::parse(contents()).entries.size(), 2u);
    std::remove(path.c_str());

    wire::HeldLog nowhere;
    EXPECT_FALSE(nowhere.open(::testing::TempDir() + "no-such-folder/x.log"));
    nowhere.holdNote("kept nowhere");
    EXPECT_TRUE(nowhere.flush()); // an inactive log has nothing to fail
}

TEST(WireLog, LinesThatAreEntries)
{
    const struct {
        const char* line;
        Entry entry;
    } cases[] = {
        {"12 H 41", {12, Tag::Host, {0x41}, ""}},
        {"0 C 4F 00 ff", {0, Tag::Clock, {0x4F, 0x00, 0xFF}, ""}},
        {"7 # hangup", {7, Tag::Note, {}, "hangup"}},
        {"7 #  two  spaces # kept", {7, Tag::Note, {}, " two  spaces # kept"}},
        {"7 #", {7, Tag::Note, {}, ""}},
        {"9 H 06\r", {9, Tag::Host, {0x06}, ""}},
    };
    for (const auto& c : cases) {
        const auto e = wire::parseLine(c.line);
        ASSERT_TRUE(e) << c.line;
        EXPECT_EQ(*e, c.entry) << c.line;
    }
}

TEST(WireLog, LinesThatAreNot)
{
    for (const char* line :
         {"", "H 41", "12 H", "12 H ", "12 H 4", "12 H 411", "12 H 41 ", "12 H  41", "12H 41", "12 X 41",
          "-1 H 41", "-0 # note", "12 H GG", "x12 C 4F", "12 C 4F,00"})
        EXPECT_FALSE(wire::parseLine(line)) << '"' << line << '"';
}

TEST(WireLog, ParseNamesTheFirstBadLine)
{
    EXPECT_EQ(wire::parse("1 H 41\n2 C 4F\n").badLine, 0);
    EXPECT_EQ(wire::parse("1 H 41\n2 C 4F").entries.size(), 2u);
    const wire::Parsed bad = wire::parse("1 H 41\n\n3 C 4F\n");
    EXPECT_EQ(bad.badLine, 2);
    EXPECT_EQ(bad.entries.size(), 1u);
}

TEST(WireLog, AGrowingLogIsReadUpToItsLastWholeLine)
{
    const struct {
        const char* text;
        std::size_t entries;
        int badLine;
    } cases[] = {
        {"", 0, 0},
        {"1 H 4", 0, 0},
        {"1 H 41\n2 C 4", 1, 0},
        {"1 H 41\n2 C 4F\n", 2, 0},
        {"1 H 41\nbad\n2 C 4", 1, 2},
    };
    for (const auto& c : cases) {
        const wire::Parsed parsed = wire::parseSoFar(c.text);
        EXPECT_EQ(parsed.entries.size(), c.entries) << c.text;
        EXPECT_EQ(parsed.badLine, c.badLine) << c.text;
    }
}

TEST(WireLog, TranscriptKeepsTheBytesInRunsOfOneDirection)
{
    const struct {
        const char* log;
        std::size_t perLine;
        const char* transcript;
    } cases[] = {
        {"", 16, ""},
        {"0 # line /dev/pts/3\n", 16, ""},
        // One host byte a line and a clock write of several bytes join alike.
        {"1 H 41\n2 H 44\n3 C 4F 4B\n4 C 37\n", 16, "H 41 44\nC 4F 4B 37\n"},
        // A note between bytes of one direction does not break the run.
        {"1 H 41\n2 # hangup\n3 H 44\n", 16, "H 41 44\n"},
        {"1 C 00 01 02 03 04\n2 H 06\n", 2, "C 00 01\nC 02 03\nC 04\nH 06\n"},
        {"1 C 00 01\n2 H 06\n3 C FF\n", 1, "C 00\nC 01\nH 06\nC FF\n"},
        {"1 C 00 01 02\n2 C 03\n", 0, "C 00 01 02 03\n"},
    };
    for (const auto& c : cases) {
        const wire::Parsed parsed = wire::parse(c.log);
        ASSERT_EQ(parsed.badLine, 0) << c.log;
        EXPECT_EQ(wire::transcript(parsed.entries, c.perLine), c.transcript) << c.log;
    }
}

} // namespace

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

// Three kinds of entry go through one Writer attached to a string stream and parse back in order;
// an empty note still counts, which makes four entries.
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
    // Entries are stamped in the order they are written, so each time is at least the one before
    // it.
    for (std::size_t i = 1; i < parsed.entries.size(); ++i)
        EXPECT_GE(parsed.entries[i].micros, parsed.entries[i - 1].micros);
    // A clock write of three bytes stays one line: the tag C, then each byte as two upper-case hex
    // digits after one space.
    EXPECT_NE(out.str().find(" C 4F 00 FF\n"), std::string::npos) << out.str();
}

TEST(WireLog, AHeldLogWritesOnlyWhenFlushedAndKeepsTheEntriesTimes)
{
    // The file is removed first, so a file left by an earlier run cannot make the "nothing written
    // yet" check fail.
    const std::string path = ::testing::TempDir() + "held_log_test.log";
    std::remove(path.c_str());
    const auto contents = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    wire::HeldLog log;
    ASSERT_TRUE(log.open(path));
    // The entry keeps its own time, 7, rather than the time of the flush, and reads back equal to
    // what was held.
    log.hold({7, Tag::Host, {0x41}, {}});
    log.holdNote("escape");
    // Holding alone writes nothing: the file is still empty until flush.
    EXPECT_EQ(contents(), "");
    EXPECT_TRUE(log.flush());
    const wire::Parsed parsed = wire::parse(contents());
    ASSERT_EQ(parsed.entries.size(), 2u) << contents();
    EXPECT_EQ(parsed.entries[0], (Entry{7, Tag::Host, {0x41}, {}}));
    EXPECT_EQ(parsed.entries[1].note, "escape");
    // The first flush emptied what was held, so a second flush adds no line and the parse still
    // finds two entries.
    EXPECT_TRUE(log.flush()); // nothing held: nothing written again
    EXPECT_EQ(wire::parse(contents()).entries.size(), 2u);
    std::remove(path.c_str());

    wire::HeldLog nowhere;
    // Opening fails in a folder that does not exist; after that, holding is accepted and flush
    // still reports success.
    EXPECT_FALSE(nowhere.open(::testing::TempDir() + "no-such-folder/x.log"));
    nowhere.holdNote("kept nowhere");
    EXPECT_TRUE(nowhere.flush()); // an inactive log has nothing to fail
}

// Hex digits may be lower case. A note keeps everything after "# " as it stands, even doubled
// spaces and '#'. "7 #" is an empty note, and a trailing carriage return is dropped.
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

TEST(WireLog, ALateWriteIsReadBackFromItsNoteAlone)
{
    // The text made for a 31 ms late write gives back 31. Text without a number, with a malformed
    // number, without " ms", or of another note gives no value.
    EXPECT_EQ(wire::lateWriteMs(wire::lateWriteText(31)), 31);
    for (const char* other : {"late write: ms", "late write: 3x ms", "late write: 31", "record 3 of 3", ""})
        EXPECT_EQ(wire::lateWriteMs(other), std::nullopt) << other;
}

TEST(WireLog, LinesThatAreNot)
{
    // Each field is separated by exactly one space. Each byte has two hex digits, with no comma
    // and nothing trailing. The tag is H, C or #. The time has digits only, so "-0" fails as well
    // as "-1".
    for (const char* line :
         {"", "H 41", "12 H", "12 H ", "12 H 4", "12 H 411", "12 H 41 ", "12 H  41", "12H 41", "12 X 41",
          "-1 H 41", "-0 # note", "12 H GG", "x12 C 4F", "12 C 4F,00"})
        EXPECT_FALSE(wire::parseLine(line)) << '"' << line << '"';
}

TEST(WireLog, ParseNamesTheFirstBadLine)
{
    // badLine counts from 1, and 0 means none. Under parse, a last line without a newline is still
    // an entry, and reading stops at the first bad line; here the blank second line.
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

namespace wire_runs {

// Each run as "first-end", from a log of notes ("run", "line", others) and bytes.
std::string split(const std::vector<std::string>& notes)
{
    // "H" becomes one host byte; every other string becomes a note of that text; all times are 0.
    std::vector<Entry> entries;
    for (const std::string& n : notes)
        entries.push_back(n == "H" ? Entry{0, Tag::Host, {0x41}, {}} : Entry{0, Tag::Note, {}, n});
    std::string out;
    // Each Run gives first and end as entry indexes, and the next run starts at the previous end:
    // 0-2 then 2-4.
    for (const wire::Run& r : wire::runs(entries)) {
        if (!out.empty())
            out += ' ';
        out += std::to_string(r.first) + "-" + std::to_string(r.end);
    }
    return out;
}

TEST(WireLog, ARunStartsAtItsHeaderOrAtALineWithoutOne)
{
    const struct {
        const char* name;
        std::vector<std::string> notes;
        std::string runs;
    } cases[] = {
        {"a simulator's log", {"line /dev/pts/3", "H", "exit stop signal"}, "0-3"},
        {"older traces appended", {"line a", "H", "line a", "H"}, "0-2 2-4"},
        {"a header owns the line after it", {"run d", "program p", "command c", "line a", "H"}, "0-5"},
        {"notes between header and line stay in the run",
         {"run d", "qt: x", "kept aside", "line a", "H"},
         "0-5"},
        {"a run that never opened a line", {"run d", "exit 1", "run e", "line a", "H"}, "0-2 2-5"},
        {"notes before the first line belong to the first run",
         {"qt: x", "line a", "H", "line b"},
         "0-3 3-4"},
        {"a header after an older run", {"line a", "H", "run d", "line b", "H"}, "0-2 2-5"},
        {"a line after a headed run's line", {"run d", "line a", "H", "line b"}, "0-3 3-4"},
        {"a line lost is no new run", {"run d", "line a", "H", "line failed: hung up", "exit 4"}, "0-5"},
        {"nothing", {}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(split(c.notes), c.runs) << c.name;
}

TEST(WireLog, TheHeaderSaysWhenWhatWhereAndTheWordsAsGiven)
{
    const wire::RunHeader header{"2026-12-13 09:15:02 +0100",
                                 "kordlink 1.0",
                                 "Linux 6.1.0",
                                 {"kordlink", "1", "GR", "race day.txt", "", "a\nb\"c", "C:\\race\\out.txt"}};
    // Words with a space, empty words, and words with a newline or a quote are quoted. A newline
    // becomes \x0A and a quote becomes \". A plain word keeps its backslashes.
    EXPECT_EQ(
        wire::runHeaderNotes(header),
        (std::vector<std::string>{"run 2026-12-13 09:15:02 +0100", "program kordlink 1.0 on Linux 6.1.0",
                                  "command kordlink 1 GR \"race day.txt\" \"\" \"a\\x0Ab\\\"c\" "
                                  "C:\\race\\out.txt"}));
    // This run's: a date, a time and an offset from UTC.
    const std::string started = wire::RunHeader::ofThisRun("p", {}).started;
    // "YYYY-MM-DD HH:MM:SS +HHMM" is 10+1+8+1+5 = 25 characters, so index 19 is the space and
    // index 20 is the offset's sign.
    ASSERT_EQ(started.size(), 25u) << started;
    EXPECT_TRUE(started[19] == ' ' && (started[20] == '+' || started[20] == '-')) << started;
}

} // namespace wire_runs

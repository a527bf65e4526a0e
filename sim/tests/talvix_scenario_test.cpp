/*
 * Checks the scenario parser against text it must refuse and text it must accept. Each refusal
 * must report the one-based line of the offending directive and an exact message. An accepted
 * scenario must split into frames with their defaults filled in. Blank lines and # comments still
 * count toward line numbers, and CRLF endings are read like LF.
 */
#include "scenario.hpp"

#include <gtest/gtest.h>

namespace talvix {
namespace {

TEST(Scenario, ErrorsNameTheirLine)
{
    // One refusal: the scenario text, the line its error must name (blank and comment lines
    // counted), and the exact message.
    struct Case {
        const char* text;
        int line;
        const char* message;
    };
    // The 16 MiB limit is a running total kept across lines and frames. The last case passes it
    // only on its sixth line, and the check below shows 195 records instead of 196 is accepted.
    const Case cases[] = {
        {"frame\nstatus O\nbogus 1\n", 3, "unknown directive 'bogus'"},
        {"# comment\nstatus O\n", 2, "status outside a frame"},
        {"frame\n\n  # note\ndata 01 0G\n", 4, "bad hex byte '0G'"},
        {"frame\nrecords 0 2\n", 2, "records: size must be at least 1"},
        {"frame\nchecksum maybe\n", 2, "checksum: expected auto, wrong, none or 0xNN, got 'maybe'"},
        {"frame\nbyte-delay-ms -1\n", 2, "expected a number up to 600000, got '-1'"},
        {"frame\nanswer OK\n", 2, "expected a letter, 0xNN or silent, got 'OK'"},
        {"frame\nend\ndata 01\n", 3, "data outside a frame"},
        {"frame\nrings 65536\n", 2, "expected a number up to 65535, got '65536'"},
        {"frame\ncount FF\n", 2, "count: wrong number of arguments"},
        // Data past 16 MiB in all, asked for in one line or in many.
        {"frame\nrecords 60000 60000\n", 2, "the scenario's data would pass 16777216 bytes"},
        {"frame\nrings 65535\nrings 65535\nframe\nrings 65535\nrecords 65535 196 FF\n", 6,
         "the scenario's data would pass 16777216 bytes"},
    };
    // Each expectation streams the text, so a failure shows which case broke.
    for (const auto& c : cases) {
        const ParseResult r = parseScenario(c.text);
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_EQ(r.line, c.line) << c.text;
        EXPECT_EQ(r.message, c.message) << c.text;
    }
    // One record fewer is just within the limit.
    EXPECT_TRUE(
        parseScenario("frame\nrings 65535\nrings 65535\nframe\nrings 65535\nrecords 65535 195 FF\n").ok);
}

// Three frames: one closed by end, one closed by the next frame directive, and one ended by the
// input's end.
TEST(Scenario, FramesAndDefaults)
{
    // Mixes CRLF and LF endings and puts a comment after a directive. The first frame's line is 2
    // because the comment line above it counts.
    const ParseResult r = parseScenario("# three frames\r\n"
                                        "frame\r\n"
                                        "  status 0x43   # refuse\r\n"
                                        "end\r\n"
                                        "frame\n"
                                        "answer-delay-ms 20\n"
                                        "frame\n"
                                        "default\n"
                                        "checksum wrong\n"
                                        "hangup-after 4\n");
    ASSERT_TRUE(r.ok) << r.line << ": " << r.message;
    ASSERT_EQ(r.scenario.frames.size(), 3u);
    const Frame& f1 = r.scenario.frames[0];
    EXPECT_EQ(f1.line, 2);
    EXPECT_EQ(f1.status, ReplyByte{0x43});
    // Only status was given, so answer keeps its default of 'O'.
    EXPECT_EQ(f1.answer, ReplyByte{'O'});
    EXPECT_FALSE(f1.hasData);
    EXPECT_EQ(r.scenario.frames[1].answerDelayMs, 20u);
    const Frame& f3 = r.scenario.frames[2];
    ASSERT_EQ(f3.data.size(), 1u);
    // The default directive gives one data entry marked builtin.
    EXPECT_TRUE(f3.data[0].builtin);
    EXPECT_EQ(f3.checksum, ChecksumMode::Wrong);
    EXPECT_EQ(f3.hangupAfter, std::optional<std::size_t>{4});
}

} // namespace
} // namespace talvix

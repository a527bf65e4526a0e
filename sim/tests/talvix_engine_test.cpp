/*
 * Drives talvix::Engine one byte at a time, as a host would over the line, and checks the Actions
 * it emits: Send bytes with their delays, Note texts, Hangup, DiscardInput and DropPending. A host
 * frame is "ADG", a code letter, any data and an 8-bit sum of everything before it. Each command
 * must follow its own "ADGS" status query, which the built-in clock answers with 'O' (0x4F).
 * Replies are the answer byte, a body and a checksum; judging by the expected values, the
 * checksum's sum starts from 0x4F. Scenario text parsed by parseScenario gives per-frame overrides
 * that the engine uses in order, after which it falls back to built-in behaviour.
 */
#include "engine.hpp"

#include <gtest/gtest.h>

#include <numeric>

namespace talvix {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The status query; a default engine answers it with 'O'.
const Bytes kStatusQuery{'A', 'D', 'G', 'S'};

std::vector<Action> feedAll(Engine& engine, const Bytes& bytes)
{
    std::vector<Action> out;
    for (auto b : bytes)
        engine.feed(b, out);
    return out;
}

// "ADG", the code, the host data and the host's checksum (+ `checksumError`).
Bytes command(std::uint8_t code, const Bytes& data = {}, int checksumError = 0)
{
    Bytes out;
    for (std::uint8_t b : {std::uint8_t{'A'}, std::uint8_t{'D'}, std::uint8_t{'G'}, code})
        out.push_back(b);
    for (std::uint8_t b : data)
        out.push_back(b);
    // The sum is accumulated in unsigned so it does not wrap early; the cast on the next line
    // keeps only its low byte.
    const unsigned sum = std::accumulate(out.begin(), out.end(), 0u) + static_cast<unsigned>(checksumError);
    out.push_back(static_cast<std::uint8_t>(sum));
    return out;
}

// Keeps only Note texts, which is where the engine reports frames, checksums and ignored bytes.
std::vector<std::string> events(const std::vector<Action>& actions)
{
    std::vector<std::string> out;
    for (const auto& a : actions)
        if (a.kind == Action::Kind::Note)
            out.push_back(a.text);
    return out;
}

bool hasEvent(const std::vector<Action>& actions, const std::string& text)
{
    const auto all = events(actions);
    return std::find(all.begin(), all.end(), text) != all.end();
}

// A parse failure is reported with its line, but an Engine is still built from whatever the parser
// returned.
Engine engineFor(const std::string& text)
{
    auto parsed = parseScenario(text);
    EXPECT_TRUE(parsed.ok) << parsed.line << ": " << parsed.message;
    return Engine(parsed.scenario);
}

// Reply after the status query and one download command.
Bytes download(Engine& engine, std::uint8_t code)
{
    EXPECT_EQ(sentBytes(feedAll(engine, kStatusQuery)), Bytes{0x4F});
    return sentBytes(feedAll(engine, command(code)));
}

// `start` seeds the sum; the tests pass 0x4F so the answer byte is counted.
std::uint8_t sum8(Bytes::const_iterator from, Bytes::const_iterator to, unsigned start)
{
    return static_cast<std::uint8_t>(std::accumulate(from, to, start));
}

// The reply is the answer byte, a 102-byte record and a checksum over both. The field widths add
// up to 9+21+26+7+21+9+9 = 102. Because index 0 is the answer byte, out[9] is the last byte of the
// first field, and out[102] is the last byte of the record.
TEST(Engine, FancierDownloadIsAnswerRecordAndChecksum)
{
    Engine engine{Scenario{}};
    feedAll(engine, kStatusQuery);
    const auto actions = feedAll(engine, command('l'));
    const Bytes out = sentBytes(actions);

    ASSERT_EQ(out.size(), 1 + 102 + 1u);
    EXPECT_EQ(out.front(), 0x4F);
    EXPECT_EQ(out.back(), sum8(out.begin() + 1, out.end() - 1, 0x4F));
    EXPECT_TRUE(hasEvent(actions, "frame 1 code 6C"));
    EXPECT_TRUE(hasEvent(actions, "host checksum ok"));
    // Each field ends in 0x00, so the record survives the round trip through an upload.
    std::size_t end = 0;
    for (std::size_t width : {9, 21, 26, 7, 21, 9, 9}) {
        end += width;
        EXPECT_EQ(out[end], 0x00) << "field ending at " << end;
    }
}

// 'z' stands for a code with no built-in data, so each reply body comes from the directives alone.
// Worked sums: 0x4F+0x01+0x02+0xFF = 0x151, kept as 0x51. The nosum bytes are left out, so
// 0x4F+0x10+0x20+0x30+0x40+0x50 = 0x13F, kept as 0x3F. 0x4F+0xFF+0xFF = 0x24D, kept as 0x4D. With
// data 01 the correct sum is 0x50, and "checksum wrong" sends 0x51.
TEST(Engine, AutoChecksumCountsOnlyCountedBytes)
{
    struct Case {
        const char* directives;
        Bytes expected; // everything after the answer byte
    };
    const Case cases[] = {
        {"data 01 02 FF", {0x01, 0x02, 0xFF, 0x51}},
        {"nosum 6C 00 00 00 00 00\ndata 10 20 30 40 50",
         {0x6C, 0, 0, 0, 0, 0, 0x10, 0x20, 0x30, 0x40, 0x50, 0x3F}},
        {"text AB # C", {'A', 'B', ' ', '#', ' ', 'C', 0x4F + 'A' + 'B' + ' ' + '#' + ' ' + 'C' - 0x100}},
        {"count FF FF", {0xFF, 0xFF, 0x4D}},
        {"data 01\nchecksum wrong", {0x01, 0x51}},
        {"data 01\nchecksum 0x12", {0x01, 0x12}},
        {"data 01\nchecksum none", {0x01}},
        {"checksum auto", {0x4F}}, // code without built-in data
    };
    for (const auto& c : cases) {
        Engine engine = engineFor(std::string("frame\n") + c.directives + "\n");
        const Bytes out = download(engine, 'z');
        ASSERT_FALSE(out.empty()) << c.directives;
        EXPECT_EQ(out.front(), 'O') << c.directives;
        EXPECT_EQ(Bytes(out.begin() + 1, out.end()), c.expected) << c.directives;
    }
}

// Reads a record stream the way the host does and returns its receive sum
// just before the checksum byte, and the number of records written.
struct StreamRead {
    // Starts at 0x4F because the host's sum includes the answer byte.
    std::uint8_t rxSum = 0x4F;
    unsigned records = 0;
    std::size_t next = 1; // after the answer
};

// Every record is `size` bytes unless its first byte stands alone. 0xFF is added together with an
// extra 1, which is 0x100 in total, so it leaves the 8-bit sum unchanged. 0x00 stands alone only
// when `zeroIsFiller` is set. A record starting with 'X' ends the stream and is summed but not
// counted. On return `next` indexes the byte that should be the checksum. `at` throws if the
// stream runs past the reply, so a missing end record fails the test instead of reading out of
// range.
StreamRead readStream(const Bytes& out, std::size_t size, bool zeroIsFiller)
{
    StreamRead r;
    for (;;) {
        const std::uint8_t first = out.at(r.next++);
        r.rxSum = static_cast<std::uint8_t>(r.rxSum + first);
        if (first == 0xFF) {
            r.rxSum = static_cast<std::uint8_t>(r.rxSum + 1);
            continue;
        }
        if (first == 0x00 && zeroIsFiller)
            continue;
        for (std::size_t i = 1; i < size; ++i)
            r.rxSum = static_cast<std::uint8_t>(r.rxSum + out.at(r.next++));
        if (first == 'X')
            return r;
        ++r.records;
    }
}

// Each default case gives two records. The `records` directive takes the record size and count,
// followed by bytes whose role only the engine defines. Whatever those bytes are, the reply must
// read cleanly as a stream and end in the host's sum.
TEST(Engine, RecordStreamsPassTheHostsChecksum)
{
    struct Case {
        std::uint8_t code;
        std::size_t size;
        bool zeroIsFiller;
        unsigned records;
        const char* scenario;
    };
    const Case cases[] = {
        {'v', 86, false, 2, ""},
        {'g', 63, true, 2, ""},
        {'h', 25, false, 2, ""},
        {'g', 63, true, 0, "frame\nrecords 63 0 FF 00\n"},
        {'v', 86, false, 5, "frame\nrecords 86 5 FF FF FF\n"},
    };
    for (const auto& c : cases) {
        Engine engine = engineFor(c.scenario);
        const Bytes out = download(engine, c.code);
        const StreamRead r = readStream(out, c.size, c.zeroIsFiller);
        EXPECT_EQ(r.records, c.records) << c.code << " " << c.scenario;
        // Nothing may sit between the end record and the checksum.
        ASSERT_EQ(r.next + 1, out.size()) << "checksum must follow the end record";
        EXPECT_EQ(out.back(), r.rxSum) << c.code << " " << c.scenario;
    }
}

TEST(Engine, RingUploadIsParsedAndVerified)
{
    // The first two bytes hold the ring count (3). They are followed by 3×20 ring bytes and three
    // trailing bytes. `error` 1 makes the host checksum one too high.
    Bytes payload{0x00, 0x03};
    for (int i = 0; i < 60; ++i)
        payload.push_back(static_cast<std::uint8_t>('0' + i % 40));
    payload.insert(payload.end(), {0x12, 0x34, 0x00});

    for (int error : {0, 1}) {
        Engine engine{Scenario{}};
        feedAll(engine, kStatusQuery);
        const Bytes bytes = command('R', payload, error);
        // The answer comes only after the checksum byte.
        const auto before = feedAll(engine, Bytes(bytes.begin(), bytes.end() - 1));
        EXPECT_TRUE(sentBytes(before).empty());
        const auto after = feedAll(engine, {bytes.back()});

        EXPECT_TRUE(hasEvent(after, "upload SR 3 rings"));
        EXPECT_EQ(sentBytes(after), (Bytes{0x4F, 0x4F}));
        ASSERT_EQ(engine.commands().size(), 1u);
        const HostCommand& c = engine.commands().front();
        EXPECT_EQ(c.ringCount, 3u);
        // The stored data is the payload alone, without "ADG", the code or the checksum.
        EXPECT_EQ(c.data, payload);
        const std::string verdict =
            error == 0 ? "host checksum ok"
                       : "host checksum bad expected " + wire::hex(c.expectedChecksum) + " got " +
                             wire::hex(static_cast<std::uint8_t>(c.expectedChecksum + 1));
        EXPECT_TRUE(hasEvent(after, verdict)) << verdict;
    }
}

// 'L' takes exactly 102 data bytes; the reply to an upload is 'O' followed by 0x4F.
TEST(Engine, FancierUploadTakes102Bytes)
{
    Engine engine{Scenario{}};
    feedAll(engine, kStatusQuery);
    const Bytes data(102, 0x41);
    const auto actions = feedAll(engine, command('L', data));
    EXPECT_TRUE(hasEvent(actions, "upload SF 102 bytes"));
    EXPECT_TRUE(hasEvent(actions, "host checksum ok"));
    EXPECT_EQ(sentBytes(actions), (Bytes{0x4F, 0x4F}));
}

// Each status query starts the next frame from the scenario. A silent frame still counts, so after
// three scenario frames the fourth query uses the built-in clock and framesStarted() reports 4.
TEST(Engine, StatusRepliesFollowTheFramesThenTheBuiltInClock)
{
    Engine engine = engineFor("frame\nstatus silent\nframe\nstatus 0x43\nframe\nstatus G\n");
    EXPECT_EQ(sentBytes(feedAll(engine, kStatusQuery)), Bytes{});
    EXPECT_EQ(sentBytes(feedAll(engine, kStatusQuery)), Bytes{0x43});
    EXPECT_EQ(sentBytes(feedAll(engine, kStatusQuery)), Bytes{'G'});
    const auto fourth = feedAll(engine, kStatusQuery);
    EXPECT_EQ(sentBytes(fourth), Bytes{'O'});
    EXPECT_TRUE(hasEvent(fourth, "frame 4 status query (built-in)"));
    EXPECT_EQ(engine.framesStarted(), 4u);
}

// In the second frame the checksum is 0x50, which equals 0x4F+0x01 and not 0xFF+0x01, so the sum
// is seeded with 0x4F even when the answer byte is different.
TEST(Engine, RefusalSendsTheAnswerAloneUnlessDataIsGiven)
{
    Engine engine = engineFor("frame\nanswer C\nframe\nanswer 0xFF\ndata 01\nframe\nanswer silent\n");
    EXPECT_EQ(download(engine, 'l'), Bytes{'C'});
    EXPECT_EQ(download(engine, 'l'), (Bytes{0xFF, 0x01, 0x50}));
    EXPECT_EQ(download(engine, 'l'), Bytes{});
}

// The first byte ('O') waits the answer delay. Each of the other four bytes (three data bytes and
// the checksum) waits the byte delay, giving 250,7,7,7,7. In the later frames silent-after 2 stops
// after 'O' 01 02, and hangup-after 1 stops after 'O' 01 and ends with a Hangup action.
TEST(Engine, DelaysSilenceAndHangupShapeTheReply)
{
    Engine engine = engineFor("frame\nanswer-delay-ms 250\nbyte-delay-ms 7\ndata 01 02 03\n"
                              "frame\ndata 01 02 03\nsilent-after 2\n"
                              "frame\ndata 01 02 03\nhangup-after 1\n");
    feedAll(engine, kStatusQuery);
    const auto first = feedAll(engine, command('v'));
    std::vector<unsigned> delays;
    for (const auto& a : first)
        if (a.kind == Action::Kind::Send)
            delays.push_back(a.delayMs);
    EXPECT_EQ(delays, (std::vector<unsigned>{250, 7, 7, 7, 7}));

    EXPECT_EQ(download(engine, 'v'), (Bytes{'O', 0x01, 0x02}));

    feedAll(engine, kStatusQuery);
    const auto third = feedAll(engine, command('v'));
    ASSERT_FALSE(third.empty());
    EXPECT_EQ(sentBytes(third), (Bytes{'O', 0x01}));
    EXPECT_EQ(third.back().kind, Action::Kind::Hangup);
}

// 00 is ignored on its own. The "A D" that a second 'A' breaks off is ignored as a pair, and the
// full ADGS that follows is answered.
TEST(Engine, StrayBytesAreIgnoredUntilTheStatusQuery)
{
    Engine engine{Scenario{}};
    const auto actions = feedAll(engine, {0x00, 'A', 'D', 'A', 'D', 'G', 'S'});
    EXPECT_EQ(sentBytes(actions), Bytes{'O'});
    EXPECT_EQ(events(actions).front(), "ignored 00");
    EXPECT_TRUE(hasEvent(actions, "ignored 41 44"));
    // A command without its own status query gets no reply.
    feedAll(engine, command('l'));
    const auto again = feedAll(engine, command('l'));
    EXPECT_TRUE(sentBytes(again).empty());
    EXPECT_TRUE(hasEvent(again, "ignored 41 44 47 6C (command without status query)"));
}

TEST(Engine, StatusQueryStartsAfresh)
{
    Engine engine{Scenario{}};
    // Outside a frame the first prefix byte means a newly opened port.
    const auto first = feedAll(engine, kStatusQuery);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front().kind, Action::Kind::DiscardInput);
    // Inside a frame "ADG" may start a command, so only the full query drops the old reply.
    const auto second = feedAll(engine, kStatusQuery);
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.front().kind, Action::Kind::DropPending);
}

// A host that dies inside a frame leaves the clock waiting for the rest: the
// runner tells the engine of the host's silence, and the frame is given up.
TEST(Engine, AFrameTheHostLeftUnfinishedIsGivenUpAfterTheFrameTimeOut)
{
    const struct {
        const char* name;
        Bytes sent; // after the status query
        std::string note;
    } cases[] = {
        {"SF cut in its data", Bytes{'A', 'D', 'G', 'L', 'a', 'a', 'a'},
         "frame 1 given up: the host was silent for 5000 ms with 99 bytes to come; waiting for a status "
         "query"},
        {"SR cut in its count", Bytes{'A', 'D', 'G', 'R', 0x00},
         "frame 1 given up: the host was silent for 5000 ms with 1 byte to come; waiting for a status query"},
        {"GF without its checksum", Bytes{'A', 'D', 'G', 'l'},
         "frame 1 given up: the host was silent for 5000 ms with the checksum to come; waiting for a status "
         "query"},
    };
    for (const auto& c : cases) {
        Engine engine{Scenario{}};
        EXPECT_EQ(engine.quietLimitMs(), 0u) << c.name;
        feedAll(engine, kStatusQuery);
        EXPECT_EQ(engine.quietLimitMs(), 0u) << c.name << ": a status answered is no frame left open";
        feedAll(engine, c.sent);
        EXPECT_EQ(engine.quietLimitMs(), Engine::kFrameTimeoutMs) << c.name;
        std::vector<Action> out;
        engine.quiet(out);
        EXPECT_EQ(events(out), std::vector<std::string>{c.note}) << c.name;
        EXPECT_EQ(engine.quietLimitMs(), 0u) << c.name;
        // The next run's command is answered whole.
        const Bytes reply = download(engine, 'l');
        // 104 = answer + 102-byte record + checksum, which is the whole reply to 'l'.
        ASSERT_EQ(reply.size(), 104u) << c.name;
        EXPECT_EQ(reply.front(), 'O') << c.name;
    }
    // Never, when asked so; and a whole frame leaves nothing to give up.
    Engine never{Scenario{}, 0};
    feedAll(never, kStatusQuery);
    feedAll(never, {'A', 'D', 'G', 'L'});
    EXPECT_EQ(never.quietLimitMs(), 0u);
    Engine whole{Scenario{}};
    download(whole, 'l');
    EXPECT_EQ(whole.quietLimitMs(), 0u);
}

// The reply to 'k' is the answer, six bytes starting with 0x6C, five ring bytes and a checksum.
// The checksum is summed from index 7 with a 0x4F seed, so those six bytes are left out of it.
TEST(Engine, AntennaRingsChangeFromFrameToFrame)
{
    Engine engine{Scenario{}};
    const Bytes first = download(engine, 'k');
    const Bytes second = download(engine, 'k');
    for (const Bytes* out : {&first, &second}) {
        ASSERT_EQ(out->size(), 1 + 6 + 5 + 1u);
        EXPECT_EQ((*out)[1], 0x6C);
        EXPECT_EQ(out->back(), sum8(out->begin() + 7, out->end() - 1, 0x4F))
            << "marker bytes are not counted";
    }
    EXPECT_NE(Bytes(first.begin() + 7, first.end() - 1), Bytes(second.begin() + 7, second.end() - 1));
}

// The reply to 'r' has the same layout as an SR upload: 00 03 followed by three 20-byte rings. The
// reply to 'f' is ten serial bytes, of which exactly one is 0x00.
TEST(Engine, BuiltInRingsAndSerial)
{
    Engine engine{Scenario{}};
    const Bytes rings = download(engine, 'r');
    ASSERT_EQ(rings.size(), 1 + 2 + 3 * 20 + 1u);
    EXPECT_EQ(rings[1], 0x00);
    EXPECT_EQ(rings[2], 0x03);
    EXPECT_EQ(rings.back(), sum8(rings.begin() + 1, rings.end() - 1, 0x4F));

    const Bytes serial = download(engine, 'f');
    ASSERT_EQ(serial.size(), 1 + 10 + 1u);
    EXPECT_EQ(std::count(serial.begin() + 1, serial.end() - 1, 0x00), 1);
}

// Two engines built from the same text give byte-identical replies, so any variation such as the
// 'k' rings must be deterministic.
TEST(Engine, SameScenarioSameBytes)
{
    const std::string text = "frame\nrecords 63 4 FF 00\nframe\nrings 40\nframe\nfancier\nserial\n";
    Engine a = engineFor(text);
    Engine b = engineFor(text);
    for (std::uint8_t code : {'g', 'r', 'l'})
        EXPECT_EQ(download(a, code), download(b, code));
}

} // namespace
} // namespace talvix

// ORVELLE_TRACE's line over an in-memory line: what the trace holds, and
// that the program's line works the same whether the trace can be written
// or not.
#include "core/traced_line.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include <unistd.h>

namespace {

// The clock's bytes arrive when the test says so; a failed line fails every poll.
class MemoryLine final : public orv::Line {
public:
    orv::Bytes sent;
    orv::Bytes arrived;
    bool failed = false;

    bool open(std::int16_t, const serial::LineSettings&, serial::Handshake) override { return open_ = true; }
    bool isOpen() const override { return open_; }
    void close() override { open_ = false; }
    bool write(const orv::Bytes& bytes) override
    {
        sent += bytes;
        return !failed;
    }
    std::optional<int> bytesToSend() override { return 0; }
    bool drain() override { return true; }
    std::optional<int> bytesWaiting() override
    {
        return failed ? std::nullopt : std::optional<int>(static_cast<int>(arrived.size()));
    }
    std::optional<orv::Bytes> takeAll() override
    {
        if (failed)
            return std::nullopt;
        return std::exchange(arrived, {});
    }
    double bytesPerSecond() const override { return 960; }
    std::string deviceFor(std::int16_t port) const override { return "/dev/ttyS" + std::to_string(port - 1); }
    std::string lastError() const override { return failed ? "hung up" : ""; }

private:
    bool open_ = false;
};

struct TraceFile {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("orvelle-trace-" + std::to_string(::getpid()) + ".log");
    ~TraceFile() { std::filesystem::remove(path); }
    wire::Parsed read() const
    {
        std::ifstream in(path, std::ios::binary);
        return wire::parse(std::string(std::istreambuf_iterator<char>(in), {}));
    }
};

const wire::RunHeader kHeader{
    "2026-12-13 09:15:02 +0000", "orvelle 1.0", "Linux 6.1.0", {"orvelle", "P1100RACE1"}};

std::string describe(const wire::Entry& e)
{
    return std::string(1, static_cast<char>(e.tag)) + " " +
           (e.tag == wire::Tag::Note ? e.note : wire::hex(e.bytes));
}

// A read: the command, the clock's answer seen only at the second poll, a
// line that then fails at every poll, the end.
void exchange(orv::TracedLine& line, MemoryLine& memory)
{
    ASSERT_TRUE(line.open(1, serial::LineSettings{}, serial::Handshake::None));
    ASSERT_TRUE(line.write(orv::Bytes("\x02\x81", 2)));
    EXPECT_EQ(line.bytesWaiting(), 0);
    memory.arrived = "\x15\x06";
    EXPECT_EQ(line.bytesWaiting(), 2);
    EXPECT_EQ(line.takeAll(), orv::Bytes("\x15\x06"));
    memory.failed = true;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(line.bytesWaiting(), std::nullopt);
    line.close();
    line.finish(4);
}

TEST(TracedLine, EveryEventInTheSimulatorsFormat)
{
    TraceFile file;
    MemoryLine memory;
    orv::TracedLine line(memory);
    ASSERT_TRUE(line.trace(file.path.string(), kHeader));
    // What the program notes before the line opens (Qt's remarks, a file
    // kept aside) comes after the run's header.
    line.note("qt: QStandardPaths: XDG_RUNTIME_DIR not set");
    exchange(line, memory);

    const wire::Parsed parsed = file.read();
    ASSERT_EQ(parsed.badLine, 0);
    std::vector<std::string> lines;
    for (const auto& e : parsed.entries)
        lines.push_back(describe(e));
    const std::vector<std::string> expected = {
        "# run 2026-12-13 09:15:02 +0000",
        "# program orvelle 1.0 on Linux 6.1.0",
        "# command orvelle P1100RACE1",
        "# qt: QStandardPaths: XDG_RUNTIME_DIR not set",
        "# line /dev/ttyS0 9600,n,8,1 handshaking 0, orvelle",
        "# open /dev/ttyS0 9600,n,8,1 handshaking 0",
        "H 02 81",
        "C 15 06",
        "# line failed: hung up", // once, though every poll failed
        "# close /dev/ttyS0",
        "# exit 4",
    };
    EXPECT_EQ(lines, expected);
    // The answer is dated from the last poll that found nothing, not from
    // when it was taken: a replay then never answers later than the clock.
    EXPECT_GT(parsed.entries[7].micros, parsed.entries[6].micros);
    EXPECT_LE(parsed.entries[7].micros, parsed.entries[8].micros);
}

TEST(TracedLine, WithoutAWritableTraceTheLineWorksTheSame)
{
    MemoryLine traced, plain;
    orv::TracedLine unwritable(traced);
    EXPECT_FALSE(unwritable.trace("/nonexistent-folder/trace.log", kHeader));
    exchange(unwritable, traced);
    orv::TracedLine untraced(plain);
    exchange(untraced, plain);
    EXPECT_EQ(traced.sent, plain.sent);
    EXPECT_EQ(traced.sent, orv::Bytes("\x02\x81", 2));
}

} // namespace

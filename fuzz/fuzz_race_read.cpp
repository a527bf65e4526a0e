// Fuzz target: orvelle's race read against a clock whose side of the line the
// fuzzer writes, on the in-memory line and the virtual clock of the core tests.
//
// Input layout:
//   byte 0   bit 0 old FEN4X.TXT and FENLOG.TXT in the folder, bit 1 a pause
//            that does not wake when bytes arrive, bits 2-3 the disk: 0 sound,
//            1 full after `room` records, 2 the race folder missing, 3 a new
//            file's folder entry cannot be put on disk; bit 4 the line is lost
//            at a virtual time, bit 5 SAIR is pressed at a virtual time, bit 6
//            a slow line (each byte written waits `ms` in the buffer), bit 7
//            a line that never drains
//   byte 1   the record pause of the start argument: byte * 4 ms, at most 999
//   then, as the flags ask: room (1 byte), line lost at (lo hi) * 10 ms,
//   SAIR at (lo hi) * 10 ms, ms per byte (1 byte)
//   the rest the clock's replies: each host write (command, resend, ACK) gets
//            the next reply, played from the moment it was written:
//     E0       the reply ends; what follows answers the next write
//     E1 n     a pause of n * 10 ms before the bytes that follow
//     E2 n     a pause of n ms
//     E3 b     the byte b itself (for E0..E4)
//     E4 n b   n + 1 copies of b
//     any other byte is sent as it stands; bytes with no pause between them
//     arrive together. Once the replies are spent the clock is silent.
//
// Rules checked: the host writes only the race-read command (before its ACK,
// at most 1 + maxResends times) and ACK; each ACK after the first acknowledges
// the one transmission taken since the ACK before it, and when it goes out
// FEN4X.TXT holds exactly the records acknowledged so far and this one, each
// whole with CR LF, in order (so no record is acknowledged before it is
// stored, none twice, none skipped, the end mark never stored); at the end the
// file holds the acknowledged records and at most the one stored after them;
// an earlier read's FEN4X.TXT is kept aside, or left where it was when the
// read ends with 7 before the line is opened; exit status 0 only when the
// last transmission began with the end mark and every record before it is
// stored and acknowledged; the program ends once;
// no stretch of virtual time without a write is longer than the program's own
// bounds allow, and the pause is not called without end.
#include "core_fakes.hpp"
#include "printable.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace orv::fuzz {
namespace {

using test::FakeFiles;
using test::FakeLine;
using test::FakeLoop;
using test::FakeWindow;
using test::Journal;

constexpr char kEndMark = '\x04';
constexpr const char* kOutput = "C:\\RACE1\\FEN4X.TXT";

// Any gap between two writes, or before the first and after the last: the
// settling pause, a send's bound, the record pause, the silence limit and the
// closing message stay well inside it.
constexpr std::int64_t kMaxQuietMs = 30000;
// Resumes of the program in one run; far beyond what 1001 records need.
constexpr long kMaxPauseCalls = 2000000;

std::string printable(const Bytes& bytes, std::size_t limit = 120)
{
    return fuzzing::printable(bytes, limit);
}

[[noreturn]] void finding(const std::string& rule, const Journal& journal)
{
    std::fprintf(stderr, "\n*** FINDING: %s\n    at virtual %lld ms; the last of the journal:\n",
                 rule.c_str(), static_cast<long long>(journal.now));
    const std::size_t from = journal.entries.size() > 12 ? journal.entries.size() - 12 : 0;
    for (std::size_t i = from; i < journal.entries.size(); ++i)
        std::fprintf(stderr, "    %s\n", journal.entries[i].c_str());
    std::abort();
}

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    std::uint8_t byte() { return empty() ? 0 : data_[at_++]; }
    unsigned word()
    {
        const unsigned low = byte();
        return low | (static_cast<unsigned>(byte()) << 8);
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

struct Chunk {
    std::int64_t afterMs;
    Bytes bytes;
};
using Reply = std::vector<Chunk>;

std::vector<Reply> readReplies(Reader& in)
{
    std::vector<Reply> replies(1);
    std::int64_t at = 0;
    bool fresh = true; // the next byte starts a chunk of its own
    const auto put = [&](char c) {
        Reply& r = replies.back();
        if (fresh || r.empty())
            r.push_back({at, {}});
        r.back().bytes += c;
        fresh = false;
    };
    while (!in.empty()) {
        const std::uint8_t op = in.byte();
        switch (op) {
        case 0xE0:
            replies.emplace_back();
            at = 0;
            fresh = true;
            break;
        case 0xE1:
            at += in.byte() * 10;
            fresh = true;
            break;
        case 0xE2:
            at += in.byte();
            fresh = true;
            break;
        case 0xE3: put(static_cast<char>(in.byte())); break;
        case 0xE4: {
            const int count = in.byte() + 1;
            const char b = static_cast<char>(in.byte());
            for (int i = 0; i < count; ++i)
                put(b);
            break;
        }
        default: put(static_cast<char>(op)); break;
        }
    }
    return replies;
}

// The line with the fuzzer's clock on it, checking each write as it goes out.
class FuzzLine : public FakeLine {
public:
    FuzzLine(Journal& journal, FakeFiles& files, std::vector<Reply> replies, int maxCommands)
        : FakeLine(journal), journal_(journal), files_(files), replies_(std::move(replies)),
          maxCommands_(maxCommands)
    {
        clock.answers = {std::nullopt}; // the scripted clock says nothing of its own
        clock.endMark = false;
    }

    bool write(const Bytes& bytes) override
    {
        const bool handedOver = FakeLine::write(bytes);
        if (!handedOver || bytes.empty())
            return handedOver;
        if (journal_.now - lastWriteAt > kMaxQuietMs)
            finding("no write for " + std::to_string(journal_.now - lastWriteAt) + " ms", journal_);
        lastWriteAt = journal_.now;
        if (bytes == test::raceReadCommand) {
            if (acked)
                finding("race-read command after the ACK that settled the answer", journal_);
            if (++commands > maxCommands_)
                finding("race-read command sent " + std::to_string(commands) + " times", journal_);
        } else if (bytes == test::ack) {
            takenSinceAck_ = false;
            if (!acked) {
                if (commands == 0)
                    finding("ACK before any race-read command", journal_);
                acked = true;
            } else {
                recordAck();
            }
        } else {
            finding("the host wrote " + test::hex(bytes), journal_);
        }
        play();
        return true;
    }

    std::optional<Bytes> takeAll() override
    {
        std::optional<Bytes> taken = FakeLine::takeAll();
        if (!taken || taken->empty() || !acked)
            return taken;
        // What is taken between two ACKs is one transmission, however many
        // takes it needed.
        if (takenSinceAck_)
            takes.back() += *taken;
        else
            takes.push_back(*taken);
        takenSinceAck_ = true;
        return taken;
    }

    int commands = 0;
    bool acked = false;       // the answer to the command settled with ACK
    std::size_t acks = 0;     // records acknowledged
    std::vector<Bytes> takes; // transmissions taken after the settling ACK
    std::int64_t lastWriteAt = 0;

    Bytes acknowledged; // the records acknowledged, each with CR LF

private:
    const Bytes& output() const
    {
        static const Bytes none;
        const auto f = files_.files.find(output_);
        return f == files_.files.end() ? none : f->second;
    }

    void recordAck()
    {
        ++acks;
        if (takes.size() != acks)
            finding("ACK " + std::to_string(acks) + " after " + std::to_string(takes.size()) +
                        " transmissions: a record skipped or acknowledged twice",
                    journal_);
        const Bytes& record = takes.back();
        if (record.empty() || record.front() == kEndMark)
            finding("the end mark acknowledged as a record", journal_);
        acknowledged += record;
        acknowledged += "\r\n";
        if (output() != acknowledged)
            finding("record " + std::to_string(acks) + " \"" + printable(record) +
                        "\" acknowledged while FEN4X.TXT holds \"" + printable(output()) + "\"",
                    journal_);
    }

    void play()
    {
        if (next_ >= replies_.size())
            return;
        for (Chunk& c : replies_[next_])
            arrives(journal_.now + c.afterMs, std::move(c.bytes));
        ++next_;
    }

    Journal& journal_;
    FakeFiles& files_;
    const std::string output_ = kOutput;
    std::vector<Reply> replies_;
    std::size_t next_ = 0;
    bool takenSinceAck_ = false;
    int maxCommands_;
};

void check(bool rule, const std::string& what, const Journal& journal)
{
    if (!rule)
        finding(what, journal);
}

void run(const std::uint8_t* data, std::size_t size)
{
    Reader in(data, size);
    const std::uint8_t flags = in.byte();
    const int readDelay = std::min(in.byte() * 4, 999);
    const int disk = (flags >> 2) & 3;
    const int room = disk == 1 ? in.byte() : -1;
    const std::int64_t lostAt = flags & 0x10 ? in.word() * 10ll : -1;
    const std::int64_t sairAt = flags & 0x20 ? in.word() * 10ll : -1;
    const std::int64_t msPerByte = flags & 0x40 ? in.byte() : 0;

    Journal journal;
    FakeFiles files(journal);
    RaceReadTiming timing;
    FuzzLine line(journal, files, readReplies(in), 1 + timing.maxResends);
    FakeLoop loop(journal, line);
    loop.resumeLimit = kMaxPauseCalls;
    FakeWindow window;
    Program program(line, loop, files, window, window, window);
    program.raceTiming = timing;

    char argument[16];
    std::snprintf(argument, sizeof argument, "P1%03dRACE1", readDelay);
    program.startArgument = argument;
    std::vector<ExitStatus> ends;
    std::int64_t endedAt = -1;
    program.onEnd = [&](ExitStatus how) {
        ends.push_back(how);
        endedAt = journal.now;
    };
    loop.wakesOnBytes = !(flags & 0x02);
    if (disk != 2)
        files.folders.insert("C:\\RACE1");
    files.room = room;
    files.syncFails = disk == 3;
    if (flags & 0x01) {
        files.files[kOutput] = "old\r\n";
        files.files["C:\\RACE1\\FENLOG.TXT"] = "old\r\n";
    }
    line.lostAt = lostAt;
    line.msPerByte = msPerByte;
    line.neverDrains = (flags & 0x80) != 0;
    if (sairAt >= 0)
        loop.at(sairAt, [&] { program.exitPressed(); });

    program.readRacePressed();
    loop.run(program);
    check(loop.resumes < kMaxPauseCalls,
          "the program was resumed " + std::to_string(loop.resumes) + " times: a wait without end", journal);

    check(ends.size() == 1, "the program ended " + std::to_string(ends.size()) + " times", journal);
    const ExitStatus status = ends.front();
    check(endedAt - line.lastWriteAt <= kMaxQuietMs,
          "the program ended " + std::to_string(endedAt - line.lastWriteAt) + " ms after its last write",
          journal);
    check(!line.isOpen(), "the line is open after the end", journal);
    check(status == ExitStatus::OldFilesNotDeleted || !files.files.count("C:\\RACE1\\FENLOG.TXT"),
          "the old FENLOG.TXT is still there", journal);
    if (flags & 0x01) {
        bool oldKept = false;
        for (const auto& [path, bytes] : files.files)
            oldKept = oldKept || (path.rfind("C:\\RACE1\\FEN4X-", 0) == 0 && bytes == "old\r\n");
        const auto left = files.files.find(kOutput);
        oldKept = oldKept || (status == ExitStatus::OldFilesNotDeleted && left != files.files.end() &&
                              left->second == "old\r\n");
        check(oldKept, "the earlier read's records are gone", journal);
    }

    const auto f = files.files.find(kOutput);
    const Bytes output = f == files.files.end() ? Bytes() : f->second;
    const bool exists = f != files.files.end();
    const std::size_t acks = line.acks;
    const bool oneMoreStored =
        line.takes.size() > acks && output == line.acknowledged + line.takes[acks] + "\r\n";
    check(output == line.acknowledged || oneMoreStored,
          "FEN4X.TXT holds \"" + printable(output) + "\" after " + std::to_string(acks) +
              " acknowledged records",
          journal);
    check(!oneMoreStored || line.takes[acks].front() != kEndMark, "the end mark stored as a record", journal);
    check(exists == !output.empty(), "an empty FEN4X.TXT is left", journal);

    if (status == ExitStatus::Complete) {
        check(line.acked, "status 0 without the answer settled", journal);
        check(!line.takes.empty() && line.takes.back().front() == kEndMark,
              "status 0 without the end mark as the last transmission", journal);
        check(line.takes.size() == acks + 1, "status 0 with a transmission neither stored nor the end mark",
              journal);
        check(output == line.acknowledged, "status 0 with a record stored but not acknowledged", journal);
    }

    static const bool trace = std::getenv("ORV_FUZZ_TRACE") != nullptr;
    if (trace) {
        std::fprintf(stderr,
                     "exit status %d at %lld ms: %d commands, %zu records acknowledged, FEN4X.TXT \"%s\"\n",
                     static_cast<int>(status), static_cast<long long>(endedAt), line.commands, acks,
                     printable(output, 80).c_str());
        for (const std::string& e : journal.entries)
            std::fprintf(stderr, "  %s\n", e.c_str());
    }
}

} // namespace
} // namespace orv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    orv::fuzz::run(data, size);
    return 0;
}

// Fuzz target: every kordlink command against a clock whose side of the line
// the fuzzer writes.
//
// Input layout:
//   byte 0      the command, index into kCommands
//   byte 1      bit 0 port missing, bit 1 line settings refused, bit 2 output
//               file cannot be created, bit 3 input file missing, bit 4 COM2,
//               bit 5 KORDLINK_TIMEOUT of 2 s (and no user who holds Escape)
//   S commands: a 16-bit little-endian length, then that many bytes of input file
//   the rest    the clock's script, one item per byte (below); any other byte
//               is sent as it stands
//     F0 b      send b (for bytes F0..F8)
//     F1 n      silence of n * 20 ms
//     F2 lo hi  Escape pressed at virtual time (lo + 256 hi) * 10 ms
//     F3 k lo hi  key k pressed at that time
//     F4        a byte lost: the read times out and Escape is pressed
//     F5 e      checksum byte: the sum of what the host read since it last wrote, plus e
//     F6        the line vanishes once the script is spent
//     F7 n b    n + 1 copies of b
//     F8        Escape pressed when the host reaches this point
// When the script is spent, or no line is there to play it, the user holds
// Escape down (or the time limit ends each wait), so every run ends.
#include "command_line.hpp"
#include "fake_line.hpp"
#include "fuzz_support.hpp"

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kord::fuzz {
namespace {

constexpr const char* kCommands[] = {"GS", "GF", "GR", "GV", "GC", "GH", "GD", "GE", "SF", "SR", "SD", "RR"};
constexpr std::size_t kCommandCount = sizeof kCommands / sizeof kCommands[0];

constexpr std::size_t kFlightSize = 86 + 2;
constexpr std::size_t kClockedSize = 63 + 2;
constexpr std::size_t kHistorySize = 25 + 2;
constexpr std::size_t kFancierFile = 104;
constexpr std::size_t kSerialFile = 10;
constexpr std::size_t kAntennaLine = 12;
const std::string kError = "Error";

void readScript(ByteReader& in, test::FakeLine& clock)
{
    while (!in.empty()) {
        const std::uint8_t op = in.byte();
        switch (op) {
        case 0xF0: clock.clockSends({in.byte()}); break;
        case 0xF1: clock.clockSilentFor(in.byte() * 20ull); break;
        case 0xF2: clock.pressEscapeAt(in.word() * 10ull); break;
        case 0xF3: {
            const int key = in.byte();
            clock.typeKeyAt(in.word() * 10ull, key);
            break;
        }
        case 0xF4: clock.clockLosesAByte(); break;
        case 0xF5: clock.clockSendsChecksum(in.byte()); break;
        case 0xF6: clock.lineVanishesAfterScript(); break;
        case 0xF7: {
            const unsigned count = in.byte() + 1u;
            const std::uint8_t b = in.byte();
            for (unsigned i = 0; i < count; ++i)
                clock.clockSends({b});
            break;
        }
        case 0xF8: clock.escapeWhenReached(); break;
        default: clock.clockSends({op}); break;
        }
    }
}

bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Stream records as the file holds them: fixed size, CR LF last, never
// beginning with a filler or the end record's 'X'.
bool recordsOf(const std::string& s, std::size_t from, std::size_t to, std::size_t size, bool zeroIsFiller)
{
    if ((to - from) % size != 0)
        return false;
    for (std::size_t at = from; at < to; at += size) {
        const auto first = static_cast<unsigned char>(s[at]);
        if (first == 0xFF || first == 'X' || (zeroIsFiller && first == 0x00))
            return false;
        if (s[at + size - 2] != '\r' || s[at + size - 1] != '\n')
            return false;
    }
    return true;
}

// GD and GE: flight records, then clocked-pigeon records, in s[0, end).
bool flightsThenClocked(const std::string& s, std::size_t end)
{
    for (std::size_t flights = 0; flights <= end; flights += kFlightSize)
        if (recordsOf(s, 0, flights, kFlightSize, false) && recordsOf(s, flights, end, kClockedSize, true))
            return true;
    return false;
}

bool fancierFile(const std::string& s, std::size_t at)
{
    // Zeros of the record are written as spaces.
    return s.size() - at == kFancierFile && s.compare(at + 56, 2, "\r\n") == 0 &&
           s.find('\0', at) == std::string::npos;
}

bool ringListFile(const std::string& s)
{
    if (s.size() < 6 || s.compare(4, 2, "\r\n") != 0)
        return false;
    for (int i = 0; i < 4; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i])))
            return false;
    const std::size_t count = std::stoul(s.substr(0, 4));
    if (count > kord::kRingTableSize || s.size() != 6 + 28 * count)
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string line = s.substr(6 + 28 * i, 28);
        if (line[2] != '-' || line[5] != '-' || line[16] != ' ' || line.compare(26, 2, "\r\n") != 0)
            return false;
        for (int d = 18; d < 26; ++d)
            if (!std::isxdigit(static_cast<unsigned char>(line[d])) ||
                std::islower(static_cast<unsigned char>(line[d])))
                return false;
    }
    return true;
}

bool antennaLines(const std::string& s, std::size_t end)
{
    if (end % kAntennaLine != 0)
        return false;
    for (std::size_t at = 0; at < end; at += kAntennaLine) {
        for (std::size_t d = 0; d < 10; ++d) {
            const auto c = static_cast<unsigned char>(s[at + d]);
            if (!std::isxdigit(c) || std::islower(c))
                return false;
        }
        if (s.compare(at + 10, 2, "\r\n") != 0)
            return false;
    }
    return true;
}

// The bytes a download or RR may send: status queries, each one that the
// clock answered followed by "ADG", the next command code and their sum.
bool framesSound(const std::string& cmd, const std::vector<std::uint8_t>& sent)
{
    std::string codes;
    if (cmd == "GF")
        codes = "l";
    else if (cmd == "GR")
        codes = "r";
    else if (cmd == "GV")
        codes = "v";
    else if (cmd == "GC")
        codes = "g";
    else if (cmd == "GH")
        codes = "h";
    else if (cmd == "GD")
        codes = "vgf";
    else if (cmd == "GE")
        codes = "vgl";
    else if (cmd == "RR")
        codes = std::string(sent.size() / 9 + 1, 'k');
    const std::string wire(sent.begin(), sent.end());
    std::size_t at = 0;
    for (std::size_t frame = 0; at < wire.size(); ++frame) {
        if (wire.compare(at, 4, "ADGS") != 0)
            return false;
        at += 4;
        if (at == wire.size())
            break;
        if (frame >= codes.size())
            return false;
        const char code = codes[frame];
        const char sum = static_cast<char>('A' + 'D' + 'G' + code);
        if (wire.compare(at, 5, std::string{'A', 'D', 'G', code, sum}) != 0)
            return false;
        at += 5;
    }
    return true;
}

// --- A model of every exchange ----------------------------------------------
// Rebuilt from what the host took off the line between its writes, with the
// documented rules: a status query answered 'O' or the step fails with
// "Error"; an answer other than 'O' ends the command (lost or 0xFF 7, 'G' 8,
// 'C' 10, else 9); a data byte lost to Escape ends the frame at once as a
// wrong checksum does (an incomplete record is not written); at a record
// start 0xFF (and 0x00 in GC) is a filler, a lost byte there adds 1 to the
// sum, and two lost in a row end with "Error"; the checksum byte must arrive
// and equal 'O' plus the sum.

using Received = test::FakeLine::Received;
using Bytes = std::vector<Received>;

struct Expected {
    int code;
    std::string output;
};

// How one step ended: the command with it, or going on to the next step.
struct Step {
    bool ends;
    int code;
    std::string output; // what the step adds to the file
    std::size_t used;   // bytes of its data it took
};

std::uint8_t valueOf(const Received& r) { return r.lost ? 0xFF : r.byte; }

class Summer {
public:
    std::uint8_t take(const Received& r)
    {
        if (!r.lost)
            sum_ = static_cast<std::uint8_t>(sum_ + r.byte);
        return valueOf(r);
    }
    void add(std::uint8_t b) { sum_ = static_cast<std::uint8_t>(sum_ + b); }
    // A checksum byte lost to Escape never passes.
    bool closes(const Bytes& rx, std::size_t at) const
    {
        return at < rx.size() && !rx[at].lost && rx[at].byte == sum_;
    }

private:
    std::uint8_t sum_ = 'O';
};

int refusal(const Received& answer)
{
    switch (valueOf(answer)) {
    case 0xFF: return 7;
    case 'G': return 8;
    case 'C': return 10;
    default: return 9;
    }
}

// A block of data followed by the checksum; `format` makes the file's text.
// A byte lost inside it ends the step at once with "Error".
template <typename Format>
std::optional<Step> block(const Bytes& rx, std::size_t size, Format format)
{
    Summer sum;
    std::vector<std::uint8_t> data;
    for (std::size_t i = 1; i <= size; ++i) {
        if (i >= rx.size())
            return std::nullopt;
        if (rx[i].lost)
            return Step{true, 6, kError, i + 1};
        data.push_back(sum.take(rx[i]));
    }
    if (rx.size() < 1 + size + 1)
        return std::nullopt;
    if (!sum.closes(rx, 1 + size))
        return Step{true, 6, kError, 2 + size};
    return Step{false, 0, format(data), 2 + size};
}

std::string spaced(const std::vector<std::uint8_t>& data, std::size_t from, std::size_t to)
{
    std::string out;
    for (std::size_t i = from; i < to; ++i)
        out += data[i] == 0x00 ? ' ' : static_cast<char>(data[i]);
    return out;
}

std::optional<Step> fancierData(const Bytes& rx)
{
    return block(rx, 102, [](const auto& d) { return spaced(d, 0, 56) + "\r\n" + spaced(d, 56, 102); });
}

std::optional<Step> serialBlock(const Bytes& rx)
{
    return block(rx, 10, [](const auto& d) { return spaced(d, 0, 10); });
}

std::optional<Step> ringList(const Bytes& rx)
{
    for (std::size_t i = 1; i <= 2; ++i) {
        if (i >= rx.size())
            return std::nullopt;
        if (rx[i].lost)
            return Step{true, 6, kError, i + 1};
    }
    Summer sum;
    const unsigned high = sum.take(rx[1]);
    const unsigned count = high * 256u + sum.take(rx[2]);
    if (count > kord::kRingTableSize)
        return Step{true, 6, kError, 3};
    return block(rx, 2 + 20 * count, [count](const auto& d) {
        char text[16];
        std::snprintf(text, sizeof text, "%04u\r\n", count);
        std::string file = text;
        for (unsigned r = 0; r < count; ++r) {
            const auto* b = d.data() + 2 + 20 * r;
            std::string line(b, b + 2);
            line += '-';
            line.append(b + 2, b + 4);
            line += '-';
            line.append(b + 4, b + 14);
            line += ' ';
            line += static_cast<char>(b[14]);
            std::snprintf(text, sizeof text, "%02X%02X%02X%02X\r\n", b[15], b[16], b[17], b[18]);
            file += line + text;
        }
        return file;
    });
}

std::optional<Step> stream(const Bytes& rx, std::size_t size, bool zeroIsFiller)
{
    Summer sum;
    std::string file;
    bool lostBefore = false;
    std::size_t at = 1;
    for (;;) {
        if (at >= rx.size())
            return std::nullopt;
        const Received first = rx[at++];
        if (first.lost) {
            if (lostBefore)
                return Step{true, 6, file + kError, at};
            lostBefore = true;
            sum.add(1);
            continue;
        }
        lostBefore = false;
        sum.take(first);
        if (first.byte == 0xFF) {
            sum.add(1);
            continue;
        }
        if (first.byte == 0x00 && zeroIsFiller)
            continue;
        std::string record(1, static_cast<char>(first.byte));
        for (std::size_t i = 1; i < size; ++i) {
            if (at >= rx.size())
                return std::nullopt;
            if (rx[at].lost) // the incomplete record is not written
                return Step{true, 6, file + kError, at + 1};
            record += static_cast<char>(sum.take(rx[at++]));
        }
        if (first.byte == 'X')
            break;
        file += record + "\r\n";
    }
    if (!sum.closes(rx, at))
        return Step{true, 6, file + kError, at + 1};
    return Step{false, 0, file, at + 1};
}

// An upload's data went out: the clock's answer, then its checksum byte.
std::optional<Step> uploadVerdict(const Bytes& rx)
{
    if (rx.size() < 2)
        return std::nullopt;
    if (valueOf(rx[1]) != 'O')
        return Step{true, 6, kError, 2};
    return Step{false, 0, "", 2};
}

enum class Kind { Fancier, Rings, Flights, Clocked, History, Serial, SendFancier, SendRings };

std::optional<Step> data(Kind kind, const Bytes& rx)
{
    switch (kind) {
    case Kind::Fancier: return fancierData(rx);
    case Kind::Rings: return ringList(rx);
    case Kind::Flights: return stream(rx, 86, false);
    case Kind::Clocked: return stream(rx, 63, true);
    case Kind::History: return stream(rx, 25, false);
    case Kind::Serial: return serialBlock(rx);
    default: return uploadVerdict(rx);
    }
}

// Replays the run from what the host took off the line. Empty when the run
// cannot be followed that way (no line, no file); `misplaced` when the host
// took more or fewer bytes than the exchange holds.
class Replay {
public:
    Replay(const test::FakeLine& clock) : clock_(clock) {}
    bool misplaced = false;

    std::optional<Expected> run(const std::string& cmd)
    {
        if (clock_.written.empty())
            return std::nullopt; // no line: the port never opened, or a file failed
        if (cmd == "GS") {
            const Bytes* rx = takenAfter(4);
            if (!rx || rx->size() != 1 || clock_.written.size() != 4)
                return wrong();
            used_ = 1;
            const bool ready = valueOf((*rx)[0]) == 'O';
            return finish(Expected{ready ? 0 : 6, ready ? "OK" : kError});
        }
        if (cmd == "RR")
            return antenna();
        std::vector<Kind> steps;
        if (cmd == "GF")
            steps = {Kind::Fancier};
        else if (cmd == "GR")
            steps = {Kind::Rings};
        else if (cmd == "GV")
            steps = {Kind::Flights};
        else if (cmd == "GC")
            steps = {Kind::Clocked};
        else if (cmd == "GH")
            steps = {Kind::History};
        else if (cmd == "GD")
            steps = {Kind::Flights, Kind::Clocked, Kind::Serial};
        else if (cmd == "GE")
            steps = {Kind::Flights, Kind::Clocked, Kind::Fancier};
        else if (cmd == "SF")
            steps = {Kind::SendFancier};
        else if (cmd == "SR")
            steps = {Kind::SendRings};
        else
            steps = {Kind::SendFancier, Kind::SendRings};

        std::string file;
        std::size_t frame = 0; // bytes written before this step
        for (const Kind kind : steps) {
            if (kind == Kind::SendRings && clock_.written.size() == frame)
                return std::nullopt; // a ring count refused before sending: fuzz_input_files checks it
            const Bytes* status = takenAfter(frame + 4);
            if (!status || status->size() != 1)
                return wrong();
            used_ += 1;
            if (valueOf((*status)[0]) != 'O')
                return finish(Expected{6, file + kError});
            // The data or the command's checksum is the last byte of the frame.
            std::size_t end = frame + 9;
            if (kind == Kind::SendFancier)
                end = frame + 8 + 102 + 1;
            else if (kind == Kind::SendRings)
                end = clock_.written.size();
            const Bytes* rx = takenAfter(end);
            if (!rx || rx->empty())
                return wrong();
            if (valueOf((*rx)[0]) != 'O') {
                used_ += 1;
                return finish(Expected{refusal((*rx)[0]), file});
            }
            const auto step = data(kind, *rx);
            if (!step || step->used != rx->size())
                return wrong();
            used_ += step->used;
            file += step->output;
            if (step->ends)
                return finish(Expected{step->code, kind >= Kind::SendFancier ? kError : file});
            frame = end;
        }
        return finish(Expected{0, steps.back() >= Kind::SendFancier ? "OK" : file});
    }

private:
    // RR: cycles of status query, command 'k', marker, (five skipped after
    // 'l'), five code bytes and a checksum over 'O' and the code.
    std::optional<Expected> antenna()
    {
        std::string file;
        for (std::size_t frame = 0;; frame += 9) {
            if (clock_.written.size() == frame)
                return finish(Expected{0, file}); // Escape at the console
            const Bytes* status = takenAfter(frame + 4);
            if (!status || status->size() != 1)
                return wrong();
            used_ += 1;
            if (valueOf((*status)[0]) != 'O')
                return finish(Expected{6, file + kError});
            const Bytes* rx = takenAfter(frame + 9);
            if (!rx || rx->empty())
                return wrong();
            const Bytes& r = *rx;
            used_ += r.size();
            if (valueOf(r[0]) != 'O')
                return r.size() == 1 ? finish(Expected{refusal(r[0]), file}) : wrong();
            if (r.size() < 2)
                return wrong();
            const std::uint8_t marker = valueOf(r[1]);
            if (marker == 0xFF)
                return r.size() == 2 ? finish(Expected{6, file + kError}) : wrong();
            const std::size_t code = marker == 'l' ? 7 : 2;
            // A byte of the ring lost to Escape ends RR as a wrong checksum does.
            for (std::size_t i = 2; i < code + 5; ++i) {
                if (i >= r.size())
                    return wrong();
                if (r[i].lost)
                    return r.size() == i + 1 ? finish(Expected{6, file}) : wrong();
            }
            if (r.size() != code + 6)
                return wrong();
            Summer sum;
            char line[16];
            std::uint8_t b[5];
            for (int i = 0; i < 5; ++i)
                b[i] = sum.take(r[code + i]);
            if (!sum.closes(r, code + 5))
                return finish(Expected{6, file});
            std::snprintf(line, sizeof line, "%02X%02X%02X%02X%02X\r\n", b[0], b[1], b[2], b[3], b[4]);
            file += line;
        }
    }

    const Bytes* takenAfter(std::size_t written) const
    {
        for (const auto& t : clock_.taken)
            if (t.afterWritten == written)
                return &t.bytes;
        return nullptr;
    }

    std::optional<Expected> wrong()
    {
        misplaced = true;
        return std::nullopt;
    }

    // Every byte the host took belongs to a step of the model.
    std::optional<Expected> finish(Expected e)
    {
        std::size_t all = 0;
        for (const auto& t : clock_.taken)
            all += t.bytes.size();
        if (all != used_)
            return wrong();
        return e;
    }

    const test::FakeLine& clock_;
    std::size_t used_ = 0;
};

// What the output file may hold for this command and exit code.
const char* outputRuleBroken(const std::string& cmd, int code, const std::string& out,
                             const std::string& console)
{
    const bool refused = code >= 7 && code <= 10;
    const bool failed = code == 6;
    if (code != 0 && !failed && !refused)
        return nullptr; // file codes: checked by the caller
    // Without a trailing "Error", where one belongs.
    std::size_t body = out.size();
    if (failed) {
        if (endsWith(out, kError))
            body -= kError.size();
        else if (cmd != "RR") // RR's bad ring checksum ends without it
            return "exit code 6 without \"Error\" at the end of the file";
    }

    if (cmd == "GS" || cmd[0] == 'S') {
        if (code == 0 && out != "OK")
            return "exit code 0 without \"OK\" as the whole file";
        if (failed && out != kError)
            return "exit code 6 with more than \"Error\" in the file";
        if (refused && !out.empty())
            return "a refused command left bytes in the file";
        return nullptr;
    }
    if (cmd == "GF" || cmd == "GR") {
        if (code == 0 && !(cmd == "GF" ? fancierFile(out, 0) : ringListFile(out)))
            return cmd == "GF" ? "GF ended 0 without a 104-byte fancier data file"
                               : "GR ended 0 without a ring list of 6 + 28 * count bytes";
        if (failed && out != kError)
            return "exit code 6 with more than \"Error\" in the file";
        if (refused && !out.empty())
            return "a refused command left bytes in the file";
        return nullptr;
    }
    if (cmd == "GV" || cmd == "GC" || cmd == "GH") {
        if (refused && !out.empty())
            return "a refused command left bytes in the file";
        const std::size_t size = cmd == "GV" ? kFlightSize : cmd == "GC" ? kClockedSize : kHistorySize;
        if (!recordsOf(out, 0, body, size, cmd == "GC"))
            return "the file is not whole records of the stream";
        return nullptr;
    }
    if (cmd == "GD" || cmd == "GE") {
        std::size_t streams = body;
        if (code == 0) {
            const std::size_t last = cmd == "GD" ? kSerialFile : kFancierFile;
            if (body < last)
                return "exit code 0 without the last section";
            streams = body - last;
            if (cmd == "GE" && !fancierFile(out, streams))
                return "GE ended 0 without the fancier data last";
            if (cmd == "GD" && out.find('\0', streams) != std::string::npos)
                return "GD's serial block kept a 0x00";
        }
        if (!flightsThenClocked(out, streams))
            return "the file is not flight records then clocked-pigeon records";
        return nullptr;
    }
    // RR
    if (!antennaLines(out, body))
        return "the file is not antenna lines of ten hexadecimal digits";
    if (code == 0 && !endsWith(console, "done"))
        return "RR ended 0 without \"done\" on the console";
    return nullptr;
}

} // namespace
} // namespace kord::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kord::fuzz;
    if (size < 2)
        return 0;
    ByteReader in(data, size);
    const std::string command = kCommands[in.byte() % kCommandCount];
    const std::uint8_t flags = in.byte();
    const bool upload = command[0] == 'S';

    kord::test::FakeLine clock;
    const bool timeLimit = flags & 0x20;
    clock.waitLimitMs = timeLimit ? 2000 : 0;
    clock.userHoldsEscapeWhenSpent = !timeLimit;
    clock.recordEvents = false;
    clock.portExists = !(flags & 0x01);
    clock.settingsRefused = flags & 0x02;
    const bool outputFails = flags & 0x04;
    const bool inputMissing = upload && (flags & 0x08);
    const std::string port = (flags & 0x10) ? "2" : "1";

    const std::string outPath = scratch().file(outputFails ? "missing/out.txt" : "out.txt");
    const std::string inPath = scratch().file("in.txt");
    std::remove(inPath.c_str());
    std::remove(outPath.c_str());
    bool inputRefused = false;
    if (upload) {
        const std::string file = in.take(in.word());
        if (!inputMissing)
            kord::test::writeFile(inPath, file);
        // Inputs the uploads refuse before anything: fuzz_input_files checks how.
        inputRefused = !inputMissing && uploadVerdict(command, file) == UploadVerdict::Refused;
    }
    readScript(in, clock);

    std::vector<const char*> argv{"kordlink", port.c_str(), command.c_str(), outPath.c_str()};
    if (upload)
        argv.push_back(inPath.c_str());

    const int code =
        kord::RunKordlink(clock, static_cast<int>(argv.size()), argv.data(), timeLimit ? "2" : nullptr);

    const std::string out = outputFails ? std::string() : kord::test::readFile(outPath);
    trace(command, code, out, clock.written.size());
    switch (code) {
    case 0:
    case 2:
    case 4:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10: break;
    default: finding("exit code outside 0, 2, 4, 6-10", command, code, out);
    }
    const bool fileFails = outputFails || inputMissing || inputRefused;
    if ((code == 4) != fileFails)
        finding(fileFails ? "a file that cannot be opened or an input refused did not give 4"
                          : "exit code 4 with both files sound",
                command, code, out);
    if (fileFails && !clock.written.empty())
        finding("bytes sent with a file that cannot be opened or an input refused", command, code, out);
    // A port that does not open ends the command at once: "Error", nothing
    // sent, no wait.
    if (!clock.portExists && !fileFails && (code != 6 || out != kError || clock.now != 0))
        finding("a port that does not open did not end the command at once with \"Error\"", command, code,
                out);
    if (!upload && !framesSound(command, clock.written))
        finding("bytes on the line out of frame: \"" +
                    printable({clock.written.begin(), clock.written.end()}) + "\"",
                command, code, out);
    Replay replay(clock);
    if (const auto expected = replay.run(command)) {
        trace(command + " (model)", expected->code, expected->output, clock.written.size());
        if (code != expected->code || out != expected->output)
            finding("the model gives exit code " + std::to_string(expected->code) + " and \"" +
                        printable(expected->output) + "\"",
                    command, code, out);
    } else if (replay.misplaced) {
        finding("the host took more or fewer bytes than the exchange holds", command, code, out);
    }
    if (const char* rule = outputRuleBroken(command, code, out, clock.console))
        finding(rule, command, code, out);
    return 0;
}

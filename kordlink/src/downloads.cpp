// The G commands: data read out of the clock into the output file.
#include "commands.hpp"
#include "exit_codes.hpp"
#include "files.hpp"
#include "session.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <vector>

namespace kord {

namespace {

constexpr std::uint8_t kFancierCode = 0x6C; // 'l'
constexpr std::uint8_t kRingsCode = 0x72;   // 'r'
constexpr std::uint8_t kSerialCode = 0x66;  // 'f'
constexpr std::uint8_t kEndRecord = 'X';
constexpr unsigned kStepPauseMs = 2000;
constexpr std::size_t kSerialSize = 10;

struct StreamKind {
    std::uint8_t code;
    std::size_t recordSize;
    bool dropsZeroAtStart; // clocked pigeons: a 0x00 between records is filler
};
constexpr StreamKind kFlights{0x76, 86, false};
constexpr StreamKind kClockedPigeons{0x67, 63, true};
constexpr StreamKind kClockedHistory{0x68, 25, false};

int failureExit(OutputFile& out)
{
    out.write("Error");
    out.close();
    return kExchangeFailed;
}

int closeAfterSuccess(OutputFile& out) { return out.close() ? kOk : kFileFailed; }

// Status query, command, host checksum and the clock's answer. False when the
// clock was not ready; a refusal of the command ends the process.
bool preamble(Link& link, std::uint8_t code)
{
    if (!link.StartCommand(code))
        return false;
    link.SendChecksum();
    return link.ReadAnswer();
}

void writeSpacingZeros(OutputFile& out, const std::uint8_t* bytes, std::size_t count)
{
    std::vector<std::uint8_t> text(bytes, bytes + count);
    for (auto& byte : text)
        if (byte == 0x00)
            byte = ' ';
    out.write(text.data(), text.size());
}

// A record stream: records of a fixed size, filler bytes between them, and an
// end record that begins with 'X'. Every record reaches the file as soon as it
// is complete; the checksum at the end tells whether the whole was sound.
int receiveStream(Session& session, OutputFile& out, const StreamKind& kind, bool keepOpen)
{
    Link& link = session.link;
    std::vector<std::uint8_t> record(kind.recordSize, 0x00);
    if (!preamble(link, kind.code))
        return failureExit(out);

    bool lostAtLastStart = false;
    for (;;) {
        const std::optional<std::uint8_t> arrived = link.ReceiveByte();
        // Escape twice with nothing from the clock between: the user gives up
        // on a silent clock. What was received stays in the file.
        if (!arrived && lostAtLastStart)
            return failureExit(out);
        lostAtLastStart = !arrived;
        const std::uint8_t first = arrived.value_or(kLostByte);
        if (first == kLostByte) {
            // A filler, or a byte lost to Escape: one more on the sum, which
            // for a 0xFF that arrived cancels the 0xFF just added.
            link.state.rxSum = static_cast<std::uint8_t>(link.state.rxSum + 1);
            continue;
        }
        if (first == 0x00 && kind.dropsZeroAtStart)
            continue;

        record[0] = first;
        link.ReceiveBytes(record.data() + 1, record.size() - 1);
        if (first == kEndRecord)
            break;
        out.write(record.data(), record.size());
        out.write("\r\n");
    }

    if (!link.CheckChecksum())
        return failureExit(out);
    return keepOpen ? kOk : closeAfterSuccess(out);
}

void writeFancierFile(OutputFile& out, const FancierRecord& fancier)
{
    writeSpacingZeros(out, fancier.bytes.data(), kFancierFirstLineSize);
    out.write("\r\n");
    writeSpacingZeros(out, fancier.bytes.data() + kFancierFirstLineSize,
                      kFancierRecordSize - kFancierFirstLineSize);
}

void writeRingList(OutputFile& out, const RingTable& rings)
{
    char line[kRingLineSize + 1];
    std::snprintf(line, sizeof line, "%04d\r\n", static_cast<int>(rings.ringCount));
    out.write(line, kRingCountLineSize);
    for (std::uint32_t i = 0; i < rings.ringCount; ++i) {
        const RingRecord& ring = rings.entries[i];
        const auto* text = reinterpret_cast<const std::uint8_t*>(&ring);
        std::copy(text, text + kRingTextSize, line);
        line[kRingTextSize] = ' ';
        line[kRingTextSize + 1] = static_cast<char>(ring.mark);
        std::snprintf(line + kRingTextSize + 2, sizeof line - kRingTextSize - 2, "%02X%02X%02X%02X\r\n",
                      ring.code[0], ring.code[1], ring.code[2], ring.code[3]);
        out.write(line, kRingLineSize);
    }
}

} // namespace

int GetFancierData(Session& session, OutputFile& out)
{
    Link& link = session.link;
    if (!preamble(link, kFancierCode))
        return failureExit(out);
    link.ReceiveBytes(session.fancier.bytes.data(), session.fancier.bytes.size());
    if (!link.CheckChecksum())
        return failureExit(out);
    writeFancierFile(out, session.fancier);
    return closeAfterSuccess(out);
}

int GetRings(Session& session, OutputFile& out)
{
    Link& link = session.link;
    if (!preamble(link, kRingsCode))
        return failureExit(out);
    std::uint8_t count[2];
    link.ReceiveBytes(count, 2);
    const std::uint32_t ringCount = count[0] * 256u + count[1];
    // A count the table cannot hold (a lost count byte reads as 0xFF) is
    // refused before a single ring is stored.
    if (ringCount > kRingTableSize)
        return failureExit(out);
    RingTable& rings = session.rings;
    rings.ringCount = ringCount;
    for (std::uint32_t i = 0; i < ringCount; ++i) {
        RingRecord& ring = rings.entries[i];
        link.ReceiveBytes(ring.group1, 2);
        ring.separator1 = '-';
        link.ReceiveBytes(ring.group2, 2);
        ring.separator2 = '-';
        link.ReceiveBytes(ring.group3, 10);
        link.ReceiveBytes(&ring.mark, 1);
        link.ReceiveBytes(ring.code, 5);
    }
    if (!link.CheckChecksum())
        return failureExit(out);
    writeRingList(out, rings);
    return closeAfterSuccess(out);
}

int GetFlights(Session& session, OutputFile& out, bool keepOpen)
{
    return receiveStream(session, out, kFlights, keepOpen);
}

int GetClockedPigeons(Session& session, OutputFile& out, bool keepOpen)
{
    return receiveStream(session, out, kClockedPigeons, keepOpen);
}

int GetClockedHistory(Session& session, OutputFile& out)
{
    return receiveStream(session, out, kClockedHistory, false);
}

int GetSerial(Session& session, OutputFile& out)
{
    Link& link = session.link;
    if (!preamble(link, kSerialCode))
        return failureExit(out);
    std::array<std::uint8_t, kSerialSize> serial{};
    link.ReceiveBytes(serial.data(), serial.size());
    if (!link.CheckChecksum())
        return failureExit(out);
    writeSpacingZeros(out, serial.data(), serial.size());
    return closeAfterSuccess(out);
}

namespace {

int flightsAndClockedThen(Session& session, OutputFile& out, int (*last)(Session&, OutputFile&))
{
    Platform& platform = session.platform();
    if (GetFlights(session, out, true) != kOk)
        return kExchangeFailed;
    platform.pause(kStepPauseMs);
    if (GetClockedPigeons(session, out, true) != kOk)
        return kExchangeFailed;
    platform.pause(kStepPauseMs);
    return last(session, out);
}

} // namespace

int GetDataWithSerial(Session& session, OutputFile& out)
{
    return flightsAndClockedThen(session, out, GetSerial);
}

int GetDataWithFancier(Session& session, OutputFile& out)
{
    return flightsAndClockedThen(session, out, GetFancierData);
}

} // namespace kord

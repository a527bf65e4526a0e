// The S commands: fancier data and rings read from the input file at fixed
// positions and sent to the clock, with "OK" or "Error" as the verdict.
#include "commands.hpp"
#include "exit_codes.hpp"
#include "files.hpp"
#include "session.hpp"

#include <cstddef>
#include <cstdlib>

namespace kord {

namespace {

constexpr std::uint8_t kFancierCode = 0x4C; // 'L'
constexpr std::uint8_t kRingsCode = 0x52;   // 'R'
constexpr unsigned kUploadPauseMs = 2100;

int failureExit(InputFile& in, OutputFile& out)
{
    out.write("Error");
    out.close();
    in.close();
    return kExchangeFailed;
}

int verdictOk(OutputFile& out)
{
    out.write("OK");
    return out.close() ? kOk : kFileFailed;
}

void skipLineEnd(InputFile& in)
{
    in.readChar();
    in.readChar();
}

// The one pseudo-random number an upload draws, 0..32767. The generator is
// never seeded, so every run draws the same number on every system.
std::uint16_t uploadRandomNumber()
{
    std::uint32_t state = 1;
    state = state * 214013u + 2531011u;
    return static_cast<std::uint16_t>((state >> 16) & 0x7FFF);
}

// One hexadecimal digit as the ring list file is read back: no character is
// refused, anything above '9' counts from 'A'.
int digitValue(std::uint8_t c) { return c <= '9' ? c - 48 : c - 55; }

std::uint8_t pairValue(std::uint8_t high, std::uint8_t low)
{
    return static_cast<std::uint8_t>(16 * digitValue(high) + digitValue(low));
}

std::uint8_t fileChar(InputFile& in) { return static_cast<std::uint8_t>(in.readChar()); }

void readFancierFile(InputFile& in, FancierRecord& fancier)
{
    std::size_t offset = 0;
    for (std::size_t field = 0; field < kFancierFieldWidths.size(); ++field) {
        const std::size_t width = kFancierFieldWidths[field];
        in.readBlock(fancier.bytes.data() + offset, width);
        offset += width;
        fancier.bytes[offset - 1] = 0x00; // each field ends in a terminator
        if (offset == kFancierFirstLineSize)
            skipLineEnd(in);
    }
}

// Reads the ring list into the table. False when the count is one the table
// cannot hold (above its size, or negative).
bool readRingList(InputFile& in, RingTable& rings)
{
    char countLine[kRingCountLineSize + 1] = {};
    in.readBlock(countLine, kRingCountLineSize);
    countLine[4] = '\0';
    const int count = std::atoi(countLine);
    if (count < 0 || count > static_cast<int>(kRingTableSize))
        return false;
    rings.ringCount = static_cast<std::uint32_t>(count);
    for (std::uint32_t i = 0; i < rings.ringCount; ++i) {
        RingRecord& ring = rings.entries[i];
        // group1, separator, group2, separator, group3 and the spare byte, as the file holds them
        in.readBlock(&ring, offsetof(RingRecord, mark));
        ring.mark = fileChar(in);
        std::uint8_t hex[10];
        for (auto& c : hex)
            c = fileChar(in);
        for (int b = 0; b < 4; ++b)
            ring.code[b] = pairValue(hex[2 * b], hex[2 * b + 1]);
    }
    return true;
}

} // namespace

int SendFancierData(Session& session, InputFile& in, OutputFile& out, bool keepOpen)
{
    Link& link = session.link;
    readFancierFile(in, session.fancier);
    if (!link.StartCommand(kFancierCode))
        return failureExit(in, out);
    link.SendBytes(session.fancier.bytes.data(), session.fancier.bytes.size());
    link.SendChecksum();
    link.ReadAnswer();
    if (!link.CheckChecksum())
        return failureExit(in, out);
    if (keepOpen)
        return kOk;
    in.close();
    return verdictOk(out);
}

int SendRings(Session& session, InputFile& in, OutputFile& out)
{
    Link& link = session.link;
    RingTable& rings = session.rings;
    if (!readRingList(in, rings))
        return failureExit(in, out);
    in.close(); // the clock's line is driven from memory only
    if (!link.StartCommand(kRingsCode))
        return failureExit(in, out);
    session.platform().pause(kUploadPauseMs);

    const std::uint8_t count[2] = {static_cast<std::uint8_t>(rings.ringCount >> 8),
                                   static_cast<std::uint8_t>(rings.ringCount)};
    link.SendBytes(count, 2);
    for (std::uint32_t i = 0; i < rings.ringCount; ++i) {
        const RingRecord& ring = rings.entries[i];
        link.SendBytes(ring.group1, 2);
        link.SendBytes(ring.group2, 2);
        link.SendBytes(ring.group3, 10);
        link.SendBytes(&ring.mark, 1);
        link.SendBytes(ring.code, 5);
    }
    const std::uint16_t random = uploadRandomNumber();
    const std::uint8_t tail[3] = {static_cast<std::uint8_t>(random >> 8), static_cast<std::uint8_t>(random),
                                  0x00};
    link.SendBytes(tail, 3);
    link.SendChecksum();
    link.ReadAnswer();
    if (!link.CheckChecksum())
        return failureExit(in, out);
    return verdictOk(out);
}

int SendFancierAndRings(Session& session, InputFile& in, OutputFile& out)
{
    if (SendFancierData(session, in, out, true) != kOk)
        return kExchangeFailed;
    session.platform().pause(kUploadPauseMs);
    skipLineEnd(in);
    return SendRings(session, in, out);
}

} // namespace kord

// The G commands: data read out of the clock into the output file.
#include "commands.hpp"
#include "fancier_file.hpp"
#include "files.hpp"
#include "record_lines.hpp"
#include "ring_list_file.hpp"
#include "session.hpp"
#include "tr.hpp"

#include <array>
#include <optional>
#include <vector>

namespace kord {

namespace {

struct StreamKind {
    std::uint8_t code;
    std::size_t recordSize;
    bool dropsZeroAtStart; // clocked pigeons: a 0x00 between records is filler
};
constexpr StreamKind kFlights{kGetFlightsCode, kFlightRecordSize, false};
constexpr StreamKind kClockedPigeons{kGetClockedCode, kClockedRecordSize, true};
constexpr StreamKind kClockedHistory{kGetHistoryCode, kHistoryRecordSize, false};

// A record stream: records of a fixed size, filler bytes between them, and an
// end record that begins with 'X'. Every record reaches the file as soon as it
// is complete; the checksum at the end tells whether the whole was sound.
Outcome receiveStream(Session& session, OutputFile& out, const StreamKind& kind)
{
    Link& link = session.link;
    if (const auto ended = OpenFrame(session, kind.code))
        return *ended;

    std::vector<std::uint8_t> record(kind.recordSize, 0x00);
    bool lostAtLastStart = false;
    for (;;) {
        const Received first = link.ReceiveAtRecordStart();
        // Escape twice with nothing from the clock between: the user gives up
        // on a silent clock. What was received stays in the file.
        if (first.lost && lostAtLastStart) {
            link.ReportLoss(first);
            return Outcome::Error();
        }
        lostAtLastStart = first.lost;
        if (first.byte == kLostByte) {
            link.DropFiller(); // a filler, or a byte lost to Escape
            continue;
        }
        if (first.byte == 0x00 && kind.dropsZeroAtStart)
            continue;

        record[0] = first.byte;
        if (!link.ReceiveBytes(record.data() + 1, record.size() - 1))
            return Outcome::Error(); // the incomplete record is not written
        if (first.byte == kEndRecord)
            break;
        out.write(FormatStreamRecord(record.data(), record.size()));
    }
    return link.CheckChecksum() ? Outcome::Done() : Outcome::Error();
}

} // namespace

Outcome GetStatus(Session& session)
{
    // A byte lost to Escape reads as 0xFF and fails like any byte but 'O'.
    return session.link.QueryStatus().byte == kReady ? Outcome::Ok() : Outcome::Error();
}

Outcome GetFancierData(Session& session, OutputFile& out)
{
    Link& link = session.link;
    if (const auto ended = OpenFrame(session, kGetFancierCode))
        return *ended;
    FancierRecord fancier{};
    if (!link.ReceiveBytes(fancier.data(), fancier.size()) || !link.CheckChecksum())
        return Outcome::Error();
    out.write(FormatFancierFile(fancier));
    return Outcome::Done();
}

Outcome GetRings(Session& session, OutputFile& out)
{
    Link& link = session.link;
    if (const auto ended = OpenFrame(session, kGetRingsCode))
        return *ended;
    std::uint8_t count[kRingCountSize];
    if (!link.ReceiveBytes(count, kRingCountSize))
        return Outcome::Error();
    const std::size_t ringCount = count[0] * 256u + count[1];
    // A count the table cannot hold is refused before a single ring is read.
    if (ringCount > kRingTableSize) {
        link.Report(i18n::tr("the clock on %s announced %s rings, more than the %s the table holds",
                             link.PortName(), std::to_string(ringCount), std::to_string(kRingTableSize)));
        return Outcome::Error();
    }
    RingList rings(ringCount);
    for (Ring& ring : rings) {
        const bool whole = link.ReceiveBytes(ring.group1, sizeof ring.group1) &&
                           link.ReceiveBytes(ring.group2, sizeof ring.group2) &&
                           link.ReceiveBytes(ring.group3, sizeof ring.group3) &&
                           link.ReceiveBytes(&ring.mark, sizeof ring.mark) &&
                           link.ReceiveBytes(ring.code, sizeof ring.code);
        if (!whole)
            return Outcome::Error();
    }
    if (!link.CheckChecksum())
        return Outcome::Error();
    out.write(FormatRingList(rings));
    return Outcome::Done();
}

Outcome GetFlights(Session& session, OutputFile& out) { return receiveStream(session, out, kFlights); }

Outcome GetClockedPigeons(Session& session, OutputFile& out)
{
    return receiveStream(session, out, kClockedPigeons);
}

Outcome GetClockedHistory(Session& session, OutputFile& out)
{
    return receiveStream(session, out, kClockedHistory);
}

Outcome GetSerial(Session& session, OutputFile& out)
{
    Link& link = session.link;
    if (const auto ended = OpenFrame(session, kGetSerialCode))
        return *ended;
    std::array<std::uint8_t, kSerialSize> serial{};
    if (!link.ReceiveBytes(serial.data(), serial.size()) || !link.CheckChecksum())
        return Outcome::Error();
    out.write(ZerosAsSpaces(serial.data(), serial.size()));
    return Outcome::Done();
}

namespace {

// GD and GE: flights, clocked pigeons, then the last step, each a frame of its
// own into the same file. A failed step ends the command.
Outcome flightsAndClockedThen(Session& session, OutputFile& out, Outcome (*last)(Session&, OutputFile&))
{
    if (const Outcome flights = GetFlights(session, out); !flights.succeeded())
        return flights;
    session.platform.pause(kStepPauseMs);
    if (const Outcome clocked = GetClockedPigeons(session, out); !clocked.succeeded())
        return clocked;
    session.platform.pause(kStepPauseMs);
    return last(session, out);
}

} // namespace

Outcome GetDataWithSerial(Session& session, OutputFile& out)
{
    return flightsAndClockedThen(session, out, GetSerial);
}

Outcome GetDataWithFancier(Session& session, OutputFile& out)
{
    return flightsAndClockedThen(session, out, GetFancierData);
}

} // namespace kord

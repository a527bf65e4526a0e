// The S commands: fancier data and rings read from the input file at fixed
// positions and sent to the clock, with "OK" or "Error" as the verdict.
#include "commands.hpp"
#include "session.hpp"

#include <algorithm>
#include <optional>

namespace kord {

namespace {

constexpr std::uint8_t kFancierCode = 0x4C; // 'L'
constexpr std::uint8_t kRingsCode = 0x52;   // 'R'
constexpr unsigned kUploadPauseMs = 2100;
// In SD the ring list follows the fancier data file and a CR LF.
constexpr std::size_t kSdRingListStart = kFancierFileSize + 2;

// The one pseudo-random number an upload draws, 0..32767. The generator is
// never seeded, so every run draws the same number on every system.
std::uint16_t uploadRandomNumber()
{
    std::uint32_t state = 1;
    state = state * 214013u + 2531011u;
    return static_cast<std::uint16_t>((state >> 16) & 0x7FFF);
}

// After the host data and its checksum: the clock's answer, then its checksum.
Outcome verdict(Link& link)
{
    link.SendChecksum();
    const Answer answer = link.ReadAnswer();
    if (!answer.ready())
        return Outcome::Refused(answer.exitCode);
    return link.CheckChecksum() ? Outcome::Ok() : Outcome::Error();
}

} // namespace

UploadInput ReadUploadInput(char letter, std::string_view input)
{
    UploadInput upload;
    std::string_view ringList = input;
    std::size_t ringListAt = 0;
    if (letter == 'F' || letter == 'D') {
        // Only SF's file ends with the fancier data; in SD the ring list
        // follows at a fixed place.
        const auto fancier = ParseFancierFile(input, letter == 'F');
        if (!fancier) {
            upload.verdict = UploadInput::Refused;
            upload.fault = {input.size(), letter == 'F' ? "the fancier data: 56 bytes, CR LF, then 46 bytes "
                                                          "(the last field may lack its trailing blanks)"
                                                        : "the fancier data: 56 bytes, CR LF, then 46 bytes, "
                                                          "CR LF, then the ring list"};
            return upload;
        }
        upload.fancier = *fancier;
        ringListAt = std::min(input.size(), kSdRingListStart);
        ringList = input.substr(ringListAt);
    }
    if (letter == 'R' || letter == 'D') {
        switch (ParseRingList(ringList, upload.rings, &upload.fault)) {
        case RingListRead::Read: break;
        case RingListRead::CountOutOfRange: upload.verdict = UploadInput::CountOutOfRange; break;
        case RingListRead::CountWithoutDigits:
        case RingListRead::MissingLines:
        case RingListRead::CodeNotHexadecimal: upload.verdict = UploadInput::Refused; break;
        }
        upload.fault.at += ringListAt;
    }
    return upload;
}

Outcome SendFancierData(Session& session, const FancierRecord& fancier)
{
    Link& link = session.link;
    if (!link.StartCommand(kFancierCode))
        return Outcome::Error();
    link.SendBytes(fancier.data(), fancier.size());
    return verdict(link);
}

Outcome SendRings(Session& session, const RingList& rings)
{
    Link& link = session.link;
    if (!link.StartCommand(kRingsCode))
        return Outcome::Error();
    session.platform.pause(kUploadPauseMs);

    const std::uint8_t count[2] = {static_cast<std::uint8_t>(rings.size() >> 8),
                                   static_cast<std::uint8_t>(rings.size())};
    link.SendBytes(count, 2);
    for (const Ring& ring : rings) {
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
    return verdict(link);
}

Outcome SendFancierAndRings(Session& session, const FancierRecord& fancier, const RingList& rings)
{
    if (const Outcome sent = SendFancierData(session, fancier); !sent.succeeded())
        return sent;
    session.platform.pause(kUploadPauseMs);
    return SendRings(session, rings);
}

} // namespace kord

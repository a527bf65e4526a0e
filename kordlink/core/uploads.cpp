// The S commands: fancier data and rings read from the input file at fixed
// positions and sent to the clock, with "OK" or "Error" as the verdict.
#include "commands.hpp"
#include "session.hpp"
#include "tr.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace kord {

namespace {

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

// The clock's checksum closes an upload: 'O' alone is not yet success.
Outcome verdict(Link& link) { return link.CheckChecksum() ? Outcome::Ok() : Outcome::Error(); }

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
            const std::string first = std::to_string(kFancierFirstLineSize);
            const std::string second = std::to_string(kFancierSecondLineSize);
            upload.fault = {input.size(),
                            letter == 'F'
                                ? i18n::tr("the fancier data: %s bytes, CR LF, then %s bytes (the last "
                                           "field may lack its trailing blanks)",
                                           first, second)
                                : i18n::tr("the fancier data: %s bytes, CR LF, then %s bytes, CR LF, "
                                           "then the ring list",
                                           first, second)};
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
    if (const auto ended = OpenFrame(session, kSendFancierCode, fancier))
        return *ended;
    return verdict(session.link);
}

Outcome SendRings(Session& session, const RingList& rings)
{
    std::vector<std::uint8_t> data{static_cast<std::uint8_t>(rings.size() >> 8),
                                   static_cast<std::uint8_t>(rings.size())};
    data.reserve(kRingCountSize + rings.size() * kRingWireSize + 3);
    for (const Ring& ring : rings) {
        data.insert(data.end(), std::begin(ring.group1), std::end(ring.group1));
        data.insert(data.end(), std::begin(ring.group2), std::end(ring.group2));
        data.insert(data.end(), std::begin(ring.group3), std::end(ring.group3));
        data.push_back(ring.mark);
        data.insert(data.end(), std::begin(ring.code), std::end(ring.code));
    }
    const std::uint16_t random = uploadRandomNumber();
    data.insert(data.end(),
                {static_cast<std::uint8_t>(random >> 8), static_cast<std::uint8_t>(random), 0x00});
    if (const auto ended = OpenFrame(session, kSendRingsCode, data, kUploadPauseMs))
        return *ended;
    return verdict(session.link);
}

Outcome SendFancierAndRings(Session& session, const FancierRecord& fancier, const RingList& rings)
{
    if (const Outcome sent = SendFancierData(session, fancier); !sent.succeeded())
        return sent;
    session.platform.pause(kUploadPauseMs);
    return SendRings(session, rings);
}

} // namespace kord

// The command routines. Each runs its exchange with the clock, writes what it
// received to the output file and returns how it ended; the dispatcher writes
// the verdict and closes the file.
#pragma once

#include "fancier_file.hpp"
#include "outcome.hpp"
#include "ring_list_file.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kord {

struct Session;
class OutputFile;

class Platform;

// Keys typed before a command starts must not steer it: they are dropped.
void DropKeysTypedAhead(Platform& platform);

// The opening of every command frame: the status query and the command,
// then the host's data (after pauseBeforeDataMs, if any), its checksum and
// the clock's answer. Nothing when the clock answered 'O' and the frame goes
// on; else how the command ends.
std::optional<Outcome> OpenFrame(Session& session, std::uint8_t code, std::span<const std::uint8_t> data = {},
                                 unsigned pauseBeforeDataMs = 0);

Outcome GetStatus(Session& session);
Outcome GetFancierData(Session& session, OutputFile& out);
Outcome GetRings(Session& session, OutputFile& out);
Outcome GetFlights(Session& session, OutputFile& out);
Outcome GetClockedPigeons(Session& session, OutputFile& out);
Outcome GetClockedHistory(Session& session, OutputFile& out);
Outcome GetSerial(Session& session, OutputFile& out);
Outcome GetDataWithSerial(Session& session, OutputFile& out);
Outcome GetDataWithFancier(Session& session, OutputFile& out);

// An upload's data, read whole from its input file before the output file is
// created and before any byte goes to the clock.
struct UploadInput {
    enum Verdict {
        Ready,
        Refused,         // not the layout the command reads: nothing is sent
        CountOutOfRange, // a ring count the table cannot hold: "Error", nothing sent
    };
    Verdict verdict = Ready;
    InputFault fault; // where the input was refused
    FancierRecord fancier{};
    RingList rings;
};
// For the upload letter: 'F' the fancier data file, 'R' the ring list file,
// 'D' both with a CR LF between.
UploadInput ReadUploadInput(char letter, std::string_view input);

Outcome SendFancierData(Session& session, const FancierRecord& fancier);
Outcome SendRings(Session& session, const RingList& rings);
Outcome SendFancierAndRings(Session& session, const FancierRecord& fancier, const RingList& rings);

Outcome ReadAntennaRings(Session& session, OutputFile& out);

} // namespace kord

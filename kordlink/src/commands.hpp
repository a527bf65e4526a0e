// The command routines. Each runs its exchange with the clock, writes what it
// received to the output file and returns how it ended; the dispatcher writes
// the verdict and closes the file.
#pragma once

#include "outcome.hpp"

#include <string_view>

namespace kord {

struct Session;
class OutputFile;

Outcome GetStatus(Session& session);
Outcome GetFancierData(Session& session, OutputFile& out);
Outcome GetRings(Session& session, OutputFile& out);
Outcome GetFlights(Session& session, OutputFile& out);
Outcome GetClockedPigeons(Session& session, OutputFile& out);
Outcome GetClockedHistory(Session& session, OutputFile& out);
Outcome GetSerial(Session& session, OutputFile& out);
Outcome GetDataWithSerial(Session& session, OutputFile& out);
Outcome GetDataWithFancier(Session& session, OutputFile& out);

// The uploads read their input from the whole input file.
Outcome SendFancierData(Session& session, std::string_view input);
Outcome SendRings(Session& session, std::string_view input);
Outcome SendFancierAndRings(Session& session, std::string_view input);

Outcome ReadAntennaRings(Session& session, OutputFile& out);

} // namespace kord

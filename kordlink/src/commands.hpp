// The command routines. Each gets its open files (RR its file name), runs its
// exchange with the clock and returns the exit code; the clock's refusal of a
// command ends the process instead.
#pragma once

#include <string>

namespace kord {

struct Session;
class OutputFile;
class InputFile;

int GetFancierData(Session& session, OutputFile& out);
int GetRings(Session& session, OutputFile& out);
int GetFlights(Session& session, OutputFile& out, bool keepOpen);
int GetClockedPigeons(Session& session, OutputFile& out, bool keepOpen);
int GetClockedHistory(Session& session, OutputFile& out);
int GetSerial(Session& session, OutputFile& out);
int GetDataWithSerial(Session& session, OutputFile& out);
int GetDataWithFancier(Session& session, OutputFile& out);

int SendFancierData(Session& session, InputFile& in, OutputFile& out, bool keepOpen);
int SendRings(Session& session, InputFile& in, OutputFile& out);
int SendFancierAndRings(Session& session, InputFile& in, OutputFile& out);

int ReadAntennaRings(Session& session, const std::string& outputPath);

} // namespace kord

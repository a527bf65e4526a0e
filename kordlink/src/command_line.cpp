#include "command_line.hpp"

#include "commands.hpp"
#include "exit_codes.hpp"
#include "files.hpp"
#include "session.hpp"

#include <cstring>

namespace kord {

namespace {

constexpr const char* kUsageText =
    "\n"
    "Communication driver for Talvix-System\n"
    "Syntax : kordlink.exe COMPORT CMD fileout.txt (filein.txt)\n"
    "COMPORT : number of the comport (1 = COM1, 2 = COM2)\n"
    "CMD : command to send to talvix :\n"
    "  GS : Get status\n"
    "  GF : Get fancierdata\n"
    "  GD : Get data ( = GV + GC + Serial )\n"
    "  GE : Get data ( = GV + GC + GF )\n"
    "  GV : Get flights\n"
    "  GR : Get rings\n"
    "  GC : Get clocked pigeons\n"
    "  GH : Get clocked pigeons - history\n"
    "  SD : Send data ( = SF + SR )\n"
    "  SF : Send fancierdata\n"
    "  SR : Send rings\n"
    "  RR : Read rings from antenna\n"
    "fileout.txt : textfile where the received data will be stored in.\n"
    "filein.txt  : textfile which contains the data to send, only needed with\n"
    "the send commands.\n"
    "\n";

int usage(Platform& platform, int code)
{
    PrintUsage(platform);
    return code;
}

// Letters are tested as they stand: upper case only.
bool firstLetterAllowed(int words, char first)
{
    switch (words) {
    case 3: return first == 'T'; // no command begins with T: such a call never runs one
    case 4: return first == 'G' || first == 'R';
    default: return true;
    }
}

} // namespace

void PrintUsage(Platform& platform) { platform.print(kUsageText); }

int RunKordlink(Session& session, int argc, const char* const* argv)
{
    Platform& platform = session.platform();
    while (platform.keyWaiting())
        platform.takeKey();
    platform.forgetEscapePresses(); // nor does an Escape pressed before the start

    const int words = argc;
    if (words < 3 || words > 5)
        return usage(platform, kUsage);
    const char* port = argv[1];
    const char* command = argv[2];
    if (std::strlen(command) != 2)
        return usage(platform, kUsage);
    if (!firstLetterAllowed(words, command[0]))
        return usage(platform, kUsage);
    if (port[0] != '1' && port[0] != '2')
        return usage(platform, kBadPort);
    session.link.state.portDigit = port[0];

    switch (command[0]) {
    case 'G': return RunDownload(session, argv[3], command[1]);
    case 'R':
        if (command[1] != 'R')
            return usage(platform, kUnknownCommand);
        return ReadAntennaRings(session, argv[3]);
    case 'S': return RunUpload(session, argv[4], command[1], argv[3]);
    default: return usage(platform, kUnknownCommand);
    }
}

int RunDownload(Session& session, const std::string& outputPath, char letter)
{
    OutputFile out;
    if (!out.create(outputPath))
        return kFileFailed;
    session.link.OpenPort(); // a line that did not open shows as a silent clock
    switch (letter) {
    case 'C': return GetClockedPigeons(session, out, false);
    case 'D': return GetDataWithSerial(session, out);
    case 'E': return GetDataWithFancier(session, out);
    case 'F': return GetFancierData(session, out);
    case 'H': return GetClockedHistory(session, out);
    case 'R': return GetRings(session, out);
    case 'S': return GetStatus(session.link, out);
    case 'V': return GetFlights(session, out, false);
    default: return kUnknownCommand;
    }
}

int RunUpload(Session& session, const std::string& inputPath, char letter, const std::string& outputPath)
{
    InputFile in;
    if (!in.open(inputPath))
        return kFileFailed;
    OutputFile out;
    if (!out.create(outputPath))
        return kFileFailed;
    session.link.OpenPort();
    switch (letter) {
    case 'D': return SendFancierAndRings(session, in, out);
    case 'F': return SendFancierData(session, in, out, false);
    case 'R': return SendRings(session, in, out);
    default: return kUnknownCommand;
    }
}

} // namespace kord

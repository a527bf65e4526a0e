#include "command_line.hpp"

#include "commands.hpp"
#include "exit_codes.hpp"
#include "files.hpp"
#include "ring_list_file.hpp"
#include "session.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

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
    // The old program let T through here for a command it no longer has;
    // kept so that a call without an output file still ends as it always
    // did: 3 for a bad port, else the usage and 2.
    case 3: return first == 'T';
    case 4: return first == 'G' || first == 'R';
    default: return true;
    }
}

} // namespace

std::optional<std::uint64_t> ParseWaitLimit(const char* seconds)
{
    if (seconds == nullptr || *seconds == '\0')
        return 0; // no limit
    // Digits with at most one decimal point; nothing else, not even blanks.
    const std::string_view text(seconds);
    const auto point = text.find('.');
    const bool digitsOnly = std::all_of(text.begin(), text.end(), [](char c) {
        return c == '.' || std::isdigit(static_cast<unsigned char>(c));
    });
    if (!digitsOnly || text == "." ||
        (point != std::string_view::npos && text.find('.', point + 1) != std::string_view::npos))
        return std::nullopt;
    const double value = std::strtod(seconds, nullptr);
    if (!(value > 0) || value > 1e9)
        return std::nullopt;
    return static_cast<std::uint64_t>(std::ceil(value * 1000));
}

void PrintUsage(Platform& platform) { platform.print(kUsageText); }

namespace {

// The verdict closes the output file. A file that did not take everything
// written to it, or did not close, gives 4 whatever the exchange gave: the
// caller must not read it as the clock's data or verdict. The code is the
// same as for an upload refused before anything was sent, so a clock that
// took the upload is said: sending it again is the caller's choice to make.
int finish(Session& session, OutputFile& out, const std::string& path, const Outcome& outcome,
           bool upload = false)
{
    out.write(outcome.verdict);
    if (out.close())
        return outcome.code;
    const bool taken = upload && outcome.succeeded();
    session.link.Report("cannot write the output file " + path + ": " + out.error() +
                        (taken
                             ? "; the clock took the upload (its answer was \"O\"), only the verdict \"OK\" "
                               "is missing from the file"
                             : ""));
    return kFileFailed;
}

bool create(Session& session, OutputFile& out, const std::string& path)
{
    if (out.create(path))
        return true;
    session.link.Report("cannot create the output file " + path + ": " + out.error());
    return false;
}

// Says why an upload's input cannot be used; false then.
bool inputUsable(Session& session, const std::string& inputPath, const std::string& outputPath)
{
    std::string why;
    switch (CheckInputFile(inputPath, outputPath)) {
    case InputKind::Regular: return true;
    case InputKind::Missing: {
        std::string error = "not found";
        ReadInputFile(inputPath, 1, &error);
        why = "cannot read the input file " + inputPath + ": " + error;
        break;
    }
    case InputKind::NotRegular: why = "the input file " + inputPath + " is not a regular file"; break;
    case InputKind::TheOutput: why = "the input file " + inputPath + " is the output file"; break;
    }
    session.link.Report(why);
    return false;
}

// "line 3, byte 19 ('G')", counted as an editor counts them, from 1.
std::string placeIn(std::string_view file, std::size_t at)
{
    const std::string_view before = file.substr(0, at);
    const std::size_t lineStart = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
    std::string place = "line " + std::to_string(1 + std::count(before.begin(), before.end(), '\n')) +
                        ", byte " + std::to_string(at - lineStart + 1);
    if (at >= file.size())
        return place + " (the end of the file)";
    const auto c = static_cast<unsigned char>(file[at]);
    return place + (std::isprint(c) ? std::string(" ('") + file[at] + "')" : " (" + HexByte(c) + ")");
}

void reportUnknownCommand(Session& session, const char* command)
{
    session.link.Report(std::string("unknown command ") + command +
                        "; the commands are GS GF GD GE GV GR GC GH SD SF SR RR");
}

using Download = Outcome (*)(Session&, OutputFile&);

Download downloadFor(char letter)
{
    switch (letter) {
    case 'C': return GetClockedPigeons;
    case 'D': return GetDataWithSerial;
    case 'E': return GetDataWithFancier;
    case 'F': return GetFancierData;
    case 'H': return GetClockedHistory;
    case 'R': return GetRings;
    case 'S': return [](Session& session, OutputFile&) { return GetStatus(session); };
    case 'V': return GetFlights;
    default: return nullptr;
    }
}

int runDownload(Session& session, const std::string& outputPath, const char* command)
{
    OutputFile out;
    if (!create(session, out, outputPath))
        return kFileFailed;
    // Only GS uses this opening (its query is no frame of its own); every
    // other command opens the line again for each frame. An unknown letter
    // opens it too, as it always did.
    const bool open = session.link.OpenPort();
    const Download download = downloadFor(command[1]);
    if (download == nullptr) {
        reportUnknownCommand(session, command);
        return kUnknownCommand;
    }
    // Nothing can come from a port that did not open: no wait for Escape.
    if (!open)
        return finish(session, out, outputPath, Outcome::Error());
    return finish(session, out, outputPath, download(session, out));
}

// Whatever refuses the input (code 4) does so before the output file is
// created or emptied and before any byte goes to the clock.
int runUpload(Session& session, const std::string& inputPath, const char* command,
              const std::string& outputPath)
{
    const char letter = command[1];
    if (!inputUsable(session, inputPath, outputPath))
        return kFileFailed;
    // SD reads the most: 106 bytes, the count line and 2600 ring lines.
    constexpr std::size_t kInputLimit = 1 << 20;
    std::string error;
    const std::optional<std::string> input = ReadInputFile(inputPath, kInputLimit, &error);
    if (!input) {
        session.link.Report("cannot read the input file " + inputPath + ": " + error);
        return kFileFailed;
    }
    const UploadInput upload = ReadUploadInput(letter, *input);
    if (upload.verdict == UploadInput::Refused) {
        session.link.Report("the input file " + inputPath + " is refused at " +
                            placeIn(*input, upload.fault.at) + ": expected " + upload.fault.expected);
        return kFileFailed;
    }
    OutputFile out;
    if (!create(session, out, outputPath))
        return kFileFailed;
    // As for a download, each frame opens the line again; a port that does
    // not open is said here, before anything else, and ends the command.
    const bool open = session.link.OpenPort();
    if (upload.verdict == UploadInput::CountOutOfRange) {
        session.link.Report("the input file " + inputPath + " gives a ring count below 0 or above " +
                            std::to_string(kRingTableSize));
        return finish(session, out, outputPath, Outcome::Error());
    }
    // An unknown letter is said as such below, whatever the port.
    if (!open && (letter == 'D' || letter == 'F' || letter == 'R'))
        return finish(session, out, outputPath, Outcome::Error());
    switch (letter) {
    case 'D':
        return finish(session, out, outputPath, SendFancierAndRings(session, upload.fancier, upload.rings),
                      true);
    case 'F': return finish(session, out, outputPath, SendFancierData(session, upload.fancier), true);
    case 'R': return finish(session, out, outputPath, SendRings(session, upload.rings), true);
    default: reportUnknownCommand(session, command); return kUnknownCommand;
    }
}

int runAntenna(Session& session, const std::string& outputPath)
{
    OutputFile out;
    if (!create(session, out, outputPath))
        return kFileFailed;
    return finish(session, out, outputPath, ReadAntennaRings(session, out));
}

} // namespace

int RunKordlink(Platform& platform, int argc, const char* const* argv, const char* waitLimit)
{
#ifndef _WIN32
    // For a person at a shell; no calling program gives these words, which
    // are no command line the driver could run.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        PrintUsage(platform);
        return kOk;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        platform.print("kordlink " CLOCKS_VERSION "\n");
        return kOk;
    }
#endif
    const std::optional<std::uint64_t> waitLimitMs = ParseWaitLimit(waitLimit);
    if (!waitLimitMs) {
        platform.printError(
            std::string("kordlink: KORDLINK_TIMEOUT must be a positive number of seconds, not \"") +
            waitLimit + "\"\n");
        return kUsage;
    }
    DropKeysTypedAhead(platform);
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
    if (port[0] != '1' && port[0] != '2') {
        // "COM1" is the likeliest mistake: the usage alone does not say
        // which word was wrong.
        platform.printError(
            std::string("kordlink: the first word is the port and must be 1 (COM1) or 2 (COM2), not \"") +
            port + "\"\n");
        return usage(platform, kBadPort);
    }
    Session session(platform, port[0], *waitLimitMs);

    switch (command[0]) {
    case 'G': return runDownload(session, argv[3], command);
    case 'R':
        if (command[1] != 'R')
            break;
        return runAntenna(session, argv[3]);
    case 'S': return runUpload(session, argv[4], command, argv[3]);
    default: break;
    }
    reportUnknownCommand(session, command);
    return usage(platform, kUnknownCommand);
}

} // namespace kord

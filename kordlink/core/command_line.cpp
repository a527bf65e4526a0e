#include "command_line.hpp"

#include "commands.hpp"
#include "exit_codes.hpp"
#include "files.hpp"
#include "hex_text.hpp"
#include "ring_list_file.hpp"
#include "session.hpp"
#include "talvix_line.hpp"
#include "tr.hpp"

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

// What a command does for the run: downloads and RR write what the clock
// sends, uploads first read the input file (the fifth word).
enum class Kind { Download, Upload, Antenna };

// How a command runs once its files and line are ready; each uses what its
// kind gives it.
using Run = Outcome (*)(Session&, OutputFile&, const UploadInput&);

// The commands: the usage lists them in this order, the unknown-command
// message names them, and RunKordlink runs them by it.
struct Command {
    const char* letters;
    const char* does; // for the usage
    int words;        // on the command line, the program's name included
    Kind kind;
    Run run;
};

constexpr Command kCommands[] = {
    {"GS", "Get status", 4, Kind::Download,
     [](Session& session, OutputFile&, const UploadInput&) { return GetStatus(session); }},
    {"GF", "Get fancierdata", 4, Kind::Download,
     [](Session& session, OutputFile& out, const UploadInput&) { return GetFancierData(session, out); }},
    {"GD", "Get data ( = GV + GC + Serial )", 4, Kind::Download,
     [](Session& session, OutputFile& out, const UploadInput&) { return GetDataWithSerial(session, out); }},
    {"GE", "Get data ( = GV + GC + GF )", 4, Kind::Download,
     [](Session& session, OutputFile& out, const UploadInput&) { return GetDataWithFancier(session, out); }},
    {"GV", "Get flights", 4, Kind::Download,
     [](Session& session, OutputFile& out, const UploadInput&) { return GetFlights(session, out); }},
    {"GR", "Get rings", 4, Kind::Download,
     [](Session& session, OutputFile& out, const UploadInput&) { return GetRings(session, out); }},
    {"GC", "Get clocked pigeons", 4, Kind::Download,
     [](Session& session, OutputFile& out, const UploadInput&) { return GetClockedPigeons(session, out); }},
    {"GH", "Get clocked pigeons - history", 4, Kind::Download,
     [](Session& session, OutputFile& out, const UploadInput&) { return GetClockedHistory(session, out); }},
    {"SD", "Send data ( = SF + SR )", 5, Kind::Upload,
     [](Session& session, OutputFile&, const UploadInput& in) {
         return SendFancierAndRings(session, in.fancier, in.rings);
     }},
    {"SF", "Send fancierdata", 5, Kind::Upload,
     [](Session& session, OutputFile&, const UploadInput& in) {
         return SendFancierData(session, in.fancier);
     }},
    {"SR", "Send rings", 5, Kind::Upload,
     [](Session& session, OutputFile&, const UploadInput& in) { return SendRings(session, in.rings); }},
    {"RR", "Read rings from antenna", 4, Kind::Antenna,
     [](Session& session, OutputFile& out, const UploadInput&) { return ReadAntennaRings(session, out); }},
};

const Command* commandNamed(const char* letters)
{
    for (const Command& command : kCommands)
        if (std::strcmp(command.letters, letters) == 0)
            return &command;
    return nullptr;
}

// The kind of the commands that begin with this letter, if any do.
std::optional<Kind> kindOfFirstLetter(char first)
{
    for (const Command& command : kCommands)
        if (command.letters[0] == first)
            return command.kind;
    return std::nullopt;
}

std::string usageText()
{
    std::string text = "\n"
                       "Communication driver for Talvix-System\n"
                       "Syntax : kordlink.exe COMPORT CMD fileout.txt (filein.txt)\n"
                       "COMPORT : number of the comport (1 = COM1, 2 = COM2)\n"
                       "CMD : command to send to talvix :\n";
    for (const Command& command : kCommands)
        text += std::string("  ") + command.letters + " : " + command.does + "\n";
    return text + "fileout.txt : textfile where the received data will be stored in.\n"
                  "filein.txt  : textfile which contains the data to send, only needed with\n"
                  "the send commands.\n"
                  "\n";
}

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
    // Every command with an output file and no input file.
    case 4:
        return std::any_of(std::begin(kCommands), std::end(kCommands), [&](const Command& command) {
            return command.words == 4 && command.letters[0] == first;
        });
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

void PrintUsage(Platform& platform) { platform.print(usageText()); }

namespace {

// The verdict closes the output file. A file that did not take everything
// written to it, or did not close, gives 4 whatever the exchange gave: the
// caller must not read it as the clock's data or verdict. The code is the
// same as for an upload refused before anything was sent, so a clock that
// took the upload is said: sending it again is the caller's choice to make.
// A caller looks for these words, so they are the same in every language.
constexpr const char* kUploadTaken = "the clock took the upload (its answer was \"O\")";

int finish(Session& session, OutputFile& out, const std::string& path, const Outcome& outcome,
           bool upload = false)
{
    out.write(outcome.verdict);
    if (out.close())
        return outcome.code;
    if (upload && outcome.succeeded())
        session.link.Report(
            // Translators: the third %s is the clock took the upload (its answer was "O"), in
            // English in every language: a caller looks for these words.
            i18n::tr("cannot write the output file %s: %s; %s, only the verdict \"OK\" is missing "
                     "from the file",
                     path, out.error(), kUploadTaken));
    else
        session.link.Report(i18n::tr("cannot write the output file %s: %s", path, out.error()));
    return kFileFailed;
}

bool create(Session& session, OutputFile& out, const std::string& path)
{
    if (out.create(path))
        return true;
    session.link.Report(i18n::tr("cannot create the output file %s: %s", path, out.error()));
    return false;
}

// Says why an upload's input cannot be used; false then.
bool inputUsable(Session& session, const std::string& inputPath, const std::string& outputPath)
{
    std::string why;
    Files& files = session.platform.files();
    switch (files.inputKind(inputPath, outputPath)) {
    case InputKind::Regular: return true;
    case InputKind::Missing: {
        std::string error = i18n::tr("not found");
        files.read(inputPath, 1, error);
        why = i18n::tr("cannot read the input file %s: %s", inputPath, error);
        break;
    }
    case InputKind::NotRegular: why = i18n::tr("the input file %s is not a regular file", inputPath); break;
    case InputKind::TheOutput: why = i18n::tr("the input file %s is the output file", inputPath); break;
    }
    session.link.Report(why);
    return false;
}

// "line 3, byte 19 ('G')", counted as an editor counts them, from 1.
std::string placeIn(std::string_view file, std::size_t at)
{
    const std::string_view before = file.substr(0, at);
    const std::size_t lineStart = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
    const std::string line = std::to_string(1 + std::count(before.begin(), before.end(), '\n'));
    const std::string byte = std::to_string(at - lineStart + 1);
    if (at >= file.size())
        return i18n::tr("line %s, byte %s (the end of the file)", line, byte);
    const auto c = static_cast<unsigned char>(file[at]);
    return i18n::tr("line %s, byte %s (%s)", line, byte,
                    std::isprint(c) ? std::string("'") + file[at] + "'" : hex_text::byte(c));
}

void reportUnknownCommand(Session& session, const char* command)
{
    std::string known;
    for (const Command& each : kCommands)
        known += std::string(known.empty() ? "" : " ") + each.letters;
    session.link.Report(i18n::tr("unknown command %s; the commands are %s", command, known));
}

// `known` is nothing for an unknown command with a download's first letter.
int runDownload(Session& session, const std::string& outputPath, const char* command, const Command* known)
{
    OutputFile out(session.platform.files());
    if (!create(session, out, outputPath))
        return kFileFailed;
    // Only GS uses this opening (its query is no frame of its own); every
    // other command opens the line again for each frame. An unknown letter
    // opens it too, as it always did.
    const bool open = session.link.OpenPort();
    if (known == nullptr) {
        reportUnknownCommand(session, command);
        return kUnknownCommand;
    }
    // Nothing can come from a port that did not open: no wait for Escape.
    if (!open)
        return finish(session, out, outputPath, Outcome::Error());
    return finish(session, out, outputPath, known->run(session, out, UploadInput{}));
}

// Whatever refuses the input (code 4) does so before the output file is
// created or emptied and before any byte goes to the clock.
// `known` is nothing for an unknown command with an upload's first letter.
int runUpload(Session& session, const std::string& inputPath, const char* command, const Command* known,
              const std::string& outputPath)
{
    const char letter = command[1];
    if (!inputUsable(session, inputPath, outputPath))
        return kFileFailed;
    // SD reads the most: 106 bytes, the count line and 2600 ring lines.
    constexpr std::size_t kInputLimit = 1 << 20;
    std::string error;
    const std::optional<std::string> input = session.platform.files().read(inputPath, kInputLimit, error);
    if (!input) {
        session.link.Report(i18n::tr("cannot read the input file %s: %s", inputPath, error));
        return kFileFailed;
    }
    const UploadInput upload = ReadUploadInput(letter, *input);
    if (upload.verdict == UploadInput::Refused) {
        session.link.Report(i18n::tr("the input file %s is refused at %s: expected %s", inputPath,
                                     placeIn(*input, upload.fault.at), upload.fault.expected));
        return kFileFailed;
    }
    OutputFile out(session.platform.files());
    if (!create(session, out, outputPath))
        return kFileFailed;
    // As for a download, each frame opens the line again; a port that does
    // not open is said here, before anything else, and ends the command.
    const bool open = session.link.OpenPort();
    if (upload.verdict == UploadInput::CountOutOfRange) {
        session.link.Report(i18n::tr("the input file %s gives a ring count below 0 or above %s", inputPath,
                                     std::to_string(kRingTableSize)));
        return finish(session, out, outputPath, Outcome::Error());
    }
    // An unknown letter is said as such, whatever the port.
    if (known == nullptr) {
        reportUnknownCommand(session, command);
        return kUnknownCommand;
    }
    if (!open)
        return finish(session, out, outputPath, Outcome::Error());
    return finish(session, out, outputPath, known->run(session, out, upload), true);
}

int runAntenna(Session& session, const std::string& outputPath, const Command& command)
{
    OutputFile out(session.platform.files());
    if (!create(session, out, outputPath))
        return kFileFailed;
    return finish(session, out, outputPath, command.run(session, out, UploadInput{}));
}

} // namespace

int RunKordlink(Platform& platform, int argc, const char* const* argv, const char* waitLimit)
{
    // For a person at a shell; no calling program gives these words, which
    // are no command line the driver could run.
    if (platform.answersHelpAndVersion() && argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        PrintUsage(platform);
        return kOk;
    }
    if (platform.answersHelpAndVersion() && argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        platform.print("kordlink " CLOCKS_VERSION "\n");
        return kOk;
    }
    const std::optional<std::uint64_t> waitLimitMs = ParseWaitLimit(waitLimit);
    if (!waitLimitMs) {
        platform.printError(
            "kordlink: " +
            i18n::tr("KORDLINK_TIMEOUT must be a positive number of seconds, not \"%s\"", waitLimit) + "\n");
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
    if (port[0] < kFirstPort || port[0] > kLastPort) {
        // "COM1" is the likeliest mistake: the usage alone does not say
        // which word was wrong.
        platform.printError(
            "kordlink: " +
            i18n::tr("the first word is the port and must be 1 (COM1) or 2 (COM2), not \"%s\"", port) + "\n");
        return usage(platform, kBadPort);
    }
    Session session(platform, port[0], *waitLimitMs);

    // A command the table does not know ends after the steps of its first
    // letter's kind (for downloads and uploads), as it always did.
    const Command* known = commandNamed(command);
    const std::optional<Kind> kind = known != nullptr ? known->kind : kindOfFirstLetter(command[0]);
    if (kind == Kind::Download)
        return runDownload(session, argv[3], command, known);
    if (kind == Kind::Upload)
        return runUpload(session, argv[4], command, known, argv[3]);
    if (known != nullptr)
        return runAntenna(session, argv[3], *known);
    reportUnknownCommand(session, command);
    return usage(platform, kUnknownCommand);
}

} // namespace kord

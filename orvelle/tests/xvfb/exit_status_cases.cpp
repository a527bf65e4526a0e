// The real Linux program, one run per way a run can end, each checked by its
// exit status (the management program learns from it whether FEN4X.TXT holds
// a whole race) and by what it told on standard error: one line for a
// failure, naming the port's device or the file and the system's reason;
// nothing for a whole read; nothing on standard output.
#include "linux_face.hpp"
#include "race_folder.hpp"
#include "race_table.hpp"
#include "wait.hpp"
#include "x_display.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <thread>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv_tests {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string records(int count) { return race_table::numberedRecords(count); }

void startClockOn(LinuxFace& c, const std::string& scenario)
{
    testkit::writeFile(c.file("scenario"), scenario);
    c.startClock(c.file("scenario"));
}

fs::path race1(const LinuxFace& c) { return c.driveC() / "RACE1"; }

// A file's text with its CRs taken out.
std::string withoutCr(const fs::path& file)
{
    std::string text = testkit::readFile(file);
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// {drive_c} and {com1} in text, as this case's folder has them; {owner} and
// {group} as COM1's owner and group are named.
std::string filledIn(std::string text, const LinuxFace& c)
{
    std::string owner;
    std::string group;
    if (struct stat port{}; ::stat(c.file("com1").c_str(), &port) == 0) {
        const passwd* user = ::getpwuid(port.st_uid);
        owner = user != nullptr ? user->pw_name : "user " + std::to_string(port.st_uid);
        const ::group* its = ::getgrgid(port.st_gid);
        group = its != nullptr ? its->gr_name : std::to_string(port.st_gid);
    }
    for (const auto& [name, value] : {std::pair<std::string, std::string>{"{drive_c}", c.driveC().string()},
                                      std::pair<std::string, std::string>{"{com1}", c.file("com1")},
                                      std::pair<std::string, std::string>{"{owner}", owner},
                                      std::pair<std::string, std::string>{"{group}", group}})
        for (std::size_t at; (at = text.find(name)) != std::string::npos;)
            text.replace(at, name.size(), value);
    return text;
}

// Nothing on standard output; on standard error exactly one "orvelle: " line,
// starting with "orvelle: " and expected, or none at all when nothing is
// expected (a whole read).
bool told(LinuxFace& c, const std::optional<std::string>& expected)
{
    if (const std::string output = c.outputText(); !output.empty())
        return c.fail("orvelle wrote on standard output:\n" + excerpt(output, 5, false));
    std::vector<std::string> lines;
    for (const std::string& line : linesOf(c.errorText()))
        if (line.rfind("orvelle: ", 0) == 0)
            lines.push_back(line);
    if (!expected)
        return lines.empty() || c.fail("a whole read told: " + lines.front());
    if (lines.size() != 1)
        return c.fail("expected one line on standard error, saw " + std::to_string(lines.size()) + ":\n" +
                      excerpt(c.errorText(), 20, false));
    const std::string wanted = "orvelle: " + filledIn(*expected, c);
    if (lines.front().rfind(wanted, 0) != 0)
        return c.fail("expected \"" + wanted + "\", saw \"" + lines.front() + "\"");
    c.figure(lines.front());
    return true;
}

bool commandsAre(LinuxFace& c, std::size_t expected, const std::string& otherwise)
{
    return c.commands() == expected ||
           c.fail(otherwise + " (" + std::to_string(c.commands()) + " race-read commands)");
}

// --- runs of one shape: a drive C holding RACE1, the clock on a scenario
// (or none), the program started, its buttons pressed, its end by itself.
struct Row {
    std::string name;
    std::optional<std::string> clock;             // fenmar-sim's scenario; none: no clock at all
    std::function<void(LinuxFace&)> arrange = {}; // drive C and COM1 as the case wants them
    std::string argument = "P1100RACE1";
    std::vector<Button> presses = {Button::Read};
    int status = 0;
    std::chrono::seconds limit{};               // "never hangs": it ends by itself within this
    std::optional<std::string> said;            // after "orvelle: "; none for a whole read
    std::function<bool(LinuxFace&)> check = {}; // what else the run leaves
    bool notAsRoot = false;                     // root opens any file: no case there
    std::vector<std::string> environment = {};  // e.g. the user's language
};

// The user's language Portuguese: the reasons are said in it.
const std::vector<std::string> portuguese{"LANG=pt_PT.UTF-8"};
// A clock whose second record comes in two pieces 400 ms apart, against a
// record pause of 100 ms: the clock takes the first piece's ACK as the
// record's, falls silent once out of records, and the read ends with 12 and
// its hint.
const std::string splitRecord = "delay 50\nsplit-pause 400\nanswer 06\nrecord \"0001\"\n"
                                "record \"0002 PT\" | \" 10:16:07\"\nend\n";

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

bool runRow(LinuxFace& c, const Row& row)
{
    fs::create_directories(race1(c));
    if (row.arrange)
        row.arrange(c);
    if (row.clock)
        startClockOn(c, *row.clock);
    if (!(row.environment.empty() ? c.startProgram(row.argument)
                                  : c.startProgramWith(row.argument, row.environment)))
        return false;
    for (const Button button : row.presses)
        if (!c.press(button))
            return false;
    if (!c.endsWith(row.status, row.limit))
        return false;
    c.figure("status " + std::to_string(row.status) + ": " + row.name);
    return told(c, row.said) && (!row.check || row.check(c));
}

// COM1 a file of the user's own with mode: no terminal, but open() refuses
// it before that shows.
void portWithMode(LinuxFace& c, unsigned mode)
{
    testkit::writeFile(c.file("com1"), "");
    ::chmod(c.file("com1").c_str(), mode);
}

const std::vector<Row>& rows()
{
    static const std::vector<Row> table{
        {.name = "complete",
         .clock = records(3) + "end\n",
         .status = 0,
         .limit = 30s,
         .said = std::nullopt,
         .check =
             [](LinuxFace& c) {
                 return linesEndingInCr(testkit::readFile(race1(c) / "FEN4X.TXT")) == 3 ||
                        c.fail("FEN4X.TXT is not the three records");
             }},
        // The management program made C:\race1 and names it RACE1: the folder
        // is found as its drive finds it, and the old file is kept aside
        // whatever its case, with a word on where it went.
        {.name = "folder_named_in_another_case",
         .clock = records(2) + "end\n",
         .arrange =
             [](LinuxFace& c) {
                 fs::rename(race1(c), c.driveC() / "race1");
                 testkit::writeFile(c.driveC() / "race1" / "fen4x.txt", "old\r\n");
             },
         .status = 0,
         .limit = 30s,
         .said = "the records of the earlier read in {drive_c}/race1/fen4x.txt are kept in "
                 "{drive_c}/race1/FEN4X-",
         .check =
             [](LinuxFace& c) {
                 const fs::path race = c.driveC() / "race1";
                 std::vector<std::string> names;
                 std::vector<std::string> kept;
                 for (const fs::directory_entry& entry : fs::directory_iterator(race)) {
                     const std::string name = entry.path().filename().string();
                     names.push_back(name);
                     if (name.rfind("FEN4X-", 0) == 0 && name.size() > 10 && name.ends_with(".TXT"))
                         kept.push_back(name);
                 }
                 std::sort(names.begin(), names.end());
                 std::string held;
                 for (const std::string& name : names)
                     held += name + " ";
                 if (kept.size() != 1 || names.size() != 2 ||
                     std::find(names.begin(), names.end(), "FEN4X.TXT") == names.end())
                     return c.fail("race1 holds " + held);
                 std::string old = testkit::readFile(race / kept.front());
                 while (!old.empty() && old.back() == '\n')
                     old.pop_back();
                 if (old != "old\r")
                     return c.fail(kept.front() + " does not hold the old records: " + shownBytes(old));
                 return linesEndingInCr(testkit::readFile(race / "FEN4X.TXT")) == 2 ||
                        c.fail("FEN4X.TXT is not the two records");
             }},
        {.name = "port_missing",
         .clock = std::nullopt,
         .status = 3,
         .limit = 10s,
         .said = "COM1 ({com1}): cannot open: No such file or directory"},
        {.name = "port_not_a_terminal",
         .clock = std::nullopt,
         .arrange = [](LinuxFace& c) { testkit::writeFile(c.file("com1"), "not a terminal"); },
         .status = 3,
         .limit = 10s,
         .said = "COM1 ({com1}): cannot open: "},
        {.name = "clock_silent",
         .clock = "answer none\n",
         .status = 4,
         .limit = 15s,
         .said = "COM1 ({com1}): no answer from the clock to the race-read command"},
        // The key reasons in the user's language: Portuguese here, English above.
        {.name = "port_missing_in_portuguese",
         .clock = std::nullopt,
         .status = 3,
         .limit = 10s,
         .said = "COM1 ({com1}): não foi possível abrir: Ficheiro ou pasta inexistente",
         .environment = portuguese},
        {.name = "clock_silent_in_portuguese",
         .clock = "answer none\n",
         .status = 4,
         .limit = 15s,
         .said = "COM1 ({com1}): sem resposta do relógio ao comando de leitura da prova",
         .environment = portuguese},
        {.name = "record_cut",
         .clock = splitRecord,
         .status = 12,
         .limit = 30s,
         .said =
             "COM1 ({com1}): the clock fell silent for 5000 ms after record 3; record 2 was taken while the "
             "clock was still sending it (lines 2 and 3 of FEN4X.TXT"},
        {.name = "record_cut_in_portuguese",
         .clock = splitRecord,
         .status = 12,
         .limit = 30s,
         .said =
             "COM1 ({com1}): o relógio esteve calado 5000 ms depois do registo 3; o registo 2 foi recebido "
             "quando o relógio ainda o estava a enviar (as linhas 2 e 3 de FEN4X.TXT",
         .environment = portuguese},
        {.name = "record_not_stored",
         .clock = records(2) + "end\n",
         .arrange = [](LinuxFace& c) { fs::remove(race1(c)); },
         .status = 5,
         .limit = 15s,
         .said = "record 1 not stored: cannot write to {drive_c}/RACE1/FEN4X.TXT: No such file or directory"},
        {.name = "nak_limit_reached",
         .clock = "answer 15\n",
         .status = 6,
         .limit = 20s,
         .said = "COM1 ({com1}): the clock refused the race-read command 11 times",
         .check = [](LinuxFace& c) { return commandsAre(c, 11, "expected 11 race-read commands"); }},
        // NAK once, then nothing: a silent clock, not a clock that keeps refusing.
        {.name = "nak_then_silence",
         .clock = "answer 15\nanswer none\n" + records(1) + "end\n",
         .status = 4,
         .limit = 20s,
         .said = "COM1 ({com1}): the clock answered NAK to the race-read command, then fell silent"},
        {.name = "old_file_not_deletable",
         .clock = records(1) + "end\n",
         .arrange = [](LinuxFace& c) { fs::create_directories(race1(c) / "FEN4X.TXT" / "kept"); },
         .status = 7,
         .limit = 15s,
         .said = "cannot delete the old {drive_c}/RACE1/FEN4X.TXT: Is a directory",
         .check =
             [](LinuxFace& c) { return commandsAre(c, 0, "the line was used with the old file in place"); }},
        // More records than one read takes, a short pause per record.
        {.name = "more_records_than_one_read_takes",
         .clock = "delay 0\n" + records(1002) + "end\n",
         .argument = "P1002RACE1",
         .status = 8,
         .limit = 120s,
         .said = "COM1 ({com1}): the clock holds more than the 1001 records one read takes",
         .check =
             [](LinuxFace& c) {
                 if (linesEndingInCr(testkit::readFile(race1(c) / "FEN4X.TXT")) != 1001)
                     return c.fail("FEN4X.TXT does not hold 1001 records");
                 return c.acks() == 1002 || c.fail("expected 1002 ACKs, saw " + std::to_string(c.acks()));
             }},
        {.name = "sair_during_the_read",
         .clock = "record-delay 1500\n" + records(3) + "end\n",
         .presses = {Button::Read, Button::Exit},
         .status = 9,
         .limit = 10s,
         .said = "the race read was ended by SAIR before it finished"},
        // SAIR before any read: last week's FEN4X.TXT is still there, and the
        // status says no read ran.
        {.name = "sair_before_any_read",
         .clock = records(1) + "end\n",
         .arrange = [](LinuxFace& c) { testkit::writeFile(race1(c) / "FEN4X.TXT", "last week\r\n"); },
         .presses = {Button::Exit},
         .status = 9,
         .limit = 10s,
         .said =
             "ended by SAIR before any race read: FEN4X.TXT, if there, is an earlier read's, left as it was",
         .check = [](LinuxFace& c) { return commandsAre(c, 0, "SAIR reached the clock"); }},
        // A port the user may not open, where the test can arrange one. One
        // only its owner may open (the user, kept out by the mode): no group
        // to join, a udev rule to write.
        {.name = "port_only_its_owner_may_open",
         .clock = std::nullopt,
         .arrange = [](LinuxFace& c) { portWithMode(c, 0); },
         .status = 3,
         .limit = 10s,
         .said =
             "COM1 ({com1}): cannot open: Permission denied; only {owner} may open the device; a udev rule "
             "giving it to a group with read and write (GROUP=\"dialout\", MODE=\"0660\") and the user in "
             "that group let the user open it",
         .notAsRoot = true},
        // One its group may read and write: the group to join.
        {.name = "port_its_group_may_open",
         .clock = std::nullopt,
         .arrange = [](LinuxFace& c) { portWithMode(c, 060); },
         .status = 3,
         .limit = 10s,
         .said = "COM1 ({com1}): cannot open: Permission denied; the user must be in the group owning the "
                 "device: {group}",
         .notAsRoot = true},
    };
    return table;
}

class ExitStatus : public testing::TestWithParam<Row> {};

TEST_P(ExitStatus, ends)
{
    if (GetParam().notAsRoot && ::geteuid() == 0)
        GTEST_SKIP() << "root opens any file";
    runLinuxCase([&row = GetParam()](LinuxFace& c) { return runRow(c, row); });
}

INSTANTIATE_TEST_SUITE_P(table, ExitStatus, testing::ValuesIn(rows()),
                         [](const testing::TestParamInfo<Row>& info) { return info.param.name; });

// --- start arguments refused: "Ler Prova" clicked until the message box
// shows, the box closed with Enter, status 2, and the clock never reached.
struct Refusal {
    std::string name;
    std::string argument;
    std::function<void(LinuxFace&)> arrange;
    std::string said;
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

bool refusedWithMessageBox(LinuxFace& c)
{
    std::string box;
    for (int tries = 0; tries < 5 && box.empty(); ++tries) {
        c.run().click(Button::Read);
        testkit::waitFor(2s, [&] {
            box = findBox();
            return !box.empty();
        });
    }
    if (box.empty())
        return c.fail("no message box");
    // A key the box takes before it has settled is lost: pressed again until
    // the program ends.
    for (int tries = 0; tries < 3 && c.run().running(); ++tries) {
        testkit::keyTo(box, "Return");
        testkit::waitFor(3s, [&] { return !c.run().running(); });
    }
    return true;
}

class ExitStatusRefused : public testing::TestWithParam<Refusal> {};

TEST_P(ExitStatusRefused, ends)
{
    runLinuxCase([&refusal = GetParam()](LinuxFace& c) {
        fs::create_directories(race1(c));
        if (refusal.arrange)
            refusal.arrange(c);
        startClockOn(c, records(1) + "end\n");
        if (!c.startProgram(refusal.argument) || !refusedWithMessageBox(c) || !c.endsWith(2, 10s))
            return false;
        return told(c, refusal.said) && commandsAre(c, 0, "a refused start argument reached the clock");
    });
}

INSTANTIATE_TEST_SUITE_P(
    table, ExitStatusRefused,
    testing::Values(
        Refusal{"lower_case_p",
                "p1100RACE1",
                {},
                R"(start argument "p1100RACE1" refused: it takes 10 characters)"},
        Refusal{"two_folders_differing_only_in_case", "P1100RACE1",
                [](LinuxFace& c) {
                    fs::remove(race1(c));
                    fs::create_directories(c.driveC() / "race1");
                    fs::create_directories(c.driveC() / "Race1");
                },
                R"(start argument "P1100RACE1" refused: folder RACE1 is missing in {drive_c}, and both )"}),
    [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

// The record that could not be stored stays in the clock: a second read on
// the same fenmar-sim, with the folder back, gets all three.
TEST(ExitStatusAlone, unstored_then_read_again)
{
    runLinuxCase([](LinuxFace& c) {
        startClockOn(c, records(3) + "end\n");
        if (!c.startProgram("P1100RACE1") || !c.press(Button::Read) || !c.finish(5, 15s, true))
            return c.fail("(the first read)");
        fs::create_directories(race1(c));
        if (!c.startProgram("P1100RACE1") || !c.press(Button::Read) || !c.endsWith(0, 30s))
            return c.fail("(the read again)");
        const std::string held = withoutCr(race1(c) / "FEN4X.TXT");
        return held == "0001\n0002\n0003\n" || c.fail("FEN4X.TXT holds " + shownBytes(held));
    });
}

// The display lost mid-read: status 10, the reason, the trace's exit line,
// and the records stored before it kept.
TEST(ExitStatusAlone, display_lost_mid_read)
{
    runLinuxCase([](LinuxFace& c) {
        fs::create_directories(race1(c));
        startClockOn(c, "record-delay 1500\n" + records(4) + "end\n");
        testkit::OwnDisplay lost; // DISPLAY names it while it stands
        if (!lost.up())
            return c.fail(lost.error());
        if (!c.startProgramWith("P1100RACE1", {"ORVELLE_TRACE=" + c.file("trace.log")}) ||
            !c.press(Button::Read))
            return false;
        if (!testkit::waitFor(20s, [&] { return c.acks() >= 3; }))
            return c.fail("the clock never had 3 ACKs");
        lost.stop();
        if (!c.endsWith(10, 10s) || !told(c, "the display was lost: "))
            return false;
        const std::string held = withoutCr(race1(c) / "FEN4X.TXT");
        if (held != "0001\n0002\n")
            return c.fail("FEN4X.TXT holds " + shownBytes(held));
        const std::vector<std::string> notes = testkit::notesOf(c.file("trace.log"));
        if (notes.empty() || notes.back() != "exit 10") {
            std::string last;
            for (std::size_t i = notes.size() > 2 ? notes.size() - 2 : 0; i < notes.size(); ++i)
                last += "\n    " + notes[i];
            return c.fail("the trace does not end with its exit line:" + last);
        }
        return true;
    });
}

// Started with standard error closed, as a daemon starts its children: the
// failure's line goes nowhere (never into the display's connection) and the
// run ends by itself.
TEST(ExitStatusAlone, standard_error_closed)
{
    runLinuxCase([](LinuxFace& c) {
        fs::create_directories(race1(c));
        startClockOn(c, "answer none\n");
        if (!c.startProgramWith("P1100RACE1", {}, {2}) || !c.press(Button::Read) || !c.endsWith(4, 20s))
            return false;
        const std::string output = c.outputText();
        return output.empty() ||
               c.fail("standard error closed: a line went to standard output:\n" + excerpt(output, 5, false));
    });
}

// No display at all: one line that says how to give one, in the user's
// language, and status 10.
TEST(ExitStatusAlone, no_display)
{
    for (const bool inPortuguese : {false, true})
        runLinuxCase([inPortuguese](LinuxFace& c) {
            fs::create_directories(race1(c));
            const testkit::Finished run = testkit::runToEnd(
                testkit::Launch{{(fs::path(binDir()) / "orvelle").string(), "P1100RACE1"},
                                {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LANGUAGE", "LC_ALL",
                                 "LC_MESSAGES", inPortuguese ? "LANG=pt_PT.UTF-8" : "LANG=C.UTF-8",
                                 "ORVELLE_DRIVE_C=" + c.driveC().string()},
                                nullptr,
                                {},
                                c.file("orvelle.out"),
                                c.file("orvelle.err"),
                                {}},
                30s);
            if (run.exit.timedOut)
                return c.fail("no display: orvelle still runs");
            if (run.exit.signal != 0 || run.exit.code != 10)
                return c.fail("no display: orvelle ended with " +
                              (run.exit.signal != 0 ? "signal " + std::to_string(run.exit.signal)
                                                    : std::to_string(run.exit.code)) +
                              ", not 10");
            c.figure("status 10: no display");
            return told(c, inPortuguese ? "nenhum ecrã onde mostrar a janela: defina DISPLAY"
                                        : "no display to show the window on: set DISPLAY");
        });
}

} // namespace
} // namespace orv_tests

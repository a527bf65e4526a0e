// Each way a run fails is told in one line as it happens, naming the port
// with its device or the file, and the system's reason; a run that succeeds
// tells nothing.
#include "core_fakes.hpp"

#include <gtest/gtest.h>
#include <ostream>

namespace orv::test {
namespace {

// A case pairs what is done to a fresh Bench with the exact lines the window must report, in
// order; an empty list means the run must report nothing at all.
struct ReportCase {
    const char* name;
    // The case does its own setup and then acts, so it may change the bench before the read,
    // schedule events during it, or never start a race read.
    std::function<void(Bench&)> run;
    std::vector<std::string> reported;
};

// A case shows as its name in test listings.
void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class Reports : public testing::TestWithParam<ReportCase> {};

TEST_P(Reports, OneLinePerFailure)
{
    const ReportCase& c = GetParam();
    Bench b;
    // Every case starts from a clock holding two records, so a failure after the last record is
    // reported as after record 2.
    b.line.clock.records = {"R1", "R2"};
    c.run(b);
    // The whole vector is compared, so a missing line, an extra line or one report given twice
    // fails the case.
    EXPECT_EQ(b.window.reported, c.reported);
}

// A free function, so the plain read fits std::function<void(Bench&)> both as the Complete case
// and inside other cases.
void read(Bench& b) { b.readRace(); }

// Failures on the line carry this port-and-device prefix; failures of the argument or of files
// name the file instead.
const std::string com1 = "COM1 (/dev/fake1): ";

INSTANTIATE_TEST_SUITE_P(
    Core, Reports,
    testing::Values(
        ReportCase{"Complete", read, {}},
        ReportCase{"StartArgument",
                   [](Bench& b) {
                       // Only the lower-case p differs from the default argument, and the report
                       // quotes the argument as it was given.
                       b.program.startArgument = "p1100RACE1";
                       read(b);
                   },
                   {"start argument \"p1100RACE1\" refused: it takes 10 characters, P, the port digit, three "
                    "digits of record pause and a folder name"}},
        ReportCase{
            "TwoFoldersInOtherCases",
            [](Bench& b) {
                // Two folders differ from RACE1 only in case, and neither is an exact match; the
                // report names both rather than choosing one.
                b.files.folders = {"C:\\race1", "C:\\Race1"};
                read(b);
            },
            {"start argument \"P1100RACE1\" refused: folder RACE1 is missing in C:, and both Race1 and "
             "race1 match it"}},
        ReportCase{"OldFile",
                   [](Bench& b) {
                       b.oldFiles();
                       b.files.undeletable.insert("C:\\RACE1\\FENLOG.TXT");
                       // The system's reason at the end of the report is taken from this error
                       // text.
                       b.files.error = "Permission denied";
                       read(b);
                   },
                   {"cannot delete the old C:\\RACE1\\FENLOG.TXT: Permission denied"}},
        ReportCase{"PortMissing",
                   [](Bench& b) {
                       b.line.refuseOpen = true;
                       read(b);
                   },
                   {com1 + "cannot open: No such file or directory"}},
        ReportCase{"HandshakingNotANumber",
                   [](Bench& b) {
                       b.program.typeHandshaking("x");
                       read(b);
                   },
                   {com1 + "handshaking \"x\" is not a number"}},
        ReportCase{"NoAnswer",
                   [](Bench& b) {
                       // No answer at all, as opposed to a wrong one.
                       b.line.clock.answers = {std::nullopt};
                       read(b);
                   },
                   {com1 + "no answer from the clock to the race-read command"}},
        ReportCase{"AnswerNeitherAckNorNak",
                   [](Bench& b) {
                       // The report names the answer's last byte in hex.
                       b.line.clock.answers = {Bytes("\x06\x1A")};
                       read(b);
                   },
                   {com1 + "the clock's answer ends in 1A, neither ACK nor NAK"}},
        ReportCase{"NakLimit",
                   [](Bench& b) {
                       // A NAK on every try; the expected line puts the count of refusals at 11.
                       b.line.clock.answers = {Bytes("\x15")};
                       read(b);
                   },
                   {com1 + "the clock refused the race-read command 11 times"}},
        ReportCase{"SilentBeforeTheFirstRecord",
                   [](Bench& b) {
                       // No records and no end mark give the silence before the first record.
                       b.line.clock.records = {};
                       b.line.clock.endMark = false;
                       read(b);
                   },
                   {com1 + "the clock fell silent for 5000 ms before the first record"}},
        ReportCase{"SilentMidRead",
                   [](Bench& b) {
                       // Both records come but no end mark follows, so the silence is counted
                       // after record 2.
                       b.line.clock.endMark = false;
                       read(b);
                   },
                   {com1 + "the clock fell silent for 5000 ms after record 2"}},
        ReportCase{"LineLost",
                   [](Bench& b) {
                       // The line is lost at 2350 ms of virtual time, while the read is still
                       // running.
                       b.line.lostAt = 2350;
                       read(b);
                   },
                   {com1 + "cannot receive: line lost"}},
        ReportCase{"RecordNotStored",
                   [](Bench& b) {
                       // With room at 1, the expected report puts the failure at record 2, not
                       // record 1.
                       b.files.room = 1;
                       read(b);
                   },
                   {"record 2 not stored: cannot write to C:\\RACE1\\FEN4X.TXT: No space left on device"}},
        ReportCase{
            "FolderNotSynced",
            [](Bench& b) {
                // Putting the folder on disk fails from the first record on.
                b.files.syncFails = true;
                b.files.error = "Input/output error";
                read(b);
            },
            {"record 1 not stored: cannot put the folder of C:\\RACE1\\FEN4X.TXT on disk: Input/output "
             "error"}},
        ReportCase{"TooManyRecords",
                   [](Bench& b) {
                       // 1002 records, one more than a single read takes.
                       b.line.clock.records = std::vector<Bytes>(1002, "R");
                       read(b);
                   },
                   {com1 + "the clock holds more than the 1001 records one read takes; the rest stay in the "
                           "clock"}},
        ReportCase{"Sair",
                   [](Bench& b) {
                       // SAIR at 2100 ms of virtual time falls inside the read, so the read is
                       // reported as unfinished.
                       b.loop.at(2100, [&b] { b.program.exitPressed(); });
                       read(b);
                   },
                   {"the race read was ended by SAIR before it finished"}},
        ReportCase{"WindowClosed",
                   [](Bench& b) {
                       b.loop.at(2100, [&b] { b.program.windowClosed(); });
                       read(b);
                   },
                   {"the race read was ended by closing the window before it finished"}},
        // The outcome was on the screen: ending during its pause tells nothing more.
        ReportCase{"SairDuringLigacaoTerminada",
                   [](Bench& b) {
                       // At 4000 ms the outcome is already on the screen, so SAIR adds no line.
                       b.loop.at(4000, [&b] { b.program.exitPressed(); });
                       read(b);
                   },
                   {}},
        ReportCase{"HexSendPortMissingThenSair",
                   [](Bench& b) {
                       b.line.refuseOpen = true;
                       b.window.typed = "41";
                       // The port cannot be opened for the hex send; the later SAIR adds no second
                       // line, as only the open failure is expected.
                       b.hexSend();
                       b.exit();
                   },
                   {com1 + "cannot open: No such file or directory"}},
        ReportCase{"HexSendHeldBack",
                   [](Bench& b) {
                       // The line never drains, so the one byte stays unsent until the wait runs
                       // out.
                       b.line.neverDrains = true;
                       b.window.typed = "41";
                       b.hexSend();
                   },
                   {com1 + "1 bytes not sent within 3003 ms; is the line held back by handshaking?"}},
        ReportCase{"HexSendThenSair",
                   [](Bench& b) {
                       b.window.typed = "41";
                       b.hexSend();
                       // SAIR after a hex send with no race read reports that FEN4X.TXT was left
                       // untouched.
                       b.exit();
                   },
                   {"ended by SAIR before any race read: FEN4X.TXT, if there, is an earlier read's, left as "
                    "it was"}},
        ReportCase{"WindowClosedWithNoRead",
                   [](Bench& b) { b.program.windowClosed(); },
                   {"ended by closing the window before any race read: FEN4X.TXT, if there, is an earlier "
                    "read's, left as it was"}}),
    [](const testing::TestParamInfo<ReportCase>& i) { return i.param.name; });

} // namespace
} // namespace orv::test

// The race read in the core, against an in-memory line with a scripted clock
// and a virtual clock: what goes to the clock, what lands in FEN4X.TXT, what
// the window shows and how the program ends.
#include "core/kept_records.hpp"
#include "core/start_argument.hpp"
#include "core/texts.hpp"
#include "core_fakes.hpp"

#include <gtest/gtest.h>
#include <ostream>

namespace orv::test {
namespace {

const std::string done = texts::done;
const std::string lineFailure = texts::lineFailure;
using Answers = std::vector<std::optional<Bytes>>;
const std::optional<Bytes> noFile;

Bytes times(const Bytes& b, int n)
{
    Bytes out;
    for (int i = 0; i < n; ++i)
        out += b;
    return out;
}

struct ReadCase {
    const char* name;
    Answers answers;
    std::vector<Bytes> records;
    bool endMark;
    Bytes fromHost;
    std::optional<Bytes> written;
    std::string status;
    ExitStatus exit;
};

// A case shows as its name in test listings.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class RaceReadCases : public testing::TestWithParam<ReadCase> {};

TEST_P(RaceReadCases, WireFileStatusAndEnd)
{
    const ReadCase& c = GetParam();
    Bench b;
    b.oldFiles();
    b.line.clock = {c.answers, c.records, c.endMark};
    b.readRace();

    EXPECT_EQ(hex(b.line.fromHost), hex(c.fromHost));
    EXPECT_EQ(b.output(), c.written); // the old file is gone in every case
    EXPECT_EQ(b.file("FENLOG.TXT"), noFile);
    EXPECT_EQ(b.window.status, c.status);
    EXPECT_EQ(b.ends, std::vector<ExitStatus>{c.exit});
    EXPECT_FALSE(b.line.isOpen());
}

const Bytes cmd = raceReadCommand;

INSTANTIATE_TEST_SUITE_P(
    Core, RaceReadCases,
    testing::Values(
        ReadCase{"ThreeRecordsWithEveryKindOfByte",
                 {Bytes("\x06")},
                 {Bytes("0001 PT\x00\x01\x0D 12:00", 15), Bytes("0002 \xD8\xFF\x80\x15", 9), "0003 last"},
                 true,
                 cmd + times(ack, 4),
                 Bytes("0001 PT\x00\x01\x0D 12:00", 15) + "\r\n" + Bytes("0002 \xD8\xFF\x80\x15") +
                     "\r\n0003 last\r\n",
                 done,
                 ExitStatus::Complete},
        ReadCase{"NakTwiceThenAck",
                 {Bytes("\x15"), Bytes("\x15"), Bytes("\x06")},
                 {"R1"},
                 true,
                 times(cmd, 3) + times(ack, 2),
                 Bytes("R1\r\n"),
                 done,
                 ExitStatus::Complete},
        ReadCase{"NakWithBytesAfterIt",
                 {Bytes("\x15\x41")},
                 {"R1"},
                 true,
                 cmd + times(ack, 2),
                 Bytes("R1\r\n"),
                 done,
                 ExitStatus::Complete},
        ReadCase{"BytesThenNak",
                 {Bytes("\x02\x41\x15"), Bytes("\x06")},
                 {"R1"},
                 true,
                 times(cmd, 2) + times(ack, 2),
                 Bytes("R1\r\n"),
                 done,
                 ExitStatus::Complete},
        ReadCase{"LastByte03",
                 {Bytes("\x02\x30\x03")},
                 {"R1"},
                 true,
                 cmd + times(ack, 2),
                 Bytes("R1\r\n"),
                 done,
                 ExitStatus::Complete},
        ReadCase{"LastByte00",
                 {Bytes(1, '\0')},
                 {"R1"},
                 true,
                 cmd + times(ack, 2),
                 Bytes("R1\r\n"),
                 done,
                 ExitStatus::Complete},
        ReadCase{"LastByte1A",
                 {Bytes("\x1A")},
                 {"R1"},
                 true,
                 cmd,
                 noFile,
                 lineFailure,
                 ExitStatus::ClockSilentOrLineLost},
        ReadCase{"LastByte0F",
                 {Bytes("\x0F")},
                 {"R1"},
                 true,
                 cmd,
                 noFile,
                 lineFailure,
                 ExitStatus::ClockSilentOrLineLost},
        ReadCase{"NoAnswer",
                 {std::nullopt},
                 {"R1"},
                 true,
                 cmd,
                 noFile,
                 lineFailure,
                 ExitStatus::ClockSilentOrLineLost},
        ReadCase{"NakForEver",
                 {Bytes("\x15")},
                 {"R1"},
                 true,
                 times(cmd, 11),
                 noFile,
                 lineFailure,
                 ExitStatus::NakLimitReached},
        ReadCase{"NakThenSilence",
                 {Bytes("\x15"), std::nullopt},
                 {"R1"},
                 true,
                 times(cmd, 11),
                 noFile,
                 lineFailure,
                 ExitStatus::ClockSilentOrLineLost},
        ReadCase{"EndMarkFirst", {Bytes("\x06")}, {}, true, cmd + ack, noFile, done, ExitStatus::Complete},
        // An end mark at the end of a record is part of the record.
        ReadCase{"EndMarkInsideARecord",
                 {Bytes("\x06")},
                 {"R1\x04", "R2"},
                 true,
                 cmd + times(ack, 3),
                 Bytes("R1\x04\r\nR2\r\n"),
                 done,
                 ExitStatus::Complete},
        ReadCase{"ClockSilentMidRead",
                 {Bytes("\x06")},
                 {"R1", "R2"},
                 false,
                 cmd + times(ack, 3),
                 Bytes("R1\r\nR2\r\n"),
                 lineFailure,
                 ExitStatus::ClockSilentOrLineLost}),
    [](const testing::TestParamInfo<ReadCase>& i) { return i.param.name; });

// The exchange in virtual time: the command 2000 ms after the line opens,
// each record taken readDelay after its ACK (its last byte long before), the
// end 6000 ms after "Ligação Terminada".
TEST(RaceRead, TimesOfTheExchange)
{
    Bench b("P1250RACE1");
    b.line.clock.records = {"R1", "R2"};
    b.readRace();
    ASSERT_EQ(b.journal.entries.front().rfind("open 1 9600,n,8,1 0", 0), 0u);
    // command, ACK after the 200 ms answer wait, then one per record
    EXPECT_EQ(b.line.writeTimes, (std::vector<std::int64_t>{2000, 2200, 2450, 2700}));
    EXPECT_EQ(b.endedAt, 2950 + 6000);
    EXPECT_EQ(b.window.status, done);
    EXPECT_EQ(b.window.received, "\x04");
    EXPECT_EQ(b.window.lastByteHex, "4");
    EXPECT_EQ(b.window.transmit, cmd);
}

// A clock silent for a while mid-read: the wait sleeps until the bytes come,
// and the record wait starts with them.
TEST(RaceRead, SilenceEndsWhenTheBytesCome)
{
    Bench b("P1250RACE1");
    b.line.clock.records = {"R1"};
    b.line.clock.endMark = false;
    b.line.arrives(5000, "\x04"); // R1 is taken and acknowledged at 2450
    b.readRace();
    EXPECT_EQ(b.line.writeTimes, (std::vector<std::int64_t>{2000, 2200, 2450}));
    EXPECT_EQ(b.endedAt, 5000 + 250 + 6000);
    EXPECT_EQ(b.window.status, done);
    EXPECT_EQ(b.output(), Bytes("R1\r\n"));
}

TEST(RaceRead, SilentClockShowsTheReadError)
{
    Bench b;
    b.line.clock.answers = {std::nullopt};
    b.readRace();
    EXPECT_EQ(b.window.received, texts::readError);
    EXPECT_EQ(b.window.status, lineFailure);
    EXPECT_EQ(b.window.lastByteHex, ".");
}

// A refused start argument shows the message box and ends the program with
// nothing else done: no file touched, the line never opened.
TEST(RaceRead, RefusedStartArgumentOnlyShowsTheMessage)
{
    for (const char* arg : {"P1100RACE", "P1100RACE12", "p1100RACE1", "", "PX100RACE1", "P11x0RACE1",
                            "P1100../..", "P1100a/b/c", "P1100a\\b\\c", "P1100C:abc"}) {
        SCOPED_TRACE(arg);
        Bench b(arg);
        b.oldFiles();
        b.readRace();
        EXPECT_EQ(b.window.messageBoxes, std::vector<std::string>{texts::systemError});
        EXPECT_EQ(b.ends, std::vector<ExitStatus>{ExitStatus::StartArgumentRefused});
        EXPECT_EQ(b.journal.entries, std::vector<std::string>{});
        EXPECT_EQ(b.output(), Bytes("old\r\n"));
        EXPECT_EQ(b.file("FENLOG.TXT"), Bytes("old\r\n"));
        EXPECT_EQ(b.window.status, ".");
    }
}

struct StartCase {
    const char* text;
    bool accepted;
    int port = 0;
    int delay = 0;
    const char* folder = "";
};

TEST(StartArgument, Table)
{
    const StartCase cases[] = {
        {"P1100RACE1", true, 1, 100, "RACE1"},
        {"P2999a b c", true, 2, 999, "a b c"},
        {"P0000.race", true, 0, 0, ".race"},
        {"P1100Ráce1", true, 1, 100, "Ráce1"}, // ten characters, eleven bytes
        {"P1100RACE", false},
        {"P1100RACE12", false},
        {"p1100RACE1", false},
        {"", false},
        {"PX100RACE1", false},
        {"P11x0RACE1", false},
        {"P1100../..", false},
        {"P1100a..bc", false},
        {"P1100a/b/c", false},
        {"P1100a\\b\\c", false},
        {"P1100C:abc", false},
        {"P1100ab\tcd", false},
        {"P1100     ", false},
        {"P1100RACE\xC1\x81", false},    // an overlong "A" is two bytes that are no character
        {"P1100RAC\xED\xA0\x80", false}, // nor is a surrogate
        // As callers give it: in double quotes, with blanks after it.
        {"\"P4100RACE1\"", true, 4, 100, "RACE1"},
        {"P4100RACE1  ", true, 4, 100, "RACE1"},
        {"\"P4100RACE1\" ", true, 4, 100, "RACE1"},
        {"\"P4100RACE1 \"", true, 4, 100, "RACE1"},
        {"P4100RA   ", true, 4, 100, "RA   "}, // blanks inside the ten stay
        {"\"P4100RACE1", false},
        {"P4100RACE1\"", false},
        {"\"P4100RACE\"", false},
        {"P4100RACE1 x", false},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<StartArgument> arg = parseStartArgument(c.text);
        ASSERT_EQ(arg.has_value(), c.accepted);
        if (!arg)
            continue;
        EXPECT_EQ(arg->port, c.port);
        EXPECT_EQ(arg->readDelay, c.delay);
        EXPECT_EQ(arg->folder, c.folder);
    }
}

// An old FEN4X.TXT that cannot be kept aside, or a FENLOG.TXT that cannot be
// deleted, ends the read through the failure path before anything is sent:
// the line is taken first, then the folder's files.
TEST(RaceRead, OldFileThatCannotBeKeptOrDeleted)
{
    for (const char* name : {"FEN4X.TXT", "FENLOG.TXT"}) {
        SCOPED_TRACE(name);
        Bench b;
        b.oldFiles();
        const std::string path = std::string("C:\\RACE1\\") + name;
        (name == std::string("FEN4X.TXT") ? b.files.unmovable : b.files.undeletable).insert(path);
        b.readRace();
        EXPECT_EQ(b.ends, std::vector<ExitStatus>{ExitStatus::OldFilesNotDeleted});
        EXPECT_EQ(b.file(name), Bytes("old\r\n"));
        EXPECT_EQ(b.line.fromHost, "");
        EXPECT_EQ(b.journal.entries.front(), "open 1 9600,n,8,1 0");
        EXPECT_EQ(b.journal.entries.back(), "close");
        EXPECT_EQ(b.window.status,
                  name == std::string("FEN4X.TXT") ? texts::outputNotDeleted : texts::logNotDeleted);
    }
}

// A record that does not fit is neither kept nor acknowledged; those before
// it are kept, each acknowledged once.
TEST(RaceRead, RecordsThatDoNotFit)
{
    struct Case {
        bool folder;
        int room;
        std::optional<Bytes> written;
        int acks;
    };
    for (const Case& c :
         {Case{false, -1, noFile, 1}, Case{true, 0, noFile, 1}, Case{true, 2, "R1\r\nR2\r\n", 3}}) {
        SCOPED_TRACE(c.room);
        Bench b;
        if (!c.folder)
            b.files.folders.clear();
        b.files.room = c.room;
        b.line.clock.records = {"R1", "R2", "R3", "R4"};
        b.readRace();
        EXPECT_EQ(b.output(), c.written);
        EXPECT_EQ(b.line.fromHost, cmd + times(ack, c.acks));
        EXPECT_EQ(b.window.status, texts::fileFailure);
        EXPECT_EQ(b.ends, std::vector<ExitStatus>{ExitStatus::RecordNotStored});
    }
}

TEST(RaceRead, LineLostMidRead)
{
    Bench b;
    b.line.clock.records = {"R1", "R2", "R3"};
    b.line.lostAt = 2500; // after the second record was acknowledged
    b.readRace();
    EXPECT_EQ(b.output(), Bytes("R1\r\nR2\r\n"));
    EXPECT_EQ(b.window.status, lineFailure);
    EXPECT_EQ(b.ends, std::vector<ExitStatus>{ExitStatus::ClockSilentOrLineLost});
}

// A clock that never stops sending (600 bytes, one each 10 ms): no record
// is cut out of it, and the read ends as a line fault once it has sent 5 s.
TEST(RaceRead, TransmissionThatNeverEnds)
{
    Bench b;
    b.line.clock.records = {};
    b.line.clock.endMark = false;
    for (int i = 0; i < 600; ++i)
        b.line.arrives(2210 + 10 * i, "x");
    b.readRace();
    EXPECT_EQ(b.output(), std::nullopt);
    EXPECT_EQ(b.line.fromHost, cmd + ack);
    EXPECT_EQ(b.ends, std::vector<ExitStatus>{ExitStatus::ClockSilentOrLineLost});
    EXPECT_EQ(
        b.window.reported,
        std::vector<std::string>{"COM1 (/dev/fake1): the clock's transmission did not end within 5000 ms"});
}

TEST(RaceRead, LineThatCannotBeOpened)
{
    Bench b;
    b.line.refuseOpen = true;
    b.readRace();
    EXPECT_EQ(b.line.fromHost, "");
    EXPECT_EQ(b.window.status, lineFailure);
    EXPECT_EQ(b.ends, std::vector<ExitStatus>{ExitStatus::LineSetUpFailed});
}

// SAIR, or the window closed, at any point of a read: the program ends
// there, the line is released, nothing more goes to the clock and no
// record is left half-written. Once the outcome is on the screen it stands.
TEST(RaceRead, EndedByTheUserMidRead)
{
    struct Case {
        const char* what;
        std::int64_t at;
        bool lineOpens;
        Bytes sent;
        std::optional<Bytes> written;
        ExitStatus exit;
    };
    const Case cases[] = {
        {"while the line settles", 1000, true, "", noFile, ExitStatus::EndedByTheUser},
        {"while the answer is awaited", 2100, true, cmd, noFile, ExitStatus::EndedByTheUser},
        {"between records", 2350, true, cmd + ack + ack, Bytes("R1\r\n"), ExitStatus::EndedByTheUser},
        {"during Ligação Terminada", 4000, true, cmd + times(ack, 4), Bytes("R1\r\nR2\r\nR3\r\n"),
         ExitStatus::Complete},
        {"during the failure message", 1000, false, "", noFile, ExitStatus::LineSetUpFailed},
    };
    for (bool sair : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (sair ? ", SAIR" : ", window closed"));
            Bench b;
            b.line.refuseOpen = !c.lineOpens;
            b.line.clock.records = {"R1", "R2", "R3"};
            b.loop.at(c.at, [&b, sair] { sair ? b.program.exitPressed() : b.program.windowClosed(); });
            b.readRace();
            EXPECT_EQ(b.ends, std::vector<ExitStatus>{c.exit});
            EXPECT_EQ(b.endedAt, c.at);
            EXPECT_EQ(hex(b.line.fromHost), hex(c.sent));
            EXPECT_EQ(b.output(), c.written);
            EXPECT_FALSE(b.line.isOpen());
        }
    }
}

TEST(RaceRead, SecondPressDuringAReadIsIgnored)
{
    Bench b;
    b.line.clock = {{Bytes("\x15"), Bytes("\x06")}, {"R1"}};
    for (std::int64_t t : {500, 2100, 2300})
        b.loop.at(t, [&b] { b.program.readRacePressed(); });
    b.readRace();
    EXPECT_EQ(b.line.fromHost, times(cmd, 2) + times(ack, 2));
    EXPECT_EQ(b.output(), Bytes("R1\r\n"));
    EXPECT_EQ(b.ends.size(), 1u);
}

} // namespace
} // namespace orv::test

namespace orv::test {
namespace {

std::vector<Bytes> numberedRecords(int n)
{
    std::vector<Bytes> out;
    for (int i = 1; i <= n; ++i)
        out.push_back("R" + std::to_string(i));
    return out;
}

// One read takes 1001 records. What comes after the last of them is neither
// written nor acknowledged: the end mark completes the read, a record still
// in the clock ends it as a failure of its own.
TEST(RaceRead, RecordCap)
{
    struct Case {
        int records;
        bool endMark;
        std::string status;
        ExitStatus exit;
    };
    const Case cases[] = {
        {1000, true, done, ExitStatus::Complete},
        {1001, true, done, ExitStatus::Complete},
        {1002, true, lineFailure, ExitStatus::TooManyRecords},
        {1500, false, lineFailure, ExitStatus::TooManyRecords},
        {1001, false, lineFailure, ExitStatus::ClockSilentOrLineLost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.records) + (c.endMark ? " and the end mark" : ""));
        Bench b("P1001RACE1");
        b.line.clock.records = numberedRecords(c.records);
        b.line.clock.endMark = c.endMark;
        b.readRace();
        const int kept = std::min(c.records, 1001);
        Bytes expected;
        for (int i = 1; i <= kept; ++i)
            expected += "R" + std::to_string(i) + "\r\n";
        EXPECT_EQ(b.output(), expected);
        EXPECT_EQ(b.line.acksSeen, kept + 1);
        EXPECT_EQ(b.window.status, c.status);
        EXPECT_EQ(b.ends, std::vector<ExitStatus>{c.exit});
        EXPECT_FALSE(b.line.isOpen());
    }
}

// "C:\" is the management program's drive, where names differ only in case
// when they differ at all: the exact name first, else the one folder that
// matches ignoring case; two such folders leave the choice open and the
// start argument is refused before anything is touched.
TEST(RaceRead, FolderNamesIgnoreCaseWhereTheExactOneIsMissing)
{
    struct Case {
        const char* what;
        std::vector<std::string> folders;
        std::optional<std::string> used; // where FEN4X.TXT lands; none: refused
    };
    const Case cases[] = {
        {"exact", {"C:\\RACE1"}, "C:\\RACE1"},
        {"other case", {"C:\\race1"}, "C:\\race1"},
        {"exact among others", {"C:\\race1", "C:\\RACE1", "C:\\Race1"}, "C:\\RACE1"},
        {"two others", {"C:\\race1", "C:\\Race1"}, std::nullopt},
        {"other case only as a file", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench b;
        b.files.folders = {c.folders.begin(), c.folders.end()};
        b.line.clock.records = {"R1"};
        if (c.folders.empty())
            b.files.files["C:\\race1"] = "a file";
        b.readRace();
        if (c.used) {
            EXPECT_EQ(b.files.files[*c.used + "\\FEN4X.TXT"], "R1\r\n");
            EXPECT_EQ(b.ends, std::vector<ExitStatus>{ExitStatus::Complete});
        } else if (c.folders.empty()) {
            // No such folder: the read runs, and its record finds no room.
            EXPECT_EQ(b.ends, std::vector<ExitStatus>{ExitStatus::RecordNotStored});
        } else {
            EXPECT_EQ(b.window.messageBoxes, std::vector<std::string>{texts::systemError});
            EXPECT_EQ(b.ends, std::vector<ExitStatus>{ExitStatus::StartArgumentRefused});
            EXPECT_EQ(b.journal.entries, std::vector<std::string>{});
        }
    }
}

// Old result files go whatever the case of their names, the records kept
// aside; other files stay.
TEST(RaceRead, OldFilesGoWhateverTheCase)
{
    Bench b;
    for (const char* name : {"fen4x.txt", "Fen4X.Txt", "FENLOG.txt", "FEN4X.TXT.bak", "FEN4X"})
        b.files.files[std::string("C:\\RACE1\\") + name] = "old";
    b.line.clock.records = {"R1"};
    b.readRace();
    std::vector<std::string> left;
    for (const auto& [path, bytes] : b.files.files)
        left.push_back(path);
    EXPECT_EQ(left, (std::vector<std::string>{"C:\\RACE1\\FEN4X", "C:\\RACE1\\FEN4X-20260509-184207.TXT",
                                              "C:\\RACE1\\FEN4X-20260509-184207_02.TXT",
                                              "C:\\RACE1\\FEN4X.TXT", "C:\\RACE1\\FEN4X.TXT.bak"}));
    EXPECT_EQ(b.output(), Bytes("R1\r\n"));
}

// The records of an earlier read are kept under the time of their last
// write, beside any kept before and never over one; an empty file held none.
TEST(RaceRead, EarlierRecordsAreKeptAside)
{
    Bench b;
    b.files.files["C:\\RACE1\\FEN4X-20260509-184410.TXT"] = "R0\r\n"; // kept by a read before
    b.files.files["C:\\RACE1\\FEN4X.TXT"] = "R1\r\nR2\r\n";
    b.files.writtenAt["C:\\RACE1\\FEN4X.TXT"] = 123'000; // 18:44:10
    b.line.clock.records = {"R3"};
    b.readRace();
    EXPECT_EQ(b.kept(), (std::map<std::string, Bytes>{{"FEN4X-20260509-184410.TXT", "R0\r\n"},
                                                      {"FEN4X-20260509-184410_02.TXT", "R1\r\nR2\r\n"}}));
    EXPECT_EQ(b.output(), Bytes("R3\r\n"));
    EXPECT_EQ(b.window.noticed,
              std::vector<std::string>{"the records of the earlier read in C:\\RACE1\\FEN4X.TXT "
                                       "are kept in C:\\RACE1\\FEN4X-20260509-184410_02.TXT"});
    EXPECT_EQ(b.ends, std::vector<ExitStatus>{ExitStatus::Complete});

    Bench empty;
    empty.files.files["C:\\RACE1\\FEN4X.TXT"] = "";
    empty.line.clock.records = {"R1"};
    empty.readRace();
    EXPECT_TRUE(empty.kept().empty());
    EXPECT_TRUE(empty.window.noticed.empty());
    EXPECT_EQ(empty.output(), Bytes("R1\r\n"));
}

// Kept names sort as they were kept: by time, then by try, _02 to _99.
TEST(KeptNames, SortByTimeThenByTry)
{
    const LocalTime t{2026, 5, 9, 18, 44, 10};
    const std::vector<std::string> names{keptName(t, 1),
                                         keptName(t, 2),
                                         keptName(t, 9),
                                         keptName(t, 10),
                                         keptName(t, 11),
                                         keptName(t, 99),
                                         keptName(LocalTime{2026, 5, 9, 18, 44, 11}, 1)};
    EXPECT_EQ(names, (std::vector<std::string>{"FEN4X-20260509-184410.TXT", "FEN4X-20260509-184410_02.TXT",
                                               "FEN4X-20260509-184410_09.TXT", "FEN4X-20260509-184410_10.TXT",
                                               "FEN4X-20260509-184410_11.TXT", "FEN4X-20260509-184410_99.TXT",
                                               "FEN4X-20260509-184411.TXT"}));
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

TEST(RaceRead, OldFileInOtherCaseThatCannotBeDeleted)
{
    Bench b;
    b.files.files["C:\\RACE1\\fenlog.txt"] = "old";
    b.files.undeletable.insert("C:\\RACE1\\fenlog.txt");
    b.readRace();
    EXPECT_EQ(b.ends, std::vector<ExitStatus>{ExitStatus::OldFilesNotDeleted});
    EXPECT_EQ(b.line.fromHost, "");
}

// The file's entry in its folder is on disk before the clock hears that the
// first record arrived; later records only add to the file.
TEST(RaceRead, NewFileIsInItsFolderOnDiskBeforeTheFirstAck)
{
    Bench b;
    b.line.clock.records = {"R1", "R2"};
    b.readRace();
    std::vector<std::string> around;
    for (const std::string& e : b.journal.entries)
        if (e.rfind("create", 0) == 0 || e.rfind("append", 0) == 0 || e.rfind("sync", 0) == 0 ||
            e == "write 06")
            around.push_back(e);
    EXPECT_EQ(around,
              (std::vector<std::string>{"write 06", "create C:\\RACE1\\FEN4X.TXT",
                                        "sync folder of C:\\RACE1\\FEN4X.TXT", "append C:\\RACE1\\FEN4X.TXT",
                                        "write 06", "append C:\\RACE1\\FEN4X.TXT", "write 06"}));
}

// A folder that cannot be put on disk: the record counts as not stored, and
// the file goes, as a read that stored nothing leaves none.
TEST(RaceRead, FolderThatCannotBeSynced)
{
    Bench b;
    b.files.syncFails = true;
    b.line.clock.records = {"R1"};
    b.readRace();
    EXPECT_EQ(b.output(), noFile);
    EXPECT_EQ(b.line.fromHost, cmd + ack);
    EXPECT_EQ(b.ends, std::vector<ExitStatus>{ExitStatus::RecordNotStored});
}

} // namespace
} // namespace orv::test

// The S commands on the in-memory line: the bytes read from the input file
// and put on the wire, the pauses, and the verdict.
#include "clock_reply.hpp"
#include "command_run.hpp"
#include "exit_codes.hpp"

#include <filesystem>
#include <numeric>

namespace kord::test {
namespace {

// A clock that takes an upload: ready, 'O' to the data, checksum 0x4F.
const std::vector<std::uint8_t> kAccepts = {'O', 'O', 0x4F};

std::string fancierFile()
{
    // As the fancier download writes it: 56 bytes, CR LF, 46 bytes.
    std::string line1 = std::string("12345678 ") + std::string(21, 'N') + std::string(26, 'S');
    std::string line2 = std::string(7, 'p') + std::string(21, 'q') + std::string(9, 'r') + "ZZZZZZZZZ";
    return line1 + "\r\n" + line2;
}

std::vector<std::uint8_t> fancierOnTheWire()
{
    std::string f = fancierFile();
    f.erase(56, 2);
    for (std::size_t end : {8, 29, 55, 62, 83, 92, 101})
        f[end] = '\0';
    return bytesOf(f);
}

std::uint8_t sum(std::uint8_t start, const std::vector<std::uint8_t>& bytes)
{
    return static_cast<std::uint8_t>(std::accumulate(bytes.begin(), bytes.end(), unsigned{start}));
}

// Splits what the host wrote into the frames that begin with "ADGS".
std::vector<std::vector<std::uint8_t>> frames(const std::vector<std::uint8_t>& wire)
{
    std::vector<std::vector<std::uint8_t>> out;
    const std::string all = text(wire);
    std::size_t at = all.find("ADGS");
    while (at != std::string::npos) {
        const std::size_t next = all.find("ADGS", at + 4);
        out.push_back(bytesOf(all.substr(at, next == std::string::npos ? std::string::npos : next - at)));
        at = next;
    }
    return out;
}

using Uploads = CommandRun;

TEST_F(Uploads, FancierDataGoesOutWithoutLineEndAndWithFieldTerminators)
{
    writeFile(in, fancierFile());
    fake.clockSends(kAccepts);
    EXPECT_EQ(run("SF"), kOk);
    EXPECT_EQ(output(), "OK");

    auto expected = bytesOf("ADGSADGL");
    const auto data = fancierOnTheWire();
    expected.insert(expected.end(), data.begin(), data.end());
    expected.push_back(sum(0x18, data));
    EXPECT_EQ(fake.written, expected);
}

TEST_F(Uploads, InputsThatWouldSendWrongDataAreRefusedBeforeAnything)
{
    // Code 4: the output file is neither created nor emptied and the port is
    // never opened, so the clock keeps what it had. The refusal names the
    // place, as an editor counts lines and bytes, and what was expected there.
    const std::string ring = "AB-CD-0123456789 x0A1B2C3D\r\n";
    const std::string sdHead = fancierFile() + "\r\n";
    struct Case {
        const char* command;
        std::string input;
        std::string place;
    };
    const Case cases[] = {
        {"SF", "", "line 1, byte 1 (the end of the file)"},
        {"SF", fancierFile().substr(0, 94), "line 2, byte 37 (the end of the file)"}, // ends before field 7
        {"SR", "", "line 1, byte 1 (the end of the file)"},
        {"SR", "\r\n" + ring, "line 2, byte 1 ('A')"},                     // no digit among the count's four
        {"SR", "Fancier Name\r\n", "line 1, byte 1 ('F')"},                // the fancier data file by mistake
        {"SR", "0002\r\n" + ring, "line 3, byte 1 (the end of the file)"}, // fewer ring lines than the count
        {"SR", "0001\r\n" + ring.substr(0, 25), "line 2, byte 26 (the end of the file)"}, // the code cut
        {"SR", "0001\r\nAB-CD-0123456789 x0A1B2C3G\r\n", "line 2, byte 26 ('G')"},        // not hexadecimal
        {"SD", fancierFile(), "line 2, byte 47 (the end of the file)"},
        {"SD", sdHead + "0001\r\n", "line 4, byte 1 (the end of the file)"},
        {"SD", fancierFile().substr(0, 60) + "0000\r\n", "line 3, byte 1 (the end of the file)"},
    };
    for (const auto& c : cases) {
        FakeLine f;
        writeFile(in, c.input);
        writeFile(out, "kept");
        EXPECT_EQ(runKordlink(f, {"1", c.command, out, in}), kFileFailed) << c.command << " " << c.input;
        EXPECT_EQ(output(), "kept") << c.command << " " << c.input;
        EXPECT_TRUE(f.openedDigits.empty()) << c.command << " " << c.input;
        EXPECT_NE(
            f.errors.find("kordlink: the input file " + in + " is refused at " + c.place + ": expected "),
            std::string::npos)
            << c.command << " " << f.errors;
    }
}

// What the clock would have received whole is sent: a last line without its
// CR LF (never sent), a last field whose trailing blanks an editor trimmed
// (a byte not read goes as 0x00), a deliberate empty list.
TEST_F(Uploads, InputsTheClockWouldReceiveWholeAreSent)
{
    const std::string ring = "AB-CD-0123456789 x0A1B2C3D";
    std::vector<std::uint8_t> ringOnTheWire = bytesOf("ABCD0123456789x");
    ringOnTheWire.insert(ringOnTheWire.end(), {0x0A, 0x1B, 0x2C, 0x3D, 0x00});
    const auto rings = [&](std::uint8_t count) {
        std::vector<std::uint8_t> data{0x00, count};
        for (int i = 0; i < count; ++i)
            data.insert(data.end(), ringOnTheWire.begin(), ringOnTheWire.end());
        data.insert(data.end(), {0x00, 0x29, 0x00}); // the draw, then 0x00
        auto wire = bytesOf("ADGSADGR");
        wire.insert(wire.end(), data.begin(), data.end());
        wire.push_back(sum(0x1E, data));
        return wire;
    };
    std::string trimmed = fancierFile().substr(0, 104 - 9) + "ZZZZ"; // field 7 was "ZZZZ" and five blanks
    auto fancierData = fancierOnTheWire();
    std::fill(fancierData.end() - 5, fancierData.end(), 0x00);
    auto fancierWire = bytesOf("ADGSADGL");
    fancierWire.insert(fancierWire.end(), fancierData.begin(), fancierData.end());
    fancierWire.push_back(sum(0x18, fancierData));
    auto shortFancierWire = bytesOf("ADGSADGL");
    auto shortData = fancierOnTheWire();
    shortData[100] = 0x00; // not in the file
    shortFancierWire.insert(shortFancierWire.end(), shortData.begin(), shortData.end());
    shortFancierWire.push_back(sum(0x18, shortData));

    struct Case {
        const char* command;
        std::string input;
        std::vector<std::uint8_t> wire;
    };
    const Case cases[] = {
        {"SR", "0000", rings(0)},
        {"SR", "0000\r", rings(0)},
        {"SR", "0001\r\n" + ring, rings(1)},
        {"SR", "0001\r\n" + ring + "\r", rings(1)},
        {"SR", "0002\r\n" + ring + "\r\n" + ring, rings(2)},
        {"SF", trimmed, fancierWire},
        {"SF", fancierFile().substr(0, 102),
         shortFancierWire}, // 102 bytes: the last field's last two missing
    };
    for (const auto& c : cases) {
        FakeLine f;
        f.clockSends(kAccepts);
        writeFile(in, c.input);
        EXPECT_EQ(runKordlink(f, {"1", c.command, out, in}), kOk) << c.command << " " << c.input;
        EXPECT_EQ(output(), "OK") << c.command << " " << c.input;
        EXPECT_EQ(f.written, c.wire) << c.command << " " << c.input;
    }
}

TEST_F(Uploads, InputThatIsNotARegularFileOrIsTheOutputIsRefused)
{
    writeFile(in, fancierFile());
    const std::string link = dir.file("link.txt");
    std::filesystem::create_symlink(in, link);
    const std::string hardLink = dir.file("hard.txt");
    std::filesystem::create_hard_link(in, hardLink);
    std::filesystem::create_directory(dir.file("folder"));
    struct Case {
        std::string input;
        std::string output;
    };
    const Case cases[] = {
        {in, in},   // would be emptied before it is read
        {link, in}, // the same file by another name
        {in, link}, {in, hardLink}, {dir.file("folder"), out}, {"/dev/null", out},
    };
    for (const auto& c : cases) {
        FakeLine f;
        EXPECT_EQ(runKordlink(f, {"1", "SF", c.output, c.input}), kFileFailed) << c.input << " " << c.output;
        EXPECT_EQ(readFile(in), fancierFile()) << c.input << " " << c.output;
        EXPECT_TRUE(f.openedDigits.empty()) << c.input << " " << c.output;
    }
}

TEST_F(Uploads, RingLineConversion)
{
    // Pairs are plain hexadecimal, in upper or lower case alike.
    writeFile(in,
              std::string("0002\r\n") + "AB-CD-0123456789 x0A1B2C3D\r\n" + "12-34-ABCDEFGHIJ y30a1FFff\r\n");
    fake.clockSends(kAccepts);
    EXPECT_EQ(run("SR"), kOk);
    EXPECT_EQ(output(), "OK");

    std::vector<std::uint8_t> data{0x00, 0x02};
    for (auto b : bytesOf("ABCD0123456789x"))
        data.push_back(b);
    data.insert(data.end(), {0x0A, 0x1B, 0x2C, 0x3D, 0x00});
    for (auto b : bytesOf("1234ABCDEFGHIJy"))
        data.push_back(b);
    data.insert(data.end(), {0x30, 0xA1, 0xFF, 0xFF, 0x00});
    data.insert(data.end(), {0x00, 0x29, 0x00}); // the draw, then 0x00

    auto expected = bytesOf("ADGSADGR");
    expected.insert(expected.end(), data.begin(), data.end());
    expected.push_back(sum(0x1E, data));
    EXPECT_EQ(fake.written, expected);
}

TEST_F(Uploads, LowerCaseDigitGivesItsHexadecimalValue)
{
    // Not 0x2A, as counting every letter from 'A' would give.
    writeFile(in, std::string("0001\r\n") + "AB-CD-0123456789 x0a000000\r\n");
    fake.clockSends(kAccepts);
    EXPECT_EQ(run("SR"), kOk);
    // After "ADGSADGR", the count and 14 ring bytes and the mark: the code.
    EXPECT_EQ(fake.written[8 + 2 + 15], 0x0A);
}

TEST_F(Uploads, RingsWaitAfterTheCommandLetterAndPaceEveryByte)
{
    writeFile(in, "0000\r\n");
    fake.clockSends(kAccepts);
    EXPECT_EQ(run("SR"), kOk);
    EXPECT_EQ(text(fake.written), std::string("ADGSADGR\x00\x00\x00\x29\x00", 13) + char(0x1E + 0x29));

    // The command letter, then 2100 ms, then the count.
    const auto& ev = fake.events;
    auto letter = std::find_if(ev.begin(), ev.end(),
                               [](const Event& e) { return e.kind == Event::Write && e.value == 'R'; });
    ASSERT_NE(letter, ev.end());
    EXPECT_EQ((letter + 1)->value, 3);
    EXPECT_EQ((letter + 2)->kind, Event::Pause);
    EXPECT_EQ((letter + 2)->value, 2100);
}

TEST_F(Uploads, OnlyTheFirstFourCharactersFormTheCount)
{
    std::string file = "12345\n";
    for (int i = 0; i < 1234; ++i)
        file += "AB-CD-0123456789 x0A1B2C3D\r\n";
    writeFile(in, file);
    fake.clockSends(kAccepts);
    EXPECT_EQ(run("SR"), kOk);
    EXPECT_EQ(fake.written[8], 1234 >> 8);
    EXPECT_EQ(fake.written[9], 1234 & 0xFF);
    EXPECT_EQ(fake.written.size(), 8 + 2 + 1234 * 20 + 3 + 1u);
    EXPECT_EQ(fake.written[10], 'A');
}

TEST_F(Uploads, CountTheTableCannotHoldNeverReachesTheClock)
{
    // In SD neither does the fancier data: the clock keeps both as they were.
    for (const char* command : {"SR", "SD"}) {
        for (const char* count : {"2601", "9999", "-1  ", " -50"}) {
            const std::string rings = std::string(count) + "\r\nAB-CD-0123456789 x0A1B2C3D\r\n";
            writeFile(in, command[1] == 'D' ? fancierFile() + "\r\n" + rings : rings);
            fake.written.clear();
            EXPECT_EQ(run(command), kExchangeFailed) << command << count;
            EXPECT_EQ(output(), "Error") << command << count;
            EXPECT_TRUE(fake.written.empty()) << command << count;
        }
    }
}

TEST_F(Uploads, TableFullCountIsSent)
{
    std::string file = "2600\r\n";
    for (int i = 0; i < 2600; ++i)
        file += "AB-CD-0123456789 x0A1B2C3D\r\n";
    writeFile(in, file);
    fake.clockSends(kAccepts);
    EXPECT_EQ(run("SR"), kOk);
}

TEST_F(Uploads, FancierAndRingsRunTwoFramesWithOneVerdict)
{
    writeFile(in, fancierFile() + "\r\n" + "0001\r\n" + "AB-CD-0123456789 x0A1B2C3D\r\n");
    fake.clockSends(kAccepts);
    fake.clockSends(kAccepts);
    EXPECT_EQ(run("SD"), kOk);
    EXPECT_EQ(output(), "OK");
    const auto sent = frames(fake.written);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].size(), 8 + 102 + 1u);
    EXPECT_EQ(sent[1].size(), 8 + 2 + 20 + 3 + 1u);
    EXPECT_EQ(sent[1][10], 'A');
    int pauses = 0;
    for (const auto& e : fake.eventsOf(Event::Pause))
        pauses += e.value == 2100;
    EXPECT_EQ(pauses, 2);
}

TEST_F(Uploads, FancierAndRingsStopWhenTheFirstStepFails)
{
    writeFile(in, fancierFile() + "\r\n0001\r\nAB-CD-0123456789 x0A1B2C3D\r\n");
    fake.clockSends({'O', 'O', 0x50}); // wrong checksum after the fancier data
    fake.clockSends(kAccepts);
    EXPECT_EQ(run("SD"), kExchangeFailed);
    EXPECT_EQ(output(), "Error");
    EXPECT_EQ(frames(fake.written).size(), 1u);
}

TEST_F(Uploads, FailuresAndTheirVerdicts)
{
    struct Case {
        const char* command;
        std::vector<std::uint8_t> clock;
        int code;
        const char* file;
    };
    const Case cases[] = {
        {"SF", {'C'}, kExchangeFailed, "Error"},            // not ready
        {"SF", {'O', 'O', 0x4E}, kExchangeFailed, "Error"}, // bad checksum
        {"SF", {'O', 'C'}, kAnswerC, ""},
        {"SR", {'O', 'G'}, kAnswerG, ""},
        {"SR", {'O', 0xFF}, kAnswerLost, ""},
        {"SR", {'O', 'O'}, kExchangeFailed, "Error"}, // checksum lost to Escape
    };
    for (const auto& c : cases) {
        writeFile(in, c.command[1] == 'F' ? fancierFile() : "0000\r\n");
        fake.clockSends(c.clock);
        fake.pressEscapeAt(fake.now + 20000);
        EXPECT_EQ(run(c.command), c.code) << c.command << " " << int(c.clock.back());
        EXPECT_EQ(output(), c.file) << c.command << " " << int(c.clock.back());
    }
}

TEST_F(Uploads, DownloadedFilesGoBackUnchanged)
{
    // GF and GR into files, then SF, SR and SD of those files: the clock gets
    // the same bytes, but for the field terminators and the fifth code byte,
    // which the files do not hold.
    std::vector<std::uint8_t> rings{0x00, 0x03};
    for (int r = 0; r < 3; ++r) {
        for (auto b : bytesOf("NL22"
                              "2026123456"
                              "M"))
            rings.push_back(b);
        rings.insert(rings.end(), {static_cast<std::uint8_t>(0x10 * r), 0xAB, 0x00, 0xFF, 0x99});
    }
    std::vector<std::uint8_t> fancier(102, 'f');
    fancier[3] = 0x00;
    fake.clockSends(ClockReply().data(fancier).bytes());
    fake.clockSends(ClockReply().data(rings).bytes());
    ASSERT_EQ(run("GF"), kOk);
    const std::string fancierFileText = output();
    ASSERT_EQ(run("GR"), kOk);
    const std::string ringFileText = output();

    for (auto end : {8, 29, 55, 62, 83, 92, 101})
        fancier[static_cast<std::size_t>(end)] = 0x00;
    fancier[3] = ' ';
    for (int r = 0; r < 3; ++r)
        rings[2 + 20 * r + 19] = 0x00;
    struct Case {
        const char* command;
        std::string input;
        std::vector<std::vector<std::uint8_t>> data; // per frame
    };
    const Case cases[] = {
        {"SF", fancierFileText, {fancier}},
        {"SR", ringFileText, {rings}},
        {"SD", fancierFileText + "\r\n" + ringFileText, {fancier, rings}},
    };
    for (const auto& c : cases) {
        writeFile(in, c.input);
        fake.written.clear();
        for (std::size_t i = 0; i < c.data.size(); ++i)
            fake.clockSends(kAccepts);
        ASSERT_EQ(run(c.command), kOk) << c.command;
        EXPECT_EQ(output(), "OK");
        const auto sent = frames(fake.written);
        ASSERT_EQ(sent.size(), c.data.size()) << c.command;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            const auto& d = c.data[i];
            ASSERT_GE(sent[i].size(), 8 + d.size()) << c.command;
            EXPECT_EQ(std::vector<std::uint8_t>(sent[i].begin() + 8,
                                                sent[i].begin() + 8 + static_cast<long>(d.size())),
                      d)
                << c.command << " frame " << i;
        }
    }
}

} // namespace
} // namespace kord::test

// orvelle.exe's Windows parts on their own, under Wine: the settings text of
// the line, the line as the system reports it once set up, bytes both ways
// with the clock on COM1, and the race output files on C: (an earlier read's
// kept aside). Prints each failed check; ends with 1 when there was one.
//
//   win_parts_test            COM1 leads to fenmar-sim, COM2 to nothing
//   win_parts_test cut-back   run with a file size limit of 4 KiB
//   win_parts_test held-back  COM1 leads to a clock that answers XOFF
#include "line_settings_cases.hpp"
#include "race_read_command.hpp"
#include "wide_text.hpp"
#include "win_files.hpp"
#include "win_line.hpp"

#include <windows.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

int failures = 0;

void check(bool ok, const std::string& what)
{
    if (!ok) {
        std::printf("failed: %s\n", what.c_str());
        ++failures;
    }
}

// The line layer's settings texts, read on this system as on every other.
void settingsTexts()
{
    for (const serial::test::SettingsCase& c : serial::test::kSettingsCases) {
        std::string why;
        const std::optional<serial::LineSettings> s = serial::parseLineSettings(c.text, why);
        const std::string name = std::string("settings \"") + c.text + "\"";
        check(s.has_value() == c.taken, name + (c.taken ? " taken" : " refused"));
        if (s && c.taken)
            check(*s == c.settings, name + " read as given");
    }
}

// The settings the port keeps once the line is closed, as the system reports
// them to the next program that opens it.
std::optional<DCB> portState()
{
    HANDLE port =
        CreateFileW(L"\\\\.\\COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE)
        return std::nullopt;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    const bool ok = GetCommState(port, &dcb);
    CloseHandle(port);
    return ok ? std::optional<DCB>(dcb) : std::nullopt;
}

struct LineCase {
    const char* settings;
    std::int32_t handshaking;
    DWORD baud;
    BYTE stopBits;
};

// A settings text and handshaking number as the window takes them.
serial::LineSettings settingsOf(const char* text)
{
    std::string why;
    return serial::parseLineSettings(text, why).value_or(serial::LineSettings{});
}
serial::Handshake handshakeOf(std::int32_t mode)
{
    return serial::handshakeFor(mode).value_or(serial::Handshake::None);
}

// A pseudo-terminal keeps eight data bits and no parity whatever it is asked,
// so only the speed, the stop bits and the flow control are read back here.
constexpr LineCase lineCases[] = {
    {"9600,n,8,1", 0, 9600, ONESTOPBIT},
    {"1200,e,7,2", 1, 1200, TWOSTOPBITS},
    {"19200,o,8,1", 2, 19200, ONESTOPBIT},
};

void lineAsSetUp()
{
    for (const LineCase& c : lineCases) {
        const std::string name =
            std::string("line \"") + c.settings + "\" handshaking " + std::to_string(c.handshaking);
        WinLine line;
        if (!line.open(1, settingsOf(c.settings), handshakeOf(c.handshaking))) {
            check(false, name + " opens");
            continue;
        }
        line.close();
        check(!line.isOpen(), name + " closed");
        const std::optional<DCB> d = portState();
        if (!d) {
            check(false, name + ": COM1 opens again once released");
            continue;
        }
        check(d->BaudRate == c.baud && d->StopBits == c.stopBits,
              name + ": speed and stop bits as asked, not " + std::to_string(d->BaudRate) + " and " +
                  std::to_string(d->StopBits));
        check(d->fBinary == 1, name + ": binary");
        check((d->fOutX == 1) == (c.handshaking == 1) && (d->fInX == 1) == (c.handshaking == 1),
              name + ": XON/XOFF only with handshaking 1");
        check((d->fOutxCtsFlow == 1) == (c.handshaking == 2), name + ": CTS flow only with handshaking 2");
    }
}

void refusals()
{
    // Settings texts and handshaking numbers no line takes are refused where
    // they are typed (the line layer's and the core's tables).
    struct Refused {
        const char* why;
        std::int16_t port;
    };
    const Refused cases[] = {
        {"port 0", 0},
        {"port -1", -1},
        {"a port with nothing behind it", 2},
        {"a port the system does not have", 9},
    };
    for (const Refused& c : cases) {
        WinLine line;
        check(!line.open(c.port, settingsOf("9600,n,8,1"), serial::Handshake::None) && !line.isOpen(),
              std::string(c.why) + " refused");
        check(!line.lastError().empty(), std::string(c.why) + ": the line says why");
        check(!line.bytesWaiting() && !line.bytesToSend() && !line.takeAll() && !line.write("x"),
              std::string(c.why) + ": a closed line reports failure");
    }

    // A file named as the port is refused as a missing port is, its bytes kept.
    const char* path = "not-a-line.txt";
    FILE* file = std::fopen(path, "wb");
    std::fputs("precious data", file);
    std::fclose(file);
    _putenv("ORVELLE_COM5=not-a-line.txt"); // the C runtime's copy is what getenv reads
    WinLine line;
    check(!line.open(5, settingsOf("9600,n,8,1"), serial::Handshake::None), "a file as the port refused");
    check(line.lastError() == "a regular file, not a serial line", "the file named as what it is");
    char kept[32] = {};
    file = std::fopen(path, "rb");
    kept[std::fread(kept, 1, sizeof kept - 1, file)] = '\0';
    std::fclose(file);
    check(std::string(kept) == "precious data", "the file's bytes unchanged");
    _putenv("ORVELLE_COM5=");
    std::remove(path);
}

// Polls until the condition holds; a guard against hanging, not a measure.
template <typename F>
bool eventually(F condition)
{
    for (int i = 0; i < 1000; ++i) {
        if (condition())
            return true;
        Sleep(10);
    }
    return false;
}

void exchange()
{
    WinLine line;
    if (!line.open(1, settingsOf("9600,n,8,1"), serial::Handshake::None)) {
        check(false, "COM1 opens for the exchange");
        return;
    }
    check(std::fabs(line.bytesPerSecond() - 960.0) < 1e-9, "9600,n,8,1 carries 960 bytes a second");
    check(line.bytesWaiting() == 0 && line.takeAll() == orv::Bytes(), "nothing waiting at first");
    check(line.write(orv::Bytes(orv_tests::raceReadCommand)), "the race-read command handed over");
    check(eventually([&] { return line.bytesToSend() == 0; }), "the command leaves");
    check(line.drain(), "drained");
    check(eventually([&] { return line.bytesWaiting() >= 1; }), "the clock answers");
    const std::optional<orv::Bytes> answer = line.takeAll();
    check(answer == orv::Bytes(1, '\x06'), "the answer is ACK, taken whole");
    check(line.bytesWaiting() == 0 && line.takeAll() == orv::Bytes(), "nothing left once taken");
    // The wait for the clock sleeps on a communications event: unsignalled
    // while the clock is silent, signalled by the record's first bytes, and
    // at once while bytes are waiting.
    HANDLE arrival = line.arrivalEvent();
    check(arrival && WaitForSingleObject(arrival, 0) == WAIT_TIMEOUT, "no arrival while the clock is silent");
    check(line.arrivalEvent() == arrival && WaitForSingleObject(arrival, 0) == WAIT_TIMEOUT,
          "looking again keeps the same watch");
    // The clock's three records, taken in as many reads as it takes.
    check(line.write(orv::Bytes(1, '\x06')), "ACK handed over");
    check(arrival && WaitForSingleObject(arrival, 10000) == WAIT_OBJECT_0 && line.bytesWaiting() >= 1,
          "the record's first bytes signal the arrival");
    check(WaitForSingleObject(line.arrivalEvent(), 0) == WAIT_OBJECT_0, "bytes waiting signal it at once");
    orv::Bytes records;
    check(eventually([&] {
              const std::optional<orv::Bytes> more = line.takeAll();
              records += more.value_or("");
              return records.size() >= 29;
          }),
          "the first record arrives");
    check(records.rfind("0001 ", 0) == 0, "the first record as the clock sent it");
    line.close();
    check(!line.isOpen() && !line.bytesWaiting() && !line.arrivalEvent(), "closed");
}

std::string fileBytes(const std::string& path)
{
    // As a management program reads it, beside a read that writes it.
    HANDLE f = CreateFileW(wideFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return "<none>";
    std::string out;
    char buffer[256];
    DWORD n = 0;
    while (ReadFile(f, buffer, sizeof buffer, &n, nullptr) && n > 0)
        out.append(buffer, n);
    CloseHandle(f);
    return out;
}

void writeFile(const std::string& path, const std::string& bytes)
{
    const HANDLE f =
        CreateFileW(wideFromUtf8(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    CloseHandle(f);
}

void files()
{
    WinFiles files;
    check(files.driveC() == "C:\\", "C: is the drive");
    check(files.join("C:\\", "RACE1") == "C:\\RACE1", "a folder under C:");
    check(files.join("C:\\RACE1", "FEN4X.TXT") == "C:\\RACE1\\FEN4X.TXT", "a file in a folder");

    // Folders named with accented letters, as a start argument may give.
    for (const char* folder : {"C:\\RACE1", "C:\\A\xC3\x87\xC3\x83O"}) {
        const std::string name = std::string("in ") + folder + ": ";
        CreateDirectoryW(wideFromUtf8(folder).c_str(), nullptr);
        const std::string path = files.join(folder, "FEN4X.TXT");
        check(files.remove(path), name + "a missing file counts as removed");
        check(!files.exists(path), name + "no file at first");
        check(files.createRaceFile(path) == orv::Created::Yes, name + "the race file made");
        check(files.appendToRaceFile(std::string("0001\0\r\xD8", 7) + "\r\n"), name + "first line stored");
        check(files.syncFolderOf(path), name + "the folder's entry on disk");
        check(files.appendToRaceFile("0002\r\n"), name + "second line stored");
        check(fileBytes(path) == std::string("0001\0\r\xD8\r\n0002\r\n", 15),
              name + "both lines byte for byte, not \"" + fileBytes(path) + "\"");
        check(files.placeOfRaceFile(path).kind == orv::RaceFilePlace::AtItsName, name + "at its name");
        check(!files.remove(path), name + "not removed while the read holds it");
        files.closeRaceFile();
        check(files.createRaceFile(path) == orv::Created::NameTaken, name + "never made over a file");
        check(fileBytes(path) == std::string("0001\0\r\xD8\r\n0002\r\n", 15), name + "which stays as it was");
        check(files.remove(path) && !files.exists(path), name + "removed");
    }

    check(files.createRaceFile("C:\\NOFOLDER\\FEN4X.TXT") == orv::Created::No,
          "a missing folder makes nothing");
    check(!files.lastError().empty(), "and says why");
    check(!files.exists("C:\\NOFOLDER"), "and makes no folder");
    CreateDirectoryW(L"C:\\RACE1\\FEN4X.TXT", nullptr);
    check(files.createRaceFile("C:\\RACE1\\FEN4X.TXT") == orv::Created::NameTaken,
          "a folder in the file's place is a name taken");
    check(files.isFolder("C:\\RACE1\\FEN4X.TXT") && files.isFolder("c:\\race1") &&
              !files.isFolder("C:\\NOFOLDER"),
          "folders told apart, names in any case");
    check(files.names("C:\\RACE1") == std::vector<std::string>{"FEN4X.TXT"}, "the names in a folder");
    check(!files.remove("C:\\RACE1\\FEN4X.TXT") && files.exists("C:\\RACE1\\FEN4X.TXT"),
          "a folder in the file's place is not removed as a file");
    RemoveDirectoryW(L"C:\\RACE1\\FEN4X.TXT");
}

// Seconds between a local time as the files report it and one of the system.
double secondsApart(const orv::LocalTime& t, const SYSTEMTIME& system)
{
    SYSTEMTIME s{};
    s.wYear = static_cast<WORD>(t.year);
    s.wMonth = static_cast<WORD>(t.month);
    s.wDay = static_cast<WORD>(t.day);
    s.wHour = static_cast<WORD>(t.hour);
    s.wMinute = static_cast<WORD>(t.minute);
    s.wSecond = static_cast<WORD>(t.second);
    FILETIME a{}, b{};
    if (!SystemTimeToFileTime(&s, &a) || !SystemTimeToFileTime(&system, &b))
        return 1e9;
    const auto ticks = [](const FILETIME& f) {
        return static_cast<double>((static_cast<std::uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime);
    };
    return std::fabs(ticks(a) - ticks(b)) / 1e7;
}

// An earlier read's FEN4X.TXT as the read finds it: what it is, when it was
// last written in local time (run under a zone away from UTC), and its move
// aside, never over a file of the new name in any case.
void keptAside()
{
    WinFiles files;
    CreateDirectoryW(L"C:\\RACE1", nullptr);
    const std::string old = "C:\\RACE1\\FEN4X.TXT", empty = "C:\\RACE1\\EMPTY.TXT",
                      kept = "C:\\RACE1\\FEN4X-20260509-184410.TXT";
    files.remove(old);
    writeFile(old, "0001\r\n");
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const std::optional<orv::FileFacts> facts = files.facts(old);
    check(facts && facts->regular && facts->size == 6, "a plain file of 6 bytes");
    check(facts && secondsApart(facts->modified, now) < 3, "last written now, in local time");
    CloseHandle(
        CreateFileW(wideFromUtf8(empty).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    const std::optional<orv::FileFacts> none = files.facts(empty);
    check(none && none->regular && none->size == 0, "an empty file told as one");
    files.remove(empty);
    const std::optional<orv::FileFacts> folder = files.facts("C:\\RACE1");
    check(folder && !folder->regular, "a folder is not a plain file");
    check(!files.facts("C:\\RACE1\\MISSING.TXT") && !files.lastError().empty(),
          "a missing file has no facts");

    // A name taken, as it is spelt or in another case: both files stay.
    for (const char* taken : {"FEN4X-20260509-184410.TXT", "fen4x-20260509-184410.txt"}) {
        const std::string path = std::string("C:\\RACE1\\") + taken;
        writeFile(path, "kept\r\n");
        check(files.moveAside(old, kept) == orv::Moved::NameTaken, std::string(taken) + " is a name taken");
        check(fileBytes(old) == "0001\r\n" && fileBytes(path) == "kept\r\n",
              std::string(taken) + ": neither file changed");
        files.remove(path);
    }
    check(files.moveAside(old, kept) == orv::Moved::Yes, "moved to a free name");
    check(!files.exists(old) && fileBytes(kept) == "0001\r\n", "the records under the new name only");
    check(files.moveAside(old, "C:\\RACE1\\FEN4X-20260509-184411.TXT") == orv::Moved::No &&
              !files.lastError().empty(),
          "a missing file is not moved, and the files say why");
    files.remove(kept);
}

} // namespace

// Run with a file size limit of 4 KiB: a record that crosses it is cut back,
// and a file that held nothing else is removed.
void cutBack()
{
    WinFiles files;
    CreateDirectoryW(L"C:\\RACE1", nullptr);
    const std::string path = "C:\\RACE1\\FEN4X.TXT";
    files.remove(path);
    const std::string big(6000, 'x');
    check(files.createRaceFile(path) == orv::Created::Yes, "the race file made");
    check(!files.appendToRaceFile(big), "a record past the limit is not stored");
    files.discardEmptyRaceFile(path);
    check(!files.exists(path), "and leaves no file of its own");
    check(files.createRaceFile(path) == orv::Created::Yes && files.appendToRaceFile("0001\r\n"),
          "a small record stored");
    check(!files.appendToRaceFile(big), "a record past the limit after it is not stored");
    files.closeRaceFile();
    check(fileBytes(path) == "0001\r\n", "the file cut back to the records before it");
    files.remove(path);
}

namespace {

struct OtherHold {
    std::string holder;
    orv::Hold held = orv::Hold::No;
    orv::Hold byAnotherName = orv::Hold::No;
};

DWORD WINAPI holdInAnotherThread(void* data)
{
    auto* other = static_cast<OtherHold*>(data);
    WinFiles second;
    other->held = second.holdFolder("C:\\RACE1", other->holder);
    other->byAnotherName = second.holdFolder("c:\\race1\\", other->holder);
    return 0;
}

} // namespace

// One read a race folder at a time: another thread stands for another
// process, a mutex being its thread's. Its hold goes with it.
void folderHold()
{
    CreateDirectoryW(L"C:\\RACE1", nullptr);
    WinFiles first;
    std::string holder;
    check(first.holdFolder("C:\\RACE1", holder) == orv::Hold::Yes, "the folder held");
    OtherHold other;
    const auto inThread = [&] {
        const HANDLE thread = CreateThread(nullptr, 0, holdInAnotherThread, &other, 0, nullptr);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    };
    inThread();
    check(other.held == orv::Hold::ByAnother && other.byAnotherName == orv::Hold::ByAnother,
          "a second hold refused, under any name of the folder");
    check(other.holder == "pid " + std::to_string(GetCurrentProcessId()) + " (orvelle)",
          "naming the holder, not \"" + other.holder + "\"");
    first.releaseFolder();
    inThread();
    check(other.held == orv::Hold::Yes, "released, it is the next read's");
    check(first.holdFolder("C:\\NOFOLDER", holder) == orv::Hold::No, "a missing folder is not held");
}

// Run with a clock that answers the race-read command with XOFF: what is
// handed over next is held back, and neither draining nor closing the line
// waits for it.
void heldBack()
{
    WinLine line;
    if (!line.open(1, settingsOf("9600,n,8,1"), serial::Handshake::XonXoff)) {
        check(false, "COM1 opens with XON/XOFF");
        return;
    }
    check(line.write(orv::Bytes(orv_tests::raceReadCommand)), "the race-read command handed over");
    check(eventually([&] { return line.bytesToSend() == 0; }), "the command leaves");
    Sleep(2000); // the clock's XOFF comes back meanwhile
    check(line.write(orv::Bytes(64, 'x')), "more bytes handed over");
    const std::optional<int> left = line.bytesToSend();
    check(left && *left > 0, "they are held back");
    check(!line.drain(), "a held-back line does not drain");
    line.close();
    check(!line.isOpen(), "the line closes all the same");
    check(portState().has_value(), "and COM1 is free again");
}

int main(int argc, char** argv)
{
    if (argc == 2 && std::string(argv[1]) == "held-back") {
        heldBack();
        std::printf("%s\n", failures == 0 ? "all checks passed" : "some checks failed");
        return failures == 0 ? 0 : 1;
    }
    if (argc == 2 && std::string(argv[1]) == "cut-back") {
        cutBack();
        std::printf("%s\n", failures == 0 ? "all checks passed" : "some checks failed");
        return failures == 0 ? 0 : 1;
    }
    settingsTexts();
    refusals();
    lineAsSetUp();
    exchange();
    files();
    keptAside();
    folderHold();
    std::printf("%s\n", failures == 0 ? "all checks passed" : "some checks failed");
    return failures == 0 ? 0 : 1;
}

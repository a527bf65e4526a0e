// The line layer on this system: the settings texts, which device stands for
// COMn, what a refused user is told, and what is never opened as a line.
#include "line_settings_cases.hpp"
#include "port_names.hpp"
#include "serial_port.hpp"
#include "temp_files.hpp"
#include "wait_posix.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

namespace serial::test {
namespace {

namespace fs = std::filesystem;

// Each row is checked three ways: whether it was accepted, the settings when both the parser and
// the row say taken, and that the reason is filled in exactly when the text is refused.
TEST(LineSettingsText, EachTextTakenOrRefusedAsTheTableSays)
{
    for (const SettingsCase& c : kSettingsCases) {
        std::string why;
        const std::optional<LineSettings> s = parseLineSettings(c.text, why);
        EXPECT_EQ(s.has_value(), c.taken) << '"' << c.text << '"';
        // The value is compared only when both agree, so a row that is wrongly refused or wrongly
        // taken fails once, on the line above, not twice.
        if (s && c.taken) {
            EXPECT_EQ(*s, c.settings) << '"' << c.text << '"';
        }
        EXPECT_EQ(why.empty(), c.taken) << '"' << c.text << "\" says why it is refused";
    }
    // Handshake numbers 0, 1 and 2 each yield a handshake; -1 and 3, just outside that range on
    // each side, yield none.
    EXPECT_TRUE(handshakeFor(0) && handshakeFor(1) && handshakeFor(2));
    EXPECT_FALSE(handshakeFor(-1) || handshakeFor(3));
}

// A variable named PREFIX_COMn overrides the device for port n; when it is unset or empty the
// system's device is used, numbered from zero: COM3 gives /dev/ttyS2, COM1 gives /dev/ttyS0.
TEST(PortNames, TheProgramsVariableElseTheSystemsDevice)
{
    unsetenv("SERIALTEST_COM3");
    EXPECT_EQ(devicePath("SERIALTEST", 3), "/dev/ttyS2");
    setenv("SERIALTEST_COM3", "", 1);
    EXPECT_EQ(devicePath("SERIALTEST", 3), "/dev/ttyS2");
    setenv("SERIALTEST_COM3", "/dev/serial/by-id/usb-clock", 1);
    EXPECT_EQ(devicePath("SERIALTEST", 3), "/dev/serial/by-id/usb-clock");
    EXPECT_EQ(devicePath("SERIALTEST", 1), "/dev/ttyS0");
    // Unset again so later tests in the same process see no override.
    unsetenv("SERIALTEST_COM3");
}

// Names COM1 to COM256 in any case get the device namespace prefix, and a name that already has it
// is kept. COM0, a leading zero, no number, a non-digit, four digits and a path all come back
// unchanged.
TEST(PortNames, WindowsNamesEveryComPortThroughTheDeviceNamespace)
{
    const struct {
        const char* named;
        const char* device;
    } cases[] = {
        {"COM7", "\\\\.\\COM7"},
        {"com12", "\\\\.\\COM12"},
        {"\\\\.\\COM12", "\\\\.\\COM12"},
        {"COM256", "\\\\.\\COM256"},
        {"COM0", "COM0"},
        {"COM07", "COM07"},
        {"COM", "COM"},
        {"COMX", "COMX"},
        {"COM1234", "COM1234"},
        {"C:\\ports\\x", "C:\\ports\\x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(windowsDeviceName(c.named), c.device) << c.named;
}

// Advice names a group only when that group has both read and write on the device and the group is
// not root; otherwise it tells the user who owns the device and suggests a udev rule.
TEST(PermissionAdvice, NamesAGroupOnlyWhenJoiningItWouldHelp)
{
    // The group, the command that adds the user to it, and the shell that
    // still lacks it until the next login.
    const auto join = [](const std::string& group) {
        return "the user must be in the group owning the device: " + group +
               " (add the user: sudo usermod -aG " + group +
               " \"$USER\"; a shell opened before that still lacks the group: newgrp " + group +
               ", or log in again)";
    };
    // Mode 0660 has group read and write (060), so a dialout or uucp group gets the join advice
    // for that group.
    EXPECT_EQ(permissionAdvice(0660, "root", "dialout"), join("dialout"));
    EXPECT_EQ(permissionAdvice(0660, "root", "uucp"), join("uucp"));
    // Empty owner and group names stand for a device that could not be looked at, and produce the
    // generic advice that suggests dialout.
    EXPECT_EQ(
        permissionAdvice(0, "", ""),
        "the user must be in the group owning the device (usually dialout: sudo usermod -aG dialout "
        "\"$USER\"; a shell opened before that still lacks the group: newgrp dialout, or log in again)");
    // 0600 and 0000 give the group nothing, 0640 gives it read only (0640 & 060 = 040, not 060),
    // and 0660 with the group root is excluded by name; each gets the owner-only advice.
    for (const auto& [mode, group] : {std::pair{0600u, "root"}, std::pair{0640u, "dialout"},
                                      std::pair{0660u, "root"}, std::pair{0000u, "dialout"}}) {
        const std::string advice = permissionAdvice(mode, "root", group);
        EXPECT_EQ(advice.find("group owning"), std::string::npos) << std::oct << mode << ' ' << group;
        EXPECT_NE(advice.find("only root may open the device"), std::string::npos) << advice;
        EXPECT_NE(advice.find("udev rule"), std::string::npos) << advice;
    }
}

using TempFolder = testkit::TempDir;
using testkit::readFile;

// A regular file, a FIFO, a folder and a path that does not exist are each refused, with the fault
// and the wording that names what was found. The file's unchanged content shows that no byte
// reached it.
TEST(SerialPort, AnythingButACharacterDeviceIsRefusedAndNeverWritten)
{
    TempFolder folder;
    const std::string file = folder.file("precious.txt");
    std::ofstream(file, std::ios::binary) << "precious data";
    const std::string fifo = folder.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(folder.file("folder"));

    const struct {
        std::string device;
        Fault fault;
        const char* reason;
    } cases[] = {
        {file, Fault::NotALine, "a regular file, not a serial line"},
        {folder.file("folder"), Fault::NotALine, "a folder, not a serial line"},
        {fifo, Fault::NotALine, "a pipe, not a serial line"},
        {folder.file("missing"), Fault::Missing, "No such file or directory"},
    };
    for (const auto& c : cases) {
        Port port;
        // A default request is used. After the failure the Port is not open and writeByte refuses,
        // and lookAt on the same path must report the same kind of fault as the open did.
        EXPECT_EQ(port.open(c.device, {}), Opened::Failed) << c.device;
        EXPECT_FALSE(port.isOpen());
        EXPECT_EQ(port.trouble().fault, c.fault) << c.device;
        EXPECT_EQ(port.trouble().reason, c.reason) << c.device;
        EXPECT_FALSE(port.writeByte('A'));
        const Trouble looked = lookAt(c.device);
        EXPECT_EQ(looked.fault, c.fault) << c.device;
    }
    EXPECT_EQ(readFile(file), "precious data");
}

// openpty gives a master and slave pair; the slave's name is opened as the line, and the master
// plays the far end.
TEST(SerialPort, APseudoTerminalIsALineHeldByOneProgramAtATime)
{
    int master = -1;
    int slave = -1;
    char name[128];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    EXPECT_EQ(lookAt(name).fault, Fault::None);

    OpenRequest request;
    request.settings = {9600, Parity::None, 8, StopBits::Two};
    request.readTimeoutMs = 20;
    Port port;
    // The settings are read back through the test's own slave descriptor, because terminal
    // attributes belong to the device and not to one descriptor.
    ASSERT_EQ(port.open(name, request), Opened::Configured) << port.trouble().text();
    termios tio{};
    ASSERT_EQ(tcgetattr(slave, &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), B9600);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_TRUE(tio.c_cflag & CSTOPB);
    EXPECT_FALSE(tio.c_cflag & PARENB);

    // A second Port in the same process is refused as Busy; the holder it names is this process,
    // with its pid and its command name from /proc, whose trailing newline is removed.
    Port other;
    EXPECT_EQ(other.open(name, request), Opened::Failed);
    EXPECT_EQ(other.trouble().fault, Fault::Busy);
    // The holder is named, as a technician looks for it.
    std::string command = readFile("/proc/self/comm");
    command.erase(command.find('\n'));
    EXPECT_EQ(other.trouble().reason,
              "held by another program: pid " + std::to_string(getpid()) + " (" + command + ")");

    // Every byte value crosses unchanged both ways.
    for (int b = 0; b < 256; ++b) {
        // All 256 values are written by the Port and read at the master, then written at the
        // master and read by the Port, so no byte is translated or dropped in either direction.
        const auto byte = static_cast<std::uint8_t>(b);
        ASSERT_TRUE(port.writeByte(byte));
        std::uint8_t echoed = 0;
        ASSERT_EQ(::read(master, &echoed, 1), 1);
        EXPECT_EQ(echoed, byte);
        ASSERT_EQ(::write(master, &byte, 1), 1);
        std::uint8_t got = 0;
        ASSERT_EQ(port.readByte(got), Read::Byte);
        EXPECT_EQ(got, byte);
    }
    std::uint8_t none = 0;
    // With nothing sent, the read waits out the 20 ms read timeout and reports TimedOut rather
    // than a failure.
    EXPECT_EQ(port.readByte(none), Read::TimedOut);

    // The far end gone: the read fails at once, and says so.
    ::close(master);
    // Once the master is closed, the next read reports Failed, with the fault Gone.
    EXPECT_EQ(port.readByte(none), Read::Failed);
    EXPECT_EQ(port.trouble().fault, Fault::Gone);

    // A closed Port refuses reads without touching any descriptor.
    port.close();
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.readByte(none), Read::Failed);
    ::close(slave);
}

// The device gone under a held line (the far end of a pseudo-terminal closed,
// as an unplugged adapter leaves its tty): each call that meets the system's
// error says the device went away, with the system's words after it.
TEST(SerialPort, ALineWhoseDeviceWentAwaySaysSo)
{
    using Call = std::function<bool(Port&)>;
    // Each call runs on a fresh pseudo-terminal opened with background set. Both ends are closed
    // before the call, so the call itself meets the error.
    const std::pair<const char*, Call> calls[] = {
        {"writeNow", [](Port& p) { return p.writeNow("x", 1).has_value(); }},
        {"drain", [](Port& p) { return p.drain(); }},
        {"discardPending", [](Port& p) { return p.discardPending(); }},
    };
    for (const auto& [what, call] : calls) {
        int master = -1;
        int slave = -1;
        char name[128];
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        OpenRequest request;
        request.background = true;
        Port port;
        ASSERT_EQ(port.open(name, request), Opened::Configured) << port.trouble().text();
        ::close(slave);
        ::close(master);
        // The reason must be deviceWentAway's wording followed by the system's text for EIO.
        EXPECT_FALSE(call(port)) << what;
        EXPECT_EQ(port.trouble().fault, Fault::Gone) << what;
        EXPECT_EQ(port.trouble().reason, "the device went away (an unplugged adapter?): Input/output error")
            << what;
    }
}

// /dev/null is a character device but takes no terminal settings: open reports Unsettled, and the
// Port stays open with the fault Unsettled.
TEST(SerialPort, ACharacterDeviceThatTakesNoSettingsStaysOpenAsItIs)
{
    Port port;
    EXPECT_EQ(port.open("/dev/null", {}), Opened::Unsettled);
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(port.trouble().fault, Fault::Unsettled);
}

} // namespace
} // namespace serial::test

namespace serial {
namespace {

// A signal mid-wait (a Ctrl-Z and fg sends SIGCONT, a timer its alarm) is
// no failure of the line: the wait goes on to its deadline.
TEST(WaitPosix, ASignalMidWaitIsNoFailure)
{
    // Nothing is ever written to the pipe, so its read end never becomes readable and only the
    // deadline can end the wait.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    struct sigaction quiet {};
    quiet.sa_handler = [](int) {};
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGALRM, &quiet, &before), 0); // no SA_RESTART: poll returns EINTR
    // A single 20 ms alarm (20,000 µs, no interval) lands partway through the 300 ms wait.
    const itimerval soon{{0, 0}, {0, 20'000}};
    ASSERT_EQ(::setitimer(ITIMER_REAL, &soon, nullptr), 0);
    const short got = pollUntil(ends[0], POLLIN, monotonicMs() + 300);
    ::sigaction(SIGALRM, &before, nullptr);
    ::close(ends[0]);
    ::close(ends[1]);
    // An interrupted poll must be retried until the deadline and return 0, not POLLERR.
    EXPECT_EQ(got, 0) << "the wait ended as a failure";
}

} // namespace
} // namespace serial

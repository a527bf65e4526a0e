// The window's serial line against pseudo-terminals: what it opens and what
// it refuses, the bytes both ways, bytes held back, the lock it holds, the
// waits it wakes and a line that goes away.
#include "line_settings_cases.hpp"
#include "looped_session.hpp"
#include "pty_peer.hpp"
#include "qt_line.hpp"
#include "serial_port.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>

namespace {

const serial::LineSettings nineSixHundred{9600, serial::Parity::None, 8, serial::StopBits::One};

// The frame and flow control the device holds now, as the next program to
// open it would find them.
std::optional<termios> deviceState(const QString& device)
{
    const int fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    termios tio{};
    const bool ok = tcgetattr(fd, &tio) == 0;
    ::close(fd);
    return ok ? std::optional<termios>(tio) : std::nullopt;
}

speed_t speedOf(std::uint32_t baud)
{
    switch (baud) {
    case 110: return B110;
    case 300: return B300;
    case 1200: return B1200;
    case 9600: return B9600;
    case 19200: return B19200;
    default: return B0;
    }
}

// The bits of the frame a pseudo-terminal keeps: it holds its characters 8
// bits without parity whatever it is told (CSIZE and PARENB).
tcflag_t keptFrameBits(const serial::LineSettings& s)
{
    tcflag_t bits = s.stopBits == serial::StopBits::One ? 0 : CSTOPB;
    switch (s.parity) {
    case serial::Parity::None:
    case serial::Parity::Even: break;
    case serial::Parity::Odd: bits |= PARODD; break;
    case serial::Parity::Mark: bits |= PARODD | CMSPAR; break;
    case serial::Parity::Space: bits |= CMSPAR; break;
    }
    return bits;
}

std::string ourCommand()
{
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

} // namespace

class QtLineTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        qunsetenv("ORVELLE_COM1");
        qunsetenv("ORVELLE_COM2");
        qunsetenv("ORVELLE_COM4");
    }

    // A settings text typed into the window is taken exactly when the line
    // layer reads it, and a taken one reaches the device whole.
    void settingsTextsReachTheDevice()
    {
        for (const serial::test::SettingsCase& c : serial::test::kSettingsCases) {
            PtyPeer peer;
            qputenv("ORVELLE_COM1", peer.path().toLocal8Bit());
            LoopedSession s;
            s.session.usePort(1);
            s.session.typeSettings(c.text);
            const orv::Result opened = s.session.OpenLine();
            QVERIFY2((opened == orv::Step::Ok) == c.taken, c.text);
            QCOMPARE(s.line.isOpen(), c.taken);
            if (!c.taken)
                continue;
            const std::optional<termios> tio = deviceState(peer.path());
            QVERIFY(tio);
            QVERIFY2(cfgetospeed(&*tio) == speedOf(c.settings.baud), c.text);
            QVERIFY2((tio->c_cflag & (PARODD | CMSPAR | CSTOPB)) == keptFrameBits(c.settings), c.text);
            QVERIFY2(!(tio->c_lflag & (ICANON | ECHO | ISIG)) && !(tio->c_oflag & OPOST), c.text); // raw
        }
    }

    void handshakingReachesTheDevice_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("software");
        QTest::addColumn<bool>("hardware");
        QTest::newRow("none") << 0 << false << false;
        QTest::newRow("XON/XOFF") << 1 << true << false;
        QTest::newRow("RTS/CTS") << 2 << false << true;
    }
    void handshakingReachesTheDevice()
    {
        QFETCH(int, mode);
        QFETCH(bool, software);
        QFETCH(bool, hardware);
        PtyPeer peer;
        qputenv("ORVELLE_COM2", peer.path().toLocal8Bit());
        QtLine line;
        QVERIFY2(line.open(2, nineSixHundred, *serial::handshakeFor(mode)), line.lastError().c_str());
        const std::optional<termios> tio = deviceState(peer.path());
        QVERIFY(tio);
        QCOMPARE(bool(tio->c_iflag & IXON), software);
        QCOMPARE(bool(tio->c_iflag & IXOFF), software);
        QCOMPARE(bool(tio->c_cflag & CRTSCTS), hardware);
    }

    // What the device or the port number cannot take: the line stays
    // closed, says why, and holds nothing.
    void refusedSetUps_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("baud");
        QTest::addColumn<QString>("why");
        QTest::newRow("port 0") << 0 << 9600 << "invalid port number";
        QTest::newRow("port -1") << -1 << 9600 << "invalid port number";
        QTest::newRow("port 256") << 256 << 9600 << "invalid port number";
        QTest::newRow("a rate the system has no speed for")
            << 2 << 14400 << "the line does not take these settings: Invalid argument";
    }
    void refusedSetUps()
    {
        QFETCH(int, port);
        QFETCH(int, baud);
        QFETCH(QString, why);
        PtyPeer peer;
        qputenv("ORVELLE_COM2", peer.path().toLocal8Bit());
        QtLine line;
        serial::LineSettings settings = nineSixHundred;
        settings.baud = static_cast<std::uint32_t>(baud);
        QVERIFY(!line.open(static_cast<std::int16_t>(port), settings, serial::Handshake::None));
        QVERIFY(!line.isOpen());
        QCOMPARE(QString::fromStdString(line.lastError()), why);
        serial::Port next;
        QCOMPARE(next.open(peer.path().toStdString(), {}), serial::Opened::Configured);
    }

    // A port that is not there, or a file in its place (never written):
    // the open fails with the system's reason, and every use of the line
    // after it fails too.
    void noLineToOpen_data()
    {
        QTest::addColumn<bool>("file");
        QTest::addColumn<QString>("why");
        QTest::newRow("missing") << false << "No such file or directory";
        QTest::newRow("a file") << true << "a regular file, not a serial line";
    }
    void noLineToOpen()
    {
        QFETCH(bool, file);
        QFETCH(QString, why);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("precious.txt"));
        if (file) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("precious data");
        }
        qputenv("ORVELLE_COM4", QFile::encodeName(path));
        QtLine line;
        QCOMPARE(line.deviceFor(4), path.toStdString());
        QVERIFY(!line.open(4, nineSixHundred, serial::Handshake::None));
        QVERIFY(!line.isOpen());
        QCOMPARE(QString::fromStdString(line.lastError()), why);
        QVERIFY(!line.write("ADGS"));
        QVERIFY(!line.bytesToSend());
        QVERIFY(!line.drain());
        QVERIFY(!line.bytesWaiting());
        QVERIFY(!line.takeAll());
        QCOMPARE(QString::fromStdString(line.lastError()), QStringLiteral("port not open"));
        QFile f(path);
        QCOMPARE(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray(),
                 file ? QByteArray("precious data") : QByteArray());
    }

    // Every byte value crosses the line unchanged in both directions: no
    // translation of CR/LF, no flow-control characters eaten, no UTF-8;
    // what arrived is counted before it is taken, and taken once.
    void everyByteValueBothWays()
    {
        PtyPeer peer;
        qputenv("ORVELLE_COM2", peer.path().toLocal8Bit());
        QtLine line;
        QVERIFY(line.open(2, nineSixHundred, serial::Handshake::None));

        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(static_cast<char>(b));

        QVERIFY(line.write(all.toStdString()));
        QCOMPARE(line.bytesToSend().value_or(-1), 0);
        QVERIFY(line.drain());
        QCOMPARE(peer.take(), all);

        peer.send(all);
        QTRY_COMPARE_WITH_TIMEOUT(line.bytesWaiting().value_or(-1), 256, 3000);
        QCOMPARE(QByteArray::fromStdString(line.takeAll().value_or("")), all);
        QCOMPARE(line.bytesWaiting().value_or(-1), 0);
        QCOMPARE(line.takeAll().value_or("x"), std::string());
        line.close();
        QVERIFY(!line.isOpen());
    }

    // What the clock sent before the line was opened is no answer.
    void aLineStartsEmpty()
    {
        PtyPeer peer;
        qputenv("ORVELLE_COM2", peer.path().toLocal8Bit());
        peer.send("stale");
        // What the peer sent has reached the line before it is opened.
        QVERIFY(runUntil([&peer] { return peer.pending() >= 5; }));
        QtLine line;
        QVERIFY(line.open(2, nineSixHundred, serial::Handshake::None));
        QCOMPARE(line.bytesWaiting().value_or(-1), 0);
        peer.send("new");
        QTRY_COMPARE_WITH_TIMEOUT(line.bytesWaiting().value_or(-1), 3, 3000);
        QCOMPARE(line.takeAll().value_or(""), std::string("new"));
    }

    // ORVELLE_COMn=com1 names com1 of the current folder, as KORDLINK_COM1
    // does for kordlink.
    void aRelativePathIsTheCurrentFolders()
    {
        PtyPeer peer;
        QTemporaryDir folder;
        QVERIFY(QFile::link(peer.path(), folder.filePath(QStringLiteral("com1"))));
        const QString before = QDir::currentPath();
        QDir::setCurrent(folder.path());
        qputenv("ORVELLE_COM2", "com1");
        QtLine line;
        const bool opened = line.open(2, nineSixHundred, serial::Handshake::None);
        QDir::setCurrent(before);
        QVERIFY2(opened, line.lastError().c_str());
        QVERIFY(line.write("O"));
        QCOMPARE(peer.take(), QByteArray("O"));
    }

    // One lock for every run of ours: a port another holds is refused at
    // once, naming the holder, and the line's own lock binds the others
    // until it is closed.
    void aPortHeldByAnotherIsRefusedNamingIt()
    {
        PtyPeer peer;
        qputenv("ORVELLE_COM2", peer.path().toLocal8Bit());
        const std::string device = peer.path().toStdString();
        serial::Port other;
        QCOMPARE(other.open(device, {}), serial::Opened::Configured);
        QtLine line;
        QVERIFY(!line.open(2, nineSixHundred, serial::Handshake::None));
        QCOMPARE(line.lastError(),
                 "held by another program: pid " + std::to_string(::getpid()) + " (" + ourCommand() + ")");

        other.close();
        QVERIFY2(line.open(2, nineSixHundred, serial::Handshake::None), line.lastError().c_str());
        QCOMPARE(other.open(device, {}), serial::Opened::Failed);
        QCOMPARE(other.trouble().fault, serial::Fault::Busy);
        line.close();
        QCOMPARE(other.open(device, {}), serial::Opened::Configured);
    }

    // Bytes the line holds back (XOFF) are still to send, however long:
    // nothing is counted as gone that is not, and XON lets them go in order.
    void bytesHeldBackStayToSend()
    {
        PtyPeer peer;
        qputenv("ORVELLE_COM2", peer.path().toLocal8Bit());
        LoopedSession s;
        QVERIFY(s.line.open(2, nineSixHundred, serial::Handshake::XonXoff));
        // The byte after XOFF shows that the line has seen the XOFF.
        peer.send("\x13M");
        QVERIFY(runUntil([&s] { return s.line.bytesWaiting().value_or(0) > 0; }));
        QVERIFY(s.line.write("ADGS"));
        QVERIFY(s.line.write("+more"));
        QCOMPARE(s.line.bytesToSend().value_or(-1), 9);
        QCOMPARE(peer.take(), QByteArray());
        QTimer::singleShot(100, [&peer] { peer.send("\x11"); });
        // The loop's wait for their leaving ends once XON has let them go.
        QCOMPARE(s.run(s.session.SendText({})), orv::Step::Ok);
        QCOMPARE(s.line.bytesToSend().value_or(-1), 0);
        QCOMPARE(peer.take(), QByteArray("ADGS+more"));
    }

    // A wait for the clock ends with its first byte; bytes left waiting
    // neither end a later wait for bytes in the loop nor wake a timed one
    // before its time.
    void bytesLeftWaitingWakeNothing()
    {
        PtyPeer peer;
        qputenv("ORVELLE_COM2", peer.path().toLocal8Bit());
        LoopedSession s;
        s.session.usePort(2);
        QVERIFY(s.session.OpenLine() == orv::Step::Ok);
        QTimer::singleShot(100, [&peer] { peer.send("x"); });
        QCOMPARE(s.run(s.session.waitForBytesUntil(s.session.nowMs() + 60000), 10000), orv::Step::Ok);
        QVERIFY(!s.timedOut);
        QCOMPARE(s.line.bytesWaiting().value_or(-1), 1);

        s.resumes = 0;
        QCOMPARE(s.run(s.session.waitForBytesUntil(s.session.nowMs() + 60000)), orv::Step::Ok);
        QCOMPARE(s.resumes, 0); // over at once: the bytes are there
        QCOMPARE(s.run(s.session.WaitMilliseconds(300)), orv::Step::Ok);
        QCOMPARE(s.resumes, 1); // its timer only
        QCOMPARE(s.line.takeAll().value_or(""), std::string("x"));
    }

    // A line that goes away wakes the wait for the clock, is found lost at
    // the next look, let go, and every later use says why; no wait is woken
    // by it again.
    void aLostLineIsLetGoAndSaysWhy()
    {
        PtyPeer peer;
        qputenv("ORVELLE_COM2", peer.path().toLocal8Bit());
        LoopedSession s;
        s.session.usePort(2);
        QVERIFY(s.session.OpenLine() == orv::Step::Ok);
        QTimer::singleShot(100, [&peer] { peer.hangUp(); });
        QCOMPARE(s.run(s.session.waitForBytesUntil(s.session.nowMs() + 60000), 10000), orv::Step::Ok);
        QVERIFY(!s.timedOut);
        QVERIFY(!s.line.bytesWaiting());
        QVERIFY(!s.line.isOpen());
        const std::string why = s.line.lastError();
        QVERIFY2(why.rfind("line lost: ", 0) == 0, why.c_str());
        QVERIFY(!s.line.write("x"));
        QVERIFY(!s.line.takeAll());
        QVERIFY(!s.line.bytesToSend());
        QCOMPARE(s.line.lastError(), why);

        s.resumes = 0;
        QCOMPARE(s.run(s.session.WaitMilliseconds(300)), orv::Step::Ok);
        QCOMPARE(s.resumes, 1); // its timer only
    }
};

QTEST_MAIN(QtLineTest)
#include "test_qt_line.moc"

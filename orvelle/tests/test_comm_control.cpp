// The serial line control against a pseudo-terminal.
#include "comm_control.hpp"
#include "pty_peer.hpp"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Tests CommControl, the serial line control, against a pseudo-terminal and plain files. It checks
// which settings texts and handshaking modes are accepted, how COM numbers map to device paths
// through ORVELLE_COMn variables, that every byte crosses the line unchanged, and that a hang-up
// closes the line. Each test that opens a line sets the variable before setCommPort and
// setPortOpen, so the control opens the path the test chose.
class CommControlTest : public QObject {
    Q_OBJECT

private slots:
    void settingsTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("design time") << "9600,n,8,1" << true;
        QTest::newRow("even, 7 bits, 2 stops") << "1200,E,7,2" << true;
        QTest::newRow("odd") << "19200,o,8,1" << true;
        QTest::newRow("mark") << "9600,m,8,1" << true;
        QTest::newRow("space, 1.5 stops") << "9600,s,5,1.5" << true;
        QTest::newRow("three fields") << "9600,n,8" << false;
        QTest::newRow("unknown parity") << "9600,x,8,1" << false;
        QTest::newRow("baud not a number") << "fast,n,8,1" << false;
        QTest::newRow("zero baud") << "0,n,8,1" << false;
        QTest::newRow("nine data bits") << "9600,n,9,1" << false;
        QTest::newRow("three stop bits") << "9600,n,8,3" << false;
        QTest::newRow("empty") << "" << false;
    }
    void settingsTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        CommControl line;
        const bool taken = line.setSettings(text);
        QCOMPARE(taken, accepted);
        // A refused text leaves the default "9600,n,8,1" in place. An accepted one reads back
        // exactly as typed, including an uppercase parity letter such as "1200,E,7,2".
        QCOMPARE(line.settings(), accepted ? text : QStringLiteral("9600,n,8,1"));
    }

    void handshakingAndPortNumbers()
    {
        CommControl line;
        for (int mode : {0, 1, 2})
            QVERIFY(line.setHandshaking(mode));
        for (int mode : {-1, 3, 4})
            QVERIFY(!line.setHandshaking(mode));
        // Port numbers start at 1, so 0 and negatives are refused.
        QVERIFY(!line.setCommPort(0));
        QVERIFY(!line.setCommPort(-1));
    }

    void portMapping()
    {
        qunsetenv("ORVELLE_COM3");
        // With no variable set, COMn maps to /dev/ttyS(n-1), so port 3 gives /dev/ttyS2.
        QCOMPARE(devicePathForPort(3), QStringLiteral("/dev/ttyS2"));
        QCOMPARE(devicePathForPort(1), QStringLiteral("/dev/ttyS0"));
        qputenv("ORVELLE_COM3", "/tmp/some-line");
        QCOMPARE(devicePathForPort(3), QStringLiteral("/tmp/some-line"));
        // A variable for one port leaves the mapping of every other port untouched.
        QCOMPARE(devicePathForPort(1), QStringLiteral("/dev/ttyS0"));
        // A relative path names a file of the current folder, not one under /dev.
        QTemporaryDir here;
        QFile line(here.filePath(QStringLiteral("com3")));
        QVERIFY(line.open(QIODevice::WriteOnly));
        const QString before = QDir::currentPath();
        // The current folder moves to the temporary one so that the relative name "com3" resolves
        // to the file just created. The old folder is restored before the test ends so later tests
        // are unaffected.
        QDir::setCurrent(here.path());
        qputenv("ORVELLE_COM3", "com3");
        QCOMPARE(devicePathForPort(3), QFileInfo(line).absoluteFilePath());
        // A bare name with no such file stays Qt's to find.
        qputenv("ORVELLE_COM3", "ttyUSB7");
        QCOMPARE(devicePathForPort(3), QStringLiteral("ttyUSB7"));
        QDir::setCurrent(before);
        qunsetenv("ORVELLE_COM3");
    }

    void missingDeviceFailsToOpen()
    {
        qputenv("ORVELLE_COM4", "/nonexistent/orvelle-line");
        CommControl line;
        QVERIFY(line.setCommPort(4));
        QVERIFY(!line.setPortOpen(true));
        QVERIFY(!line.portOpen());
        QVERIFY(!line.setOutput("x"));
        // inBufferCount returns an optional, and on a line that never opened it is empty, so the
        // negation holds.
        QVERIFY(!line.inBufferCount());
    }

    // Every byte value crosses the line unchanged in both directions: no
    // translation of CR/LF, no flow-control characters eaten, no UTF-8.
    void everyByteValueBothWays()
    {
        PtyPeer peer;
        qputenv("ORVELLE_COM2", peer.path().toLocal8Bit());
        CommControl line;
        QVERIFY(line.setCommPort(2));
        QVERIFY(line.setPortOpen(true));

        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(static_cast<char>(b));

        QVERIFY(line.setOutput(all));
        QCOMPARE(peer.take(), all);

        peer.send(all);
        // value_or(-1) keeps a closed line apart from an empty buffer while the poll waits up to
        // 3000 ms for all 256 bytes.
        QTRY_COMPARE_WITH_TIMEOUT(line.inBufferCount().value_or(-1), 256, 3000);
        QCOMPARE(line.input().value_or(QByteArray()), all);
        QCOMPARE(line.inBufferCount().value_or(-1), 0); // taken means removed
        QVERIFY(line.setPortOpen(false));
        QVERIFY(!line.portOpen());
    }

    void droppedLineIsClosedAndReportedOnce()
    {
        PtyPeer peer;
        qputenv("ORVELLE_COM2", peer.path().toLocal8Bit());
        CommControl line;
        QVERIFY(line.setCommPort(2));
        QVERIFY(line.setPortOpen(true));
        QSignalSpy dropped(&line, &CommControl::lineDropped);

        peer.hangUp();
        QTRY_VERIFY_WITH_TIMEOUT(!line.portOpen(), 3000);
        // The extra 100 ms gives a late second lineDropped time to arrive, so the count of one is
        // meaningful.
        QTest::qWait(100);
        QCOMPARE(dropped.count(), 1);
        QVERIFY(!line.setOutput("x"));
        QVERIFY(!line.input());
    }
};

// QTEST_MAIN supplies main. The moc include provides the meta-object code for the Q_OBJECT class
// declared in this .cpp.
QTEST_MAIN(CommControlTest)
#include "test_comm_control.moc"

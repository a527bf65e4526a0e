// The serial line control against a pseudo-terminal.
#include "comm_control.hpp"
#include "line_settings_cases.hpp"
#include "pty_peer.hpp"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class CommControlTest : public QObject {
    Q_OBJECT

private slots:
    // The control takes a settings text exactly when the line layer does,
    // and keeps the last one it took.
    void settingsTexts()
    {
        for (const serial::test::SettingsCase& c : serial::test::kSettingsCases) {
            CommControl line;
            const QString text = QString::fromLatin1(c.text);
            QVERIFY2(line.setSettings(text) == c.taken, c.text);
            QCOMPARE(line.settings(), c.taken ? text : QStringLiteral("9600,n,8,1"));
        }
    }

    void handshakingAndPortNumbers()
    {
        CommControl line;
        for (int mode : {0, 1, 2})
            QVERIFY(line.setHandshaking(mode));
        for (int mode : {-1, 3, 4})
            QVERIFY(!line.setHandshaking(mode));
        QVERIFY(!line.setCommPort(0));
        QVERIFY(!line.setCommPort(-1));
    }

    void missingDeviceFailsToOpen()
    {
        qputenv("ORVELLE_COM4", "/nonexistent/orvelle-line");
        CommControl line;
        QVERIFY(line.setCommPort(4));
        QCOMPARE(line.deviceFor(4), std::string("/nonexistent/orvelle-line"));
        QVERIFY(!line.setPortOpen(true));
        QVERIFY(!line.portOpen());
        QVERIFY(!line.setOutput("x"));
        QVERIFY(!line.inBufferCount());
    }

    // A file named as the port is refused as a missing port is, and its bytes
    // stay as they were.
    void aFileIsNoLine()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("precious.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("precious data");
        file.close();
        qputenv("ORVELLE_COM4", QFile::encodeName(path));
        CommControl line;
        QVERIFY(line.setCommPort(4));
        QVERIFY(!line.setPortOpen(true));
        QCOMPARE(QString::fromStdString(line.lastError()),
                 QStringLiteral("a regular file, not a serial line"));
        QVERIFY(!line.setOutput("ADGS"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("precious data"));
        qunsetenv("ORVELLE_COM4");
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
        QTRY_COMPARE_WITH_TIMEOUT(line.inBufferCount().value_or(-1), 256, 3000);
        QCOMPARE(line.input().value_or(QByteArray()), all);
        QCOMPARE(line.inBufferCount().value_or(-1), 0); // taken means removed
        QVERIFY(line.setPortOpen(false));
        QVERIFY(!line.portOpen());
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
        CommControl line;
        QVERIFY(line.setCommPort(2));
        const bool opened = line.setPortOpen(true);
        QDir::setCurrent(before);
        qunsetenv("ORVELLE_COM2");
        QVERIFY2(opened, line.lastError().c_str());
        QVERIFY(line.setOutput("O"));
        QCOMPARE(peer.take(), QByteArray("O"));
        QVERIFY(line.setPortOpen(false));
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
        QTest::qWait(100);
        QCOMPARE(dropped.count(), 1);
        QVERIFY(!line.setOutput("x"));
        QVERIFY(!line.input());
    }
};

QTEST_MAIN(CommControlTest)
#include "test_comm_control.moc"

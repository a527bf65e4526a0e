// The line's conversation driven by the window's own loop on a
// pseudo-terminal: a timer ends a wait, arriving bytes and bytes leaving
// wake it, a line held back or lost fails it, SAIR ends it at once.
#include "form1.hpp"
#include "line_session_cases.hpp"
#include "looped_session.hpp"
#include "pty_peer.hpp"
#include "race_read_command.hpp"

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using orv::Step;

class WindowLoopTest : public QObject {
    Q_OBJECT

    // A conversation whose line is open on a fresh pseudo-terminal as COM1.
    struct OpenLine : LoopedSession {
        PtyPeer peer;
        explicit OpenLine(const char* handshaking = "0")
        {
            qputenv("ORVELLE_COM1", peer.path().toLocal8Bit());
            session.typeHandshaking(handshaking);
            session.usePort(1);
            QCOMPARE(session.OpenLine(), Step::Ok);
        }
    };

private slots:
    void aTimerEndsAWait()
    {
        LoopedSession s;
        bool fired = false;
        QTimer::singleShot(0, [&] { fired = true; });
        QCOMPARE(s.run(s.session.WaitMilliseconds(0)), Step::Ok);
        QVERIFY(!fired); // no wait: the loop was not run
        QCOMPARE(s.run(s.session.WaitMilliseconds(20)), Step::Ok);
        QVERIFY(fired);
    }

    // The first byte ends a wait for the clock long before its time.
    void bytesWakeAWaitForTheClock()
    {
        OpenLine s;
        QTimer::singleShot(100, [&s] { s.peer.send("x"); });
        QCOMPARE(s.run(s.session.waitForBytesUntil(s.session.nowMs() + 60000), 10000), Step::Ok);
        QVERIFY(!s.timedOut);
        QCOMPARE(s.line.bytesWaiting().value_or(-1), 1);
    }

    // The shared table of receives (line_session_cases.hpp), which the core runs
    // too, here through the real line.
    void receiveTakesEverythingThenReportsSilence()
    {
        for (const orv::cases::Receive& c : orv::cases::receives) {
            OpenLine s;
            s.session.useReadDelay(100);
            s.peer.send(QByteArray::fromStdString(c.arrives));
            QCOMPARE(s.run(s.session.ReceiveText()), Step::Ok);
            QVERIFY2(s.session.state().receivedText == c.arrives, c.what);
            QVERIFY2(s.shown.received == c.arrives, c.what);
            QVERIFY2(s.session.state().lastByteHex == c.lastByteHex, c.what);

            QCOMPARE(s.run(s.session.ReceiveText()), Step::NothingReceived);
            QCOMPARE(QString::fromStdString(s.shown.received),
                     QStringLiteral("Erro de leitura do relógio.Verifique os cabos!"));
            QVERIFY2(s.session.state().receivedText == c.arrives, c.what);
            QVERIFY2(s.session.state().lastByteHex == c.lastByteHex, c.what);
        }
    }

    void sendPutsBytesOnTheLineInOrder()
    {
        OpenLine s;
        const QByteArray bytes("\x02\x00\x81\xFF\x0D\x0A\x11\x13", 8);
        QCOMPARE(s.run(s.session.SendText(bytes.toStdString())), Step::Ok);
        QCOMPARE(s.line.bytesToSend().value_or(-1), 0);
        QCOMPARE(s.peer.take(), bytes);
        QCOMPARE(s.run(s.session.SendText({})), Step::Ok);
        QCOMPARE(s.peer.take(), QByteArray());
    }

    // A line held back by XOFF never drains: the send gives up as a failure.
    void sendThatCannotDrainFails()
    {
        OpenLine s("1");
        // The byte after XOFF shows that the line has seen the XOFF.
        s.peer.send("\x13M");
        QVERIFY(runUntil([&s] { return s.line.bytesWaiting().value_or(0) > 0; }));
        const orv::Result sent = s.run(s.session.SendText(std::string(orv_tests::raceReadCommand)));
        QCOMPARE(sent, Step::LineFailed);
        QVERIFY2(sent.why.find("held back by handshaking") != std::string::npos, sent.why.c_str());
    }

    void sendOnAClosedOrLostLineFails()
    {
        LoopedSession closed;
        QCOMPARE(closed.run(closed.session.SendText("x")), Step::LineFailed);
        OpenLine s;
        s.peer.hangUp();
        QCOMPARE(s.run(s.session.SendText("x")), Step::LineFailed);
        QVERIFY(!s.line.isOpen()); // a lost line is let go at once
        QCOMPARE(s.run(s.session.ReceiveText()), Step::LineFailed);
    }

    // The shared table of set-ups (line_session_cases.hpp), which the core runs
    // too: the real line opens, or stays closed.
    void lineSetUpFromTheFields()
    {
        for (const orv::cases::LineSetUp& c : orv::cases::lineSetUps) {
            const QByteArray row = QByteArray(c.settings) + " / " + c.handshaking;
            PtyPeer peer;
            qputenv("ORVELLE_COM1", peer.path().toLocal8Bit());
            LoopedSession s;
            s.session.usePort(1);
            s.session.typeSettings(c.settings);
            s.session.typeHandshaking(c.handshaking);
            QVERIFY2(s.session.OpenLine() == (c.opened ? Step::Ok : Step::LineFailed), row);
            QVERIFY2(s.line.isOpen() == c.opened.has_value(), row);
        }
    }

    // A port number no device stands for.
    void portZeroIsRefused()
    {
        PtyPeer peer;
        qputenv("ORVELLE_COM1", peer.path().toLocal8Bit());
        LoopedSession s;
        s.session.usePort(0);
        QCOMPARE(s.session.OpenLine(), Step::LineFailed);
        QVERIFY(!s.line.isOpen());
    }

    // SAIR during the 2 s after the line opens ends the read there: the
    // race-read command never goes out.
    void sairMidWaitEndsTheReadAtOnce()
    {
        PtyPeer peer;
        qputenv("ORVELLE_COM1", peer.path().toLocal8Bit());
        QTemporaryDir drive;
        QVERIFY(QDir(drive.path()).mkdir(QStringLiteral("RACE1")));
        qputenv("ORVELLE_DRIVE_C", drive.path().toLocal8Bit());
        Form1 form(QStringLiteral("P1100RACE1"));
        bool ended = false;
        form.onProgramEnd = [&] { ended = true; };
        QTest::mouseClick(form.control<QPushButton>(orv::layout::lerrelogio), Qt::LeftButton);
        QVERIFY(form.serialLine.isOpen());
        QTest::mouseClick(form.control<QPushButton>(orv::layout::BSAIR), Qt::LeftButton);
        QVERIFY(ended);
        QVERIFY(!form.serialLine.isOpen());
        QCOMPARE(peer.take(), QByteArray());
        QCOMPARE(int(form.program.exitStatus()), int(orv::ExitStatus::EndedByTheUser));
        qunsetenv("ORVELLE_DRIVE_C");
    }
};

QTEST_MAIN(WindowLoopTest)
#include "test_window_loop.moc"

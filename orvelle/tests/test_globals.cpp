// The shared procedures: waiting, sending, receiving and appending, with the
// window's line on a pseudo-terminal.
#include "form1.hpp"
#include "globals_cases.hpp"
#include "pty_peer.hpp"
#include "race_read_command.hpp"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

namespace {

// Adds user and system CPU time of this process, each as seconds plus microseconds over 1e6; for
// example 1 s 200000 µs of user time and 50000 µs of system time give 1.25 s. Only the difference
// between two calls is used.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A file that cannot be opened reads as an empty array, so a missing file and an empty one compare
// the same.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

using orv::Globals;
using orv::Step;

class GlobalsTest : public QObject {
    Q_OBJECT

    // A window whose line is open on a fresh pseudo-terminal as COM1.
    struct OpenLine {
        // Members are built in declaration order, so the pseudo-terminal exists before the window,
        // and g can bind to form.globals only because it is declared after form.
        PtyPeer peer;
        Form1 form;
        Globals& g = form.globals;
        explicit OpenLine(const QString& handshaking = QStringLiteral("0"))
        {
            qputenv("ORVELLE_COM1", peer.path().toLocal8Bit());
            form.onProgramEnd = [] {};
            // Text4 holds the handshaking mode; "1" is XON/XOFF, which lets
            // sendThatCannotDrainFails hold the line back with XOFF.
            form.Text4->setText(handshaking);
            g.portNumber = 1;
            QCOMPARE(g.OpenLine(), Step::Ok);
        }
    };

private slots:
    void waitOfNothingHandlesNoEvent()
    {
        Form1 form;
        bool fired = false;
        QTimer::singleShot(0, this, [&] { fired = true; });
        // A wait of zero or a negative time returns at once without handling events, so the
        // zero-delay timer stays pending until the 20 ms wait runs it.
        QCOMPARE(form.globals.WaitMilliseconds(0), Step::Ok);
        QCOMPARE(form.globals.WaitMilliseconds(-5), Step::Ok);
        QVERIFY(!fired);
        QCOMPARE(form.globals.WaitMilliseconds(20), Step::Ok);
        QVERIFY(fired);
    }

    // Events that fall inside a wait are handled before it returns, and the
    // thread sleeps rather than polls meanwhile.
    void waitHandlesEventsAndSleeps()
    {
        Form1 form;
        QStringList order;
        QTimer::singleShot(50, this, [&] { order << "timer"; });
        const double cpuBefore = cpuSeconds();
        QCOMPARE(form.globals.WaitMilliseconds(600), Step::Ok);
        const double cpu = cpuSeconds() - cpuBefore;
        order << "returned";
        QCOMPARE(order, QStringList({"timer", "returned"}));
        qInfo("CPU during a 600 ms wait: %.1f ms", cpu * 1000);
        // 0.15 s of CPU over a 600 ms wait is a quarter of the time; a wait that polls in a loop
        // would exceed it.
        QVERIFY2(cpu < 0.15, "the wait keeps the processor busy");
    }

    void saiRDuringAWaitEndsItAtOnce()
    {
        Form1 form;
        bool ended = false;
        form.onProgramEnd = [&] { ended = true; };
        // The click comes 30 ms into a 60 s wait; the wait must return Ending and run onProgramEnd
        // rather than wait out its time.
        QTimer::singleShot(30, form.BSAIR, [&] { QTest::mouseClick(form.BSAIR, Qt::LeftButton); });
        QCOMPARE(form.globals.WaitMilliseconds(60000), Step::Ending);
        QVERIFY(ended);
    }

    // The shared table of receives (globals_cases.hpp), which the core runs
    // too, here through the real line and fields.
    void receiveTakesEverythingThenReportsSilence()
    {
        for (const orv::cases::Receive& c : orv::cases::receives) {
            const QByteArray arrives = QByteArray::fromStdString(c.arrives);
            const QString shown = QString::fromLatin1(arrives);
            // Each case gets a fresh pseudo-terminal and window, so no bytes from an earlier case
            // remain on the line.
            OpenLine line;
            line.g.readDelay = 100;
            line.peer.send(arrives);
            QCOMPARE(line.g.ReceiveText(), Step::Ok);
            QVERIFY2(line.g.receivedText == c.arrives, c.what);
            QVERIFY2(line.form.CLaser->text() == shown, c.what);
            QVERIFY2(line.g.lastByteHex == c.lastByteHex, c.what);
            QVERIFY2(line.form.DispHexa->text() == QLatin1String(c.lastByteHex), c.what);

            // The second receive finds nothing: the read-error text replaces what CLaser showed,
            // while receivedText, lastByteHex and DispHexa keep the first receive's values.
            QCOMPARE(line.g.ReceiveText(), Step::NothingReceived);
            QCOMPARE(line.form.CLaser->text(),
                     QStringLiteral("Erro de leitura do relógio.Verifique os cabos!"));
            QVERIFY2(line.g.receivedText == c.arrives, c.what);
            QVERIFY2(line.g.lastByteHex == c.lastByteHex, c.what);
            QVERIFY2(line.form.DispHexa->text() == QLatin1String(c.lastByteHex), c.what);
        }
    }

    void sendPutsBytesOnTheLineInOrder()
    {
        OpenLine line;
        // The length 8 is given so that the NUL after 0x02 does not end the array; the bytes
        // include NUL, 0xFF, CR, LF, XON and XOFF.
        const QByteArray bytes("\x02\x00\x81\xFF\x0D\x0A\x11\x13", 8);
        QCOMPARE(line.g.SendText(bytes.toStdString()), Step::Ok);
        // Nothing is left to send once SendText returns Ok, so the send waits for the line to
        // drain.
        QCOMPARE(line.form.serialLine.bytesToSend().value_or(-1), 0);
        QCOMPARE(line.peer.take(), bytes);

        bool handled = false;
        QTimer::singleShot(0, this, [&] { handled = true; });
        // An empty send still handles pending events, as the zero-delay timer shows, and puts no
        // byte on the line.
        QCOMPARE(line.g.SendText({}), Step::Ok);
        QVERIFY(handled);
        QCOMPARE(line.peer.take(), QByteArray());
    }

    // A line held back by XOFF never drains: the send gives up as a failure.
    void sendThatCannotDrainFails()
    {
        OpenLine line(QStringLiteral("1"));
        line.peer.send("\x13");
        // The 50 ms pause lets the XOFF reach the line before the send, so the bytes are held
        // back.
        QTest::qWait(50);
        QCOMPARE(line.g.SendText(std::string(orv_tests::raceReadCommand)), Step::LineFailed);
    }

    void sendOnAClosedOrLostLineFails()
    {
        Form1 form;
        // A window whose line was never opened fails the send.
        QCOMPARE(form.globals.SendText("x"), Step::LineFailed);
        OpenLine line;
        line.peer.hangUp();
        QCOMPARE(line.g.SendText("x"), Step::LineFailed);
        QVERIFY(!line.form.serialLine.isOpen()); // a lost line is let go at once
        QCOMPARE(line.g.ReceiveText(), Step::LineFailed);
    }

    // The shared table of set-ups (globals_cases.hpp), which the core runs
    // too, typed into the window's fields: the real line opens, or stays
    // closed.
    void lineSetUpFromTheFields()
    {
        for (const orv::cases::LineSetUp& c : orv::cases::lineSetUps) {
            const QByteArray row = QByteArray(c.settings) + " / " + c.handshaking;
            PtyPeer peer;
            qputenv("ORVELLE_COM1", peer.path().toLocal8Bit());
            Form1 form;
            form.onProgramEnd = [] {};
            form.globals.portNumber = 1;
            form.Text3->setText(QString::fromLatin1(c.settings));
            form.Text4->setText(QString::fromLatin1(c.handshaking));
            // c.opened tests true only when it holds a value, so Ok is expected exactly when
            // isOpen is expected below.
            QVERIFY2(form.globals.OpenLine() == (c.opened ? Step::Ok : Step::LineFailed), row);
            QVERIFY2(form.serialLine.isOpen() == c.opened.has_value(), row);
        }
    }

    // A port number no device stands for.
    void portZeroIsRefused()
    {
        PtyPeer peer;
        qputenv("ORVELLE_COM1", peer.path().toLocal8Bit());
        Form1 form;
        form.globals.portNumber = 0;
        // Port 0 is refused even though ORVELLE_COM1 names a live pseudo-terminal.
        QCOMPARE(form.globals.OpenLine(), Step::LineFailed);
        QVERIFY(!form.serialLine.isOpen());
    }

    void appendWritesEachRecordAsALine()
    {
        QTemporaryDir dir;
        Form1 form;
        Globals& g = form.globals;
        g.outputPath = dir.filePath(QStringLiteral("FEN4X.TXT")).toStdString();
        QCOMPARE(g.files.createRaceFile(g.outputPath), orv::Created::Yes);
        // The record holds NUL, 0x04 and 0xD8, which must reach the file byte for byte; each
        // record gains CR LF, so 4+2+6+2 gives the 14 bytes expected.
        g.receivedText = std::string("A\x00\x04\xD8", 4);
        QCOMPARE(g.AppendRecord(), Step::Ok);
        g.receivedText = "second";
        QCOMPARE(g.AppendRecord(), Step::Ok);
        QCOMPARE(readFile(QString::fromStdString(g.outputPath)),
                 QByteArray("A\x00\x04\xD8\r\nsecond\r\n", 14));
    }

    void appendToAMissingFolderReportsIt()
    {
        QTemporaryDir dir;
        Form1 form;
        form.globals.outputPath = dir.filePath(QStringLiteral("NOFOLDER/FEN4X.TXT")).toStdString();
        form.globals.receivedText = "record";
        // The folder does not exist, so the race file cannot be created, the append fails as
        // RecordNotStored and no file appears.
        QCOMPARE(form.globals.files.createRaceFile(form.globals.outputPath), orv::Created::No);
        QCOMPARE(form.globals.AppendRecord(), Step::RecordNotStored);
        QVERIFY(!QFile::exists(QString::fromStdString(form.globals.outputPath)));
    }
};

QTEST_MAIN(GlobalsTest)
#include "test_globals.moc"

// The shared procedures: waiting, sending, receiving and appending, with the
// window's line on a pseudo-terminal.
#include "form1.hpp"
#include "pty_peer.hpp"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

namespace {

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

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
        PtyPeer peer;
        Form1 form;
        Globals& g = form.globals;
        explicit OpenLine(const QString& handshaking = QStringLiteral("0"))
        {
            qputenv("ORVELLE_COM1", peer.path().toLocal8Bit());
            form.onProgramEnd = [] {};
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
        QVERIFY2(cpu < 0.15, "the wait keeps the processor busy");
    }

    void saiRDuringAWaitEndsItAtOnce()
    {
        Form1 form;
        bool ended = false;
        form.onProgramEnd = [&] { ended = true; };
        QTimer::singleShot(30, form.BSAIR, [&] { QTest::mouseClick(form.BSAIR, Qt::LeftButton); });
        QCOMPARE(form.globals.WaitMilliseconds(60000), Step::Ending);
        QVERIFY(ended);
    }

    void hexTextOfBytes()
    {
        QCOMPARE(orv::hexText(0x00), std::string("0"));
        QCOMPARE(orv::hexText(0x06), std::string("6"));
        QCOMPARE(orv::hexText(0x15), std::string("15"));
        QCOMPARE(orv::hexText(0xD8), std::string("D8"));
        QCOMPARE(orv::hexText(0xFF), std::string("FF"));
    }

    void receiveTakesEverythingThenReportsSilence()
    {
        OpenLine line;
        line.g.readDelay = 100;
        line.peer.send(QByteArray("\x02\x41\x15", 3));
        QCOMPARE(line.g.ReceiveText(), Step::Ok);
        QCOMPARE(QByteArray::fromStdString(line.g.receivedText), QByteArray("\x02\x41\x15", 3));
        QCOMPARE(line.form.CLaser->text(), QString::fromLatin1("\x02\x41\x15", 3));
        QCOMPARE(line.g.lastByteHex, std::string("15"));
        QCOMPARE(line.form.DispHexa->text(), QStringLiteral("15"));

        QCOMPARE(line.g.ReceiveText(), Step::NothingReceived);
        QCOMPARE(line.form.CLaser->text(), QStringLiteral("Erro de leitura do relógio.Verifique os cabos!"));
        QCOMPARE(QByteArray::fromStdString(line.g.receivedText), QByteArray("\x02\x41\x15", 3));
        QCOMPARE(line.g.lastByteHex, std::string("15"));
        QCOMPARE(line.form.DispHexa->text(), QStringLiteral("15"));
    }

    void sendPutsBytesOnTheLineInOrder()
    {
        OpenLine line;
        const QByteArray bytes("\x02\x00\x81\xFF\x0D\x0A\x11\x13", 8);
        QCOMPARE(line.g.SendText(bytes.toStdString()), Step::Ok);
        QCOMPARE(line.form.serialLine.bytesToSend().value_or(-1), 0);
        QCOMPARE(line.peer.take(), bytes);

        bool handled = false;
        QTimer::singleShot(0, this, [&] { handled = true; });
        QCOMPARE(line.g.SendText({}), Step::Ok);
        QVERIFY(handled);
        QCOMPARE(line.peer.take(), QByteArray());
    }

    // A line held back by XOFF never drains: the send gives up as a failure.
    void sendThatCannotDrainFails()
    {
        OpenLine line(QStringLiteral("1"));
        line.peer.send("\x13");
        QTest::qWait(50);
        QCOMPARE(line.g.SendText("\x02\x81\x57\xD8\x80\x03"), Step::LineFailed);
    }

    void sendOnAClosedOrLostLineFails()
    {
        Form1 form;
        QCOMPARE(form.globals.SendText("x"), Step::LineFailed);
        OpenLine line;
        line.peer.hangUp();
        QCOMPARE(line.g.SendText("x"), Step::LineFailed);
        QVERIFY(!line.form.serialLine.isOpen()); // a lost line is let go at once
        QCOMPARE(line.g.ReceiveText(), Step::LineFailed);
    }

    void lineSetUpRejectsWhatTheLineCannotTake_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("handshaking");
        QTest::newRow("port 0") << 0 << "9600,n,8,1"
                                << "0";
        QTest::newRow("bad settings") << 1 << "9600,q,8,1"
                                      << "0";
        QTest::newRow("handshaking not a number") << 1 << "9600,n,8,1"
                                                  << "x";
        QTest::newRow("unknown handshaking") << 1 << "9600,n,8,1"
                                             << "7";
    }
    void lineSetUpRejectsWhatTheLineCannotTake()
    {
        QFETCH(int, port);
        QFETCH(QString, settings);
        QFETCH(QString, handshaking);
        PtyPeer peer;
        qputenv("ORVELLE_COM1", peer.path().toLocal8Bit());
        Form1 form;
        form.globals.portNumber = static_cast<std::int16_t>(port);
        form.Text3->setText(settings);
        form.Text4->setText(handshaking);
        QCOMPARE(form.globals.OpenLine(), Step::LineFailed);
        QVERIFY(!form.serialLine.isOpen());
    }

    void appendWritesEachRecordAsALine()
    {
        QTemporaryDir dir;
        Form1 form;
        Globals& g = form.globals;
        g.outputPath = dir.filePath(QStringLiteral("FEN4X.TXT")).toStdString();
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
        QCOMPARE(form.globals.AppendRecord(), Step::RecordNotStored);
        QVERIFY(!QFile::exists(QString::fromStdString(form.globals.outputPath)));
    }
};

QTEST_MAIN(GlobalsTest)
#include "test_globals.moc"

// The race read through the window: "Ler Prova" is clicked, a Fenmar clock
// from fenmar-sim answers on a pseudo-terminal, FEN4X.TXT is checked.
#include "core/texts.hpp"
#include "drive_c.hpp"
#include "form1.hpp"
#include "looped_session.hpp"
#include "pty_peer.hpp"
#include "race_read_command.hpp"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

using Answers = std::vector<std::optional<std::string>>;

namespace {

const QByteArray command(orv_tests::raceReadCommand.data(), orv_tests::raceReadCommand.size());
const QByteArray ack("\x06");
const QString done = QString::fromUtf8(orv::texts::done);
const QString lineFailure = QString::fromUtf8(orv::texts::lineFailure);
const QString fileFailure = QString::fromUtf8(orv::texts::fileFailure);
const QString noAnswer = QString::fromUtf8(orv::texts::readError);

fenmar::Scenario scenario(Answers answers, std::vector<std::string> records, bool endMark = true)
{
    fenmar::Scenario s;
    s.answers = std::move(answers);
    for (auto& r : records)
        s.records.push_back({r, {}});
    s.endMark = endMark;
    return s;
}

std::optional<QByteArray> readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

// One program run: a drive C with the folder RACE1 holding old result files,
// the clock on COM1, and the window started with the start argument.
struct RaceRun {
    QTemporaryDir drive;
    ClockOnPty clock;
    Form1 form;
    int ends = 0;

    explicit RaceRun(fenmar::Scenario s, const QString& arg = QStringLiteral("P1100RACE1"),
                     bool makeFolder = true)
        : clock(std::move(s)), form(arg)
    {
        qputenv("ORVELLE_DRIVE_C", drive.path().toLocal8Bit());
        qputenv("ORVELLE_COM1", clock.path().toLocal8Bit());
        if (makeFolder) {
            QDir(drive.path()).mkdir(QStringLiteral("RACE1"));
            for (const char* name : {"FEN4X.TXT", "FENLOG.TXT"}) {
                QFile old(drive.filePath(QStringLiteral("RACE1/") + QLatin1String(name)));
                old.open(QIODevice::WriteOnly);
                old.write("from an earlier read\r\n");
            }
        }
        form.raceTiming.settleMs = 50;
        form.raceTiming.handshakeDelayMs = 100;
        form.raceTiming.endPauseMs = 20;
        form.raceTiming.failurePauseMs = 20;
        form.raceTiming.silenceLimitMs = 600;
        form.onProgramEnd = [this] { ++ends; };
        form.show();
    }

    // Clicks "Ler Prova", then runs the window until the program has ended.
    void click()
    {
        QTest::mouseClick(form.control<QPushButton>(orv::layout::lerrelogio), Qt::LeftButton);
        QVERIFY2(runUntil([this] { return ends > 0; }, 60000), "the program did not end");
    }

    QString file(const char* name) const
    {
        return drive.filePath(QStringLiteral("RACE1/") + QLatin1String(name));
    }
    std::optional<QByteArray> output() const { return readFile(file("FEN4X.TXT")); }
};

} // namespace

class RaceReadTest : public QObject {
    Q_OBJECT

private slots:
    void init() { qputenv("WINEPREFIX", ""); }

    void wrongStartArgumentOnlyShowsTheMessage_data()
    {
        // The window's part: the message box. Every refused argument is in
        // the core's tests.
        QTest::addColumn<QString>("arg");
        QTest::newRow("9 characters") << "P1100RACE";
    }
    void wrongStartArgumentOnlyShowsTheMessage()
    {
        QFETCH(QString, arg);
        RaceRun run(scenario({std::string("\x06")}, {"R1"}), arg);
        QString title, text;
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                title = box->windowTitle();
                text = box->text();
                QCOMPARE(box->buttons().size(), 1);
                box->button(QMessageBox::Ok)->click();
            }
        });
        closer.start(20);
        run.click();
        QCOMPARE(text, QStringLiteral("Erro no sistema.Solicite Assistência técnica."));
        QCOMPARE(title, QStringLiteral("Orvelle"));
        QCOMPARE(run.ends, 1);
        QCOMPARE(run.output(), std::optional<QByteArray>("from an earlier read\r\n"));
        QVERIFY(QFile::exists(run.file("FENLOG.TXT")));
        QCOMPARE(run.form.control<QLineEdit>(orv::layout::Text5)->text(), QStringLiteral("."));
        run.clock.silence(); // what was sent before the end is in its log now
        QCOMPARE(run.clock.fromHost(), QByteArray());
    }

    // Refusals, then records with every kind of byte in them, then the end
    // mark: each record becomes one line, byte for byte.
    void nakTwiceThenThreeRecords()
    {
        const std::string r1("0001 PT\x00\x01\x0D 12:00", 15);
        const std::string r2("0002 \xD8\xFF\x80\x15", 9);
        const std::string r3("0003 last");
        RaceRun run(scenario({"\x15", "\x15", "\x06"}, {r1, r2, r3}));
        run.click();

        QCOMPARE(run.clock.fromHost(), command + command + command + ack + ack + ack + ack);
        QCOMPARE(run.output(), QByteArray::fromStdString(r1 + "\r\n" + r2 + "\r\n" + r3 + "\r\n"));
        QVERIFY(!QFile::exists(run.file("FENLOG.TXT")));
        QCOMPARE(run.form.control<QLineEdit>(orv::layout::Text5)->text(), done);
        QCOMPARE(run.form.control<QLabel>(orv::layout::DispHexa)->text(), QStringLiteral("4"));
        QVERIFY(!run.form.serialLine.isOpen());
        QCOMPARE(run.ends, 1);
    }

    void noAnswerAtAllIsShownInCLaser()
    {
        RaceRun run(scenario({std::nullopt}, {}));
        run.click();
        QCOMPARE(run.form.control<QLabel>(orv::layout::CLaser)->text(), noAnswer);
        QCOMPARE(run.form.control<QLineEdit>(orv::layout::Text5)->text(), lineFailure);
    }

    void endMarkFirstWritesNothing()
    {
        RaceRun run(scenario({"\x06"}, {}));
        run.click();
        QCOMPARE(run.clock.fromHost(), command + ack);
        QCOMPARE(run.output(), std::nullopt);
        QCOMPARE(run.form.control<QLineEdit>(orv::layout::Text5)->text(), done);
    }

    // An end mark that arrives at the end of a record is part of the record.
    void endMarkInsideARecordIsData()
    {
        RaceRun run(scenario({"\x06"}, {"R1\x04", "R2"}));
        run.click();
        QCOMPARE(run.output(), QByteArray("R1\x04\r\nR2\r\n"));
        QCOMPARE(run.clock.fromHost(), command + ack + ack + ack);
    }

    // A record that cannot be stored is never acknowledged, and the read
    // ends as a failure rather than as "Ligação Terminada".
    void recordThatCannotBeStoredIsNotAcknowledged()
    {
        RaceRun run(scenario({"\x06"}, {"R1", "R2"}), QStringLiteral("P1100RACE1"), false);
        run.click();
        QCOMPARE(run.clock.fromHost(), command + ack);
        QCOMPARE(run.form.control<QLineEdit>(orv::layout::Text5)->text(), fileFailure);
        QCOMPARE(run.output(), std::nullopt);
        QVERIFY(!run.form.serialLine.isOpen());
        QCOMPARE(run.ends, 1);
    }

    // A clock that falls silent mid-read: what arrived is kept once, and the
    // silence ends the read as a failure.
    void clockSilentMidRead()
    {
        RaceRun run(scenario({"\x06"}, {"R1", "R2"}, false));
        run.click();
        QCOMPARE(run.output(), QByteArray("R1\r\nR2\r\n"));
        QCOMPARE(run.clock.fromHost(), command + ack + ack + ack);
        QCOMPARE(run.form.control<QLineEdit>(orv::layout::Text5)->text(), lineFailure);
        QCOMPARE(run.ends, 1);
    }

    void lineLostMidRead()
    {
        // R2 a second after its ACK: the line goes while the read waits for it.
        fenmar::Scenario slow = scenario({"\x06"}, {"R1", "R2", "R3"});
        slow.recordDelayMs = 1000;
        RaceRun run(std::move(slow));
        // A read that waited the silence out would outlast the test's limit.
        run.form.raceTiming.silenceLimitMs = 3'600'000;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (run.clock.events().acksReceived() >= 2) {
                watch.stop();
                run.clock.hangUp();
            }
        });
        watch.start(5);
        run.click();
        // Found lost at the next look at the line, not waited out as silence.
        QVERIFY2(run.form.serialLine.lastError().rfind("line lost: ", 0) == 0,
                 run.form.serialLine.lastError().c_str());
        QCOMPARE(run.form.control<QLineEdit>(orv::layout::Text5)->text(), lineFailure);
        QCOMPARE(run.output(), std::optional<QByteArray>("R1\r\n"));
        QVERIFY(!run.form.serialLine.isOpen());
        QCOMPARE(run.ends, 1);
    }

    // A record slower than one wait is taken in two pieces, neither lost nor
    // written twice.
    void recordSplitAcrossTwoWaits()
    {
        fenmar::Scenario s = scenario({"\x06"}, {});
        s.records = {{"R1-first", "R1-rest"}};
        s.splitPauseMs = 250;
        RaceRun run(s);
        run.click();
        const QByteArray out = run.output().value_or(QByteArray());
        QCOMPARE(out.count("R1-first"), 1);
        QCOMPARE(out.count("R1-rest"), 1);
    }

    void secondPressDuringAReadIsIgnored()
    {
        RaceRun run(scenario({"\x15", "\x06"}, {"R1"}));
        int presses = 0;
        QTimer again;
        connect(&again, &QTimer::timeout, this, [&] {
            if (presses < 3 && run.form.isBusy()) {
                ++presses;
                QTest::mouseClick(run.form.control<QPushButton>(orv::layout::lerrelogio), Qt::LeftButton);
            }
        });
        again.start(30);
        run.click();
        QCOMPARE(presses, 3);
        QCOMPARE(run.clock.fromHost(), command + command + ack + ack);
        QCOMPARE(run.output(), QByteArray("R1\r\n"));
        QCOMPARE(run.ends, 1);
    }

    // SAIR while the read waits for the clock's answer: the program ends
    // there, the line is released and nothing more goes to the clock.
    void sairWhileWaitingForTheClock()
    {
        RaceRun run(scenario({std::nullopt}, {"R1"}));
        run.form.raceTiming.handshakeDelayMs = 30000;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (run.clock.events().commandsReceived() > 0) {
                watch.stop();
                QTest::mouseClick(run.form.control<QPushButton>(orv::layout::BSAIR), Qt::LeftButton);
            }
        });
        watch.start(10);
        run.click();
        QCOMPARE(run.ends, 1);
        QVERIFY(!run.form.serialLine.isOpen());
        QCOMPARE(run.form.control<QLineEdit>(orv::layout::Text5)->text(), QStringLiteral("."));
        run.clock.silence(); // what was sent before the end is in its log now
        QCOMPARE(run.clock.fromHost(), command);
    }

    // The window closed by its frame during a read ends it as SAIR does:
    // nothing more goes to the clock, nothing is half-written, and the exit
    // status says the read did not finish.
    void windowClosedDuringARead()
    {
        // Each record a second after its ACK: the window closes while the
        // read waits for R2.
        fenmar::Scenario slow = scenario({"\x06"}, {"R1", "R2", "R3"});
        slow.recordDelayMs = 1000;
        RaceRun run(std::move(slow));
        run.form.raceTiming.silenceLimitMs = 30000;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (run.clock.events().acksReceived() >= 2) {
                watch.stop();
                run.form.close();
            }
        });
        watch.start(5);
        run.click();
        QCOMPARE(run.ends, 1);
        QCOMPARE(int(run.form.program.exitStatus()), int(orv::ExitStatus::EndedByTheUser));
        QVERIFY(!run.form.serialLine.isOpen());
        run.clock.silence(); // what was sent before the end is in its log now
        const QByteArray sent = run.clock.fromHost();
        QCOMPARE(sent, command + ack + ack); // R1 acknowledged, R2 never came
        QCOMPARE(run.output(), std::optional<QByteArray>("R1\r\n"));
    }

    void missingPortFails()
    {
        RaceRun run(scenario({"\x06"}, {"R1"}), QStringLiteral("P3100RACE1"));
        qputenv("ORVELLE_COM3",
                QDir(run.drive.path()).filePath(QStringLiteral("no-such-line")).toLocal8Bit());
        run.click();
        QCOMPARE(run.form.control<QLineEdit>(orv::layout::Text5)->text(), lineFailure);
        // The port comes first: a read that cannot have it touches no file.
        QCOMPARE(run.output(), std::optional<QByteArray>("from an earlier read\r\n"));
        QCOMPARE(run.ends, 1);
    }

    void driveCFolder_data()
    {
        QTest::addColumn<QByteArray>("driveC");
        QTest::addColumn<QByteArray>("winePrefix");
        QTest::addColumn<QString>("expected");
        QTest::newRow("own folder") << QByteArray("/srv/c") << QByteArray("/p") << "/srv/c";
        QTest::newRow("wine prefix") << QByteArray() << QByteArray("/p") << "/p/drive_c";
        QTest::newRow("default prefix")
            << QByteArray() << QByteArray() << QDir::homePath() + "/.wine/drive_c";
    }
    void driveCFolder()
    {
        QFETCH(QByteArray, driveC);
        QFETCH(QByteArray, winePrefix);
        QFETCH(QString, expected);
        qputenv("ORVELLE_DRIVE_C", driveC);
        qputenv("WINEPREFIX", winePrefix);
        QCOMPARE(::driveCFolder(), expected);
    }
};

QTEST_MAIN(RaceReadTest)
#include "test_race_read.moc"

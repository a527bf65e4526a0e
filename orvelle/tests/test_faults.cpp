// Faults during a race read: the window is clicked in this process and runs
// its own event loop to the end, as the program does; the clock is
// fenmar-sim running as a process on a pseudo-terminal. Every case must end
// the program by itself, with its message in the status line, and with the
// records the clock had acknowledged on disk.
#include "core/texts.hpp"
#include "form1.hpp"
#include "sim_process.hpp"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/mount.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <optional>

Q_DECLARE_METATYPE(std::optional<QByteArray>)

namespace {

const QString done = QString::fromUtf8(orv::texts::done);
const QString lineFailure = QString::fromUtf8(orv::texts::lineFailure);
const QString fileFailure = QString::fromUtf8(orv::texts::fileFailure);
const QString noAnswer = QString::fromUtf8(orv::texts::readError);

// What happens to the clock's device around the press of "Ler Prova".
enum class Device { untouched, goneBefore, goneLinkLeft, plainFile, heldByAnother, goneOnceOpen };

// One program run with the real timings of the line (the 200 ms answer
// wait, the 5 s silence limit); only the pauses that merely show a message
// are shortened.
struct FaultRun {
    QTemporaryDir work;
    QString driveC;
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<Form1> form;
    bool hung = false;
    int exitCode = -1;

    FaultRun(const QByteArray& scenario, const QString& arg, const QString& drive = {})
        : driveC(drive.isEmpty() ? work.filePath(QStringLiteral("drive_c")) : drive)
    {
        QDir().mkpath(driveC + QStringLiteral("/RACE1"));
        sim = std::make_unique<SimProcess>(work.path(), scenario);
        qputenv("ORVELLE_DRIVE_C", driveC.toLocal8Bit());
        qputenv("ORVELLE_COM1", sim->link.toLocal8Bit());
        form = std::make_unique<Form1>(arg);
        form->raceTiming.settleMs = 100;
        form->raceTiming.endPauseMs = 100;
        form->raceTiming.failurePauseMs = 100;
        form->show();
    }

    // Clicks "Ler Prova" and runs the application's event loop until the
    // program ends itself. A program still running after limitMs is marked
    // hung and ended with SAIR, so that no case can hang the test.
    void clickAndRun(int limitMs = 30000)
    {
        QTimer::singleShot(0, form.get(), [this] {
            QTest::mouseClick(form->control<QPushButton>(orv::layout::lerrelogio), Qt::LeftButton);
        });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, form.get(), [this] {
            hung = true;
            form->control<QPushButton>(orv::layout::BSAIR)->click();
        });
        watchdog.start(limitMs);
        exitCode = QApplication::exec();
    }

    std::optional<QByteArray> output() const
    {
        QFile f(driveC + QStringLiteral("/RACE1/FEN4X.TXT"));
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return f.readAll();
    }
    int lines() const { return static_cast<int>(output().value_or(QByteArray()).count("\r\n")); }
};

QByteArray records(std::initializer_list<const char*> rs)
{
    QByteArray out;
    for (const char* r : rs)
        out += QByteArray(r) + "\r\n";
    return out;
}

} // namespace

class FaultTest : public QObject {
    Q_OBJECT

private slots:
    void init() { qputenv("WINEPREFIX", ""); }

    void lineFaults_data()
    {
        QTest::addColumn<QByteArray>("scenario");
        QTest::addColumn<QString>("arg");
        QTest::addColumn<int>("device");
        QTest::addColumn<QString>("status");
        QTest::addColumn<std::optional<QByteArray>>("written");
        QTest::addColumn<int>("commands"); // race-read commands the clock saw
        QTest::addColumn<int>("acks");     // ACKs the clock saw
        QTest::addColumn<int>("exit");     // the program's exit status
        const std::optional<QByteArray> none;
        const QString arg = QStringLiteral("P1100RACE1");
        const int nothing = int(Device::untouched);
        const int complete = int(orv::ExitStatus::Complete);
        const int setUp = int(orv::ExitStatus::LineSetUpFailed);
        const int lost = int(orv::ExitStatus::ClockSilentOrLineLost);

        QTest::newRow("line hung up after two records")
            << QByteArray("record \"0001\"\nrecord \"0002\"\nhangup\n") << arg << nothing << lineFailure
            << std::optional(records({"0001", "0002"})) << 1 << 3 << lost;
        const QByteArray oneRecord("record \"0001\"\n");
        QTest::newRow("device and link gone before the click")
            << oneRecord << arg << int(Device::goneBefore) << lineFailure << none << 0 << 0 << setUp;
        QTest::newRow("device gone, link left pointing at it")
            << oneRecord << arg << int(Device::goneLinkLeft) << lineFailure << none << 0 << 0 << setUp;
        QTest::newRow("device path now a plain file")
            << oneRecord << arg << int(Device::plainFile) << lineFailure << none << 0 << 0 << setUp;
        QTest::newRow("device held open by another program")
            << oneRecord << arg << int(Device::heldByAnother) << lineFailure << none << 0 << 0 << setUp;
        QTest::newRow("device gone while the line settles")
            << oneRecord << arg << int(Device::goneOnceOpen) << lineFailure << none << 0 << 0 << lost;
        // 4 bytes 150 ms apart take 450 ms, well within the 999 ms record wait.
        QTest::newRow("bytes dribbled 150 ms apart within the record wait")
            << QByteArray("dribble 150\nrecord \"0001\"\nrecord \"0002\"\nrecord \"0003\"\nend\n")
            << QStringLiteral("P1999RACE1") << nothing << done
            << std::optional(records({"0001", "0002", "0003"})) << 1 << 4 << complete;
        QTest::newRow("answer later than the answer wait")
            << QByteArray("delay 1000\nrecord \"0001\"\n") << arg << nothing << lineFailure << none << 1 << 0
            << lost;
        QTest::newRow("records late, within the silence limit")
            << QByteArray("record-delay 1500\nrecord \"0001\"\nrecord \"0002\"\nend\n") << arg << nothing
            << done << std::optional(records({"0001", "0002"})) << 1 << 3 << complete;
        QTest::newRow("records later than the silence limit")
            << QByteArray("record-delay 6500\nrecord \"0001\"\nend\n") << arg << nothing << lineFailure
            << none << 1 << 1 << lost;
        QTest::newRow("garbage before the answer")
            << QByteArray("answer \"#!x\" FF 00 06\nrecord \"0001\"\nend\n") << arg << nothing << done
            << std::optional(records({"0001"})) << 1 << 2 << complete;
        QTest::newRow("garbage before a refusal, then accepted")
            << QByteArray("answer \"#!x\" FF 15\nanswer 06\nrecord \"0001\"\nend\n") << arg << nothing << done
            << std::optional(records({"0001"})) << 2 << 2 << complete;
        QTest::newRow("garbage after the answer")
            << QByteArray("answer 06 \"#!x\" FF\nrecord \"0001\"\nend\n") << arg << nothing << lineFailure
            << none << 1 << 0 << lost;
        QTest::newRow("silent clock") << QByteArray("answer none\nrecord \"0001\"\n") << arg << nothing
                                      << lineFailure << none << 1 << 0 << lost;
        QTest::newRow("clock silent after a record")
            << QByteArray("record \"0001\"\nsilent\n") << arg << nothing << lineFailure
            << std::optional(records({"0001"})) << 1 << 2 << lost;
    }
    void lineFaults()
    {
        QFETCH(QByteArray, scenario);
        QFETCH(QString, arg);
        QFETCH(int, device);
        QFETCH(QString, status);
        QFETCH(std::optional<QByteArray>, written);
        QFETCH(int, commands);
        QFETCH(int, acks);
        QFETCH(int, exit);

        FaultRun run(scenario, arg);
        serial::Port other;
        QTimer watch;
        switch (Device(device)) {
        case Device::untouched: break;
        case Device::goneBefore:
            run.sim->stop();
            QVERIFY(!QFileInfo::exists(run.sim->link));
            break;
        case Device::goneLinkLeft:
            run.sim->kill();
            QVERIFY(QFileInfo(run.sim->link).isSymLink());
            QVERIFY(!QFileInfo::exists(run.sim->device));
            break;
        case Device::plainFile: {
            run.sim->stop();
            QFile plain(run.sim->link);
            QVERIFY(plain.open(QIODevice::WriteOnly));
            plain.write("not a terminal");
            break;
        }
        case Device::heldByAnother:
            // Held as every run of ours holds a line: locked, which binds root too.
            QCOMPARE(other.open(run.sim->device.toStdString(), {}), serial::Opened::Configured);
            break;
        case Device::goneOnceOpen:
            // The clock's terminal goes away between the opening of the line
            // and the race-read command.
            run.form->raceTiming.settleMs = 1500;
            connect(&watch, &QTimer::timeout, this, [&] {
                if (run.form->serialLine.isOpen()) {
                    watch.stop();
                    run.sim->kill();
                }
            });
            watch.start(5);
            break;
        }
        run.clickAndRun();

        QVERIFY2(!run.hung, "the program did not end by itself");
        QCOMPARE(run.exitCode, exit);
        QCOMPARE(run.form->control<QLineEdit>(orv::layout::Text5)->text(), status);
        QCOMPARE(run.output(), written);
        QVERIFY(!run.form->serialLine.isOpen());
        run.sim->stop();
        QCOMPARE(run.sim->commands(), commands);
        QCOMPARE(run.sim->acks(), acks);
        // Every record on disk was acknowledged once, and no other.
        QCOMPARE(run.lines(), std::max(acks - 1, 0));
    }

    // A clock that gives no answer at all also says so in CLaser.
    void silentClockShowsTheReadError()
    {
        FaultRun run("answer none\n", QStringLiteral("P1100RACE1"));
        run.clickAndRun();
        QVERIFY(!run.hung);
        QCOMPARE(run.form->control<QLabel>(orv::layout::CLaser)->text(), noAnswer);
        QCOMPARE(run.form->control<QLineEdit>(orv::layout::Text5)->text(), lineFailure);
    }

    // Bytes that come slower than the record wait are taken piece by piece:
    // each piece is one line, acknowledged once; no byte is lost, doubled or
    // moved. The clock then falls silent and the silence ends the read.
    void dribbledSlowerThanTheRecordWait()
    {
        FaultRun run("dribble 150\nrecord \"0001 PT-1\"\nrecord \"0002 PT-2\"\nsilent\n",
                     QStringLiteral("P1100RACE1"));
        run.clickAndRun();
        QVERIFY(!run.hung);
        QCOMPARE(run.form->control<QLineEdit>(orv::layout::Text5)->text(), lineFailure);
        const QByteArray out = run.output().value_or(QByteArray());
        QVERIFY(out.endsWith("\r\n"));
        QByteArrayList pieces = out.split('\n');
        pieces.removeLast();
        QByteArray joined;
        for (const QByteArray& p : pieces) {
            QVERIFY(p.endsWith('\r') && p.size() > 1);
            joined += p.chopped(1);
        }
        QCOMPARE(joined, QByteArray("0001 PT-10002 PT-2"));
        QVERIFY(pieces.size() > 2);
        run.sim->stop();
        QCOMPARE(run.sim->acks(), int(pieces.size()) + 1);
    }

    // Records that stop fitting, on a file system that fills up or past the
    // size a process may write: those that fit are kept and acknowledged,
    // the one that does not fit is neither kept in part nor acknowledged,
    // and the read ends as a failure, never as complete. The file size limit
    // needs no right to mount, so every machine meets a write cut short.
    void recordsThatDoNotFit_data()
    {
        QTest::addColumn<bool>("fullTmpfs");
        QTest::addColumn<bool>("someFit");
        QTest::newRow("full tmpfs, room for a few records") << true << true;
        QTest::newRow("full tmpfs, no room at all") << true << false;
        QTest::newRow("file size limit, room for a few records") << false << true;
        QTest::newRow("file size limit, no room at all") << false << false;
    }
    void recordsThatDoNotFit()
    {
        QFETCH(bool, fullTmpfs);
        QFETCH(bool, someFit);
        QTemporaryDir drive;
        struct Unmount {
            QByteArray path;
            ~Unmount()
            {
                if (!path.isEmpty())
                    ::umount2(path.constData(), MNT_DETACH);
            }
        } unmount;
        if (fullTmpfs) {
            if (::mount("orvelle-full", drive.path().toLocal8Bit().constData(), "tmpfs", 0, "size=64k") != 0)
                QSKIP(qPrintable(
                    QStringLiteral("cannot mount a small tmpfs to fill (%1); a loop device needs the "
                                   "same right, so there is no full file system to write on here")
                        .arg(QString::fromLocal8Bit(std::strerror(errno)))));
            unmount.path = drive.path().toLocal8Bit();
            // Fill the file system, then free whole pages: one page is room
            // for about four of the 1000-byte records below.
            QFile filler(drive.filePath(QStringLiteral("filler")));
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray page(4096, 'f');
            while (filler.write(page) == page.size()) {}
            filler.close();
            QVERIFY(filler.resize(((filler.size() + 4095) / 4096 - (someFit ? 1 : 0)) * 4096));
        }

        QByteArray scenario;
        QByteArrayList sent;
        for (int i = 1; i <= 8; ++i) {
            sent.append(QByteArray::number(i).rightJustified(4, '0') + QByteArray(996, 'x'));
            scenario += "record \"" + sent.last() + "\"\n";
        }
        scenario += "end\n";
        FaultRun run(scenario, QStringLiteral("P1100RACE1"), drive.path());
        {
            // Set once fenmar-sim runs, so that only this process is bound;
            // a write past the limit fails with EFBIG instead of a signal.
            struct SizeLimit {
                rlimit old{};
                void (*oldHandler)(int) = nullptr;
                bool set = false;
                ~SizeLimit()
                {
                    if (set) {
                        ::setrlimit(RLIMIT_FSIZE, &old);
                        ::signal(SIGXFSZ, oldHandler);
                    }
                }
            } limit;
            if (!fullTmpfs) {
                QVERIFY(::getrlimit(RLIMIT_FSIZE, &limit.old) == 0);
                // 500 bytes: less than one record.
                const rlimit cap{someFit ? rlim_t(4096) : rlim_t(500), limit.old.rlim_max};
                limit.oldHandler = ::signal(SIGXFSZ, SIG_IGN);
                limit.set = true;
                QVERIFY(::setrlimit(RLIMIT_FSIZE, &cap) == 0);
            }
            run.clickAndRun();
        }

        QVERIFY(!run.hung);
        QCOMPARE(run.form->control<QLineEdit>(orv::layout::Text5)->text(), fileFailure);
        QCOMPARE(run.exitCode, int(orv::ExitStatus::RecordNotStored));
        const int kept = run.lines();
        QVERIFY2(someFit ? kept >= 1 && kept < sent.size() : kept == 0, qPrintable(QString::number(kept)));
        QByteArray expected;
        for (int i = 0; i < kept; ++i)
            expected += sent[i] + "\r\n";
        // A read that kept no record leaves no file, as a read of no records does.
        QCOMPARE(run.output(), kept ? std::optional(expected) : std::nullopt);
        run.sim->stop();
        // The ACK after the answer and one per record kept; the record that
        // failed was sent by the clock and never acknowledged.
        QCOMPARE(run.sim->acks(), kept + 1);
        QCOMPARE(run.sim->transmissions("clock>host").mid(1), sent.mid(0, kept + 1));
    }
};

QTEST_MAIN(FaultTest)
#include "test_faults.moc"

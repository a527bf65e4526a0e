// The free hexadecimal send: "Texto Livre" clicked, a line typed in the input
// box, the bytes checked on the far end of a pseudo-terminal.
#include "form1.hpp"
#include "pty_peer.hpp"

#include <QApplication>
#include <QDir>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <optional>

class HexSendTest : public QObject {
    Q_OBJECT

    // Clicks Command11 and answers the input box with typed, or cancels it
    // when typed is empty. Returns the prompt that was shown.
    static QString sendTyped(Form1& form, const std::optional<QString>& typed)
    {
        QString prompt;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, &form, [&] {
            if (auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
                answer.stop();
                prompt = box->labelText() + QLatin1Char('|') + box->windowTitle() + QLatin1Char('|') +
                         box->textValue();
                if (typed) {
                    box->setTextValue(*typed);
                    box->accept();
                } else {
                    box->reject();
                }
            }
        });
        answer.start(10);
        QTest::mouseClick(form.Command11, Qt::LeftButton);
        return prompt;
    }

private slots:
    // The line goes out twice on the chosen port, which is closed afterwards;
    // what the clock answers shows nowhere.
    void sendsTwiceOnTheChosenPort()
    {
        PtyPeer com2;
        qputenv("ORVELLE_COM2", com2.path().toLocal8Bit());
        qputenv("ORVELLE_COM1", "/nonexistent/com1");
        Form1 form;
        form.show();
        form.portan[1]->setChecked(true);
        com2.send("\x06\x15"); // sitting in the line when it opens: discarded
        const QString prompt = sendTyped(form, QStringLiteral("0281000a"));
        QCOMPARE(prompt, QStringLiteral("Texto para ser convertido e enviado(Digitar em hex)|Orvelle|"));
        const QByteArray line("\x02\x81\x00\x0A", 4);
        QCOMPARE(com2.take(), line + line);
        QCOMPARE(form.Text1->bytes(), line);
        QCOMPARE(form.globals.portNumber, 2);
        QVERIFY(!form.serialLine.isOpen());
        QCOMPARE(form.Text5->text(), QStringLiteral("."));
        QCOMPARE(form.CLaser->text(), QStringLiteral("."));
        QCOMPARE(form.DispHexa->text(), QStringLiteral("."));

        // The window stays and the button works again.
        QVERIFY(!form.isEnding());
        sendTyped(form, QStringLiteral("FF"));
        QCOMPARE(com2.take(), QByteArray("\xFF\xFF"));
    }

    void cancelOpensAndClosesWithoutSending()
    {
        PtyPeer com1;
        qputenv("ORVELLE_COM1", com1.path().toLocal8Bit());
        Form1 form;
        form.show();
        sendTyped(form, std::nullopt);
        QCOMPARE(form.Text1->bytes(), QByteArray());
        QCOMPARE(form.globals.portNumber, 1);
        QVERIFY(!form.serialLine.isOpen());
        QCOMPARE(com1.take(), QByteArray());
        QCOMPARE(form.Text5->text(), QStringLiteral("."));
    }

    void lineThatCannotBeUsedIsReported_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("settings");
        QTest::newRow("missing port") << "missing"
                                      << "9600,n,8,1";
        QTest::newRow("bad settings") << "pty"
                                      << "9600,z,8,1";
    }
    void lineThatCannotBeUsedIsReported()
    {
        QFETCH(QString, device);
        QFETCH(QString, settings);
        PtyPeer com1;
        qputenv("ORVELLE_COM1",
                device == QLatin1String("pty") ? com1.path().toLocal8Bit() : QByteArray("/nonexistent/com1"));
        Form1 form;
        form.show();
        form.Text3->setText(settings);
        sendTyped(form, QStringLiteral("41"));
        QCOMPARE(form.Text5->text(), QStringLiteral("Erro na Porta Série ou na Comunicação."));
        QVERIFY(!form.serialLine.isOpen());
        QVERIFY(!form.isEnding());
        QCOMPARE(com1.take(), QByteArray());
    }
};

QTEST_MAIN(HexSendTest)
#include "test_hex_send.moc"

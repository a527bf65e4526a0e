// The free hexadecimal send: "Texto Livre" clicked, a line typed in the input
// box, the bytes checked on the far end of a pseudo-terminal.
#include "form1.hpp"
#include "hex_send_cases.hpp"
#include "looped_session.hpp"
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
        QTest::mouseClick(form.control<QPushButton>(orv::layout::Command11), Qt::LeftButton);
        // The send goes on in the window's loop once the box has closed.
        if (!runUntil([&form] { return !form.isBusy(); }))
            qWarning("the send did not end");
        return prompt;
    }

private slots:
    void cleanup()
    {
        for (const char* name : {"ORVELLE_COM1", "ORVELLE_COM2", "ORVELLE_COM3", "ORVELLE_COM4"})
            qunsetenv(name);
    }

    // The shared table of presses (hex_send_cases.hpp), which the core runs
    // too, through the real input box, port buttons and line. What sits in
    // the line when it opens is dropped, what the clock answers shows
    // nowhere, the window stays and the button works again.
    void presses()
    {
        for (const orv::cases::HexPress& c : orv::cases::hexPresses) {
            PtyPeer device;
            const QByteArray port = "ORVELLE_COM" + QByteArray::number(c.portChoice);
            for (int n = 1; n <= 4; ++n)
                qputenv("ORVELLE_COM" + QByteArray::number(n), "/nonexistent/com" + QByteArray::number(n));
            if (c.portThere)
                qputenv(port.constData(), device.path().toLocal8Bit());
            Form1 form;
            form.show();
            form.portan(static_cast<std::size_t>(c.portChoice - 1))->setChecked(true);
            form.control<QLineEdit>(orv::layout::Text3)->setText(QString::fromLatin1(c.settings));
            device.send("\x06\x15");
            const QString prompt =
                sendTyped(form, c.typed ? std::optional(QString::fromStdString(*c.typed)) : std::nullopt);
            QVERIFY2(prompt == QStringLiteral("Texto para ser convertido e enviado(Digitar em hex)|Orvelle|"),
                     c.what);
            const QByteArray line = QByteArray::fromStdString(c.line);
            QVERIFY2(device.take() == (c.sent ? line + line : QByteArray()), c.what);
            QVERIFY2(form.control<TransmitField>(orv::layout::Text1)->bytes() == line, c.what);
            QVERIFY2(form.control<QLineEdit>(orv::layout::Text5)->text() == QString::fromUtf8(c.status),
                     c.what);
            QVERIFY2(form.program.session().state().portNumber == c.portChoice, c.what);
            QVERIFY2(!form.serialLine.isOpen(), c.what);
            QVERIFY2(form.control<QLabel>(orv::layout::CLaser)->text() == QStringLiteral(".") &&
                         form.control<QLabel>(orv::layout::DispHexa)->text() == QStringLiteral("."),
                     c.what);
            QVERIFY2(!form.isEnding(), c.what);
            if (c.sent) {
                sendTyped(form, QStringLiteral("FF"));
                QVERIFY2(device.take() == QByteArray("\xFF\xFF"), c.what);
            }
        }
    }
};

QTEST_MAIN(HexSendTest)
#include "test_hex_send.moc"

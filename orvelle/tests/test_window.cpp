// The window as the user first sees it, and SAIR.
#include "form1.hpp"
#include "logo.hpp"
#include "looped_session.hpp"
#include "pty_peer.hpp"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using orv::Step;

// Each slot builds its own Form1, so nothing carries from one test to the next except environment
// variables set with qputenv.
class WindowTest : public QObject {
    Q_OBJECT

private slots:
    // Only the form's direct children are counted, so widgets nested inside a control do not add
    // to the six.
    void sixControlsShowAtStart()
    {
        // The argument is one the read refuses, so the test also shows that building and showing
        // the window raises no message box.
        Form1 form(QStringLiteral("not an argument"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QStringList visible;
        for (QWidget* w : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isVisible())
                visible << w->objectName();
        // The names are sorted so that the comparison does not depend on the order in which the
        // children were created.
        visible.sort();
        QCOMPARE(visible, QStringList({"BSAIR", "Image1", "Label2", "Label9", "Text5", "lerrelogio"}));
        QCOMPARE(form.windowTitle(), QStringLiteral("Sistema RVL - Driver para Fenmar"));
        // 377 by 155 pixels is the 5655 by 2325 twips client area divided by 15, which is 1440
        // twips per inch at 96 dpi.
        QCOMPARE(form.size(), QSize(377, 155));
        // The start argument is looked at only when the race read begins.
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        // Showing the window alone must not start the program's ending.
        QVERIFY(!form.isEnding());
    }

    // Every control with its text and place (twips / 15) as first shown.
    void controlsAsLaidOut_data()
    {
        // Each place is the designed twips divided by 15. For example, Label2 at 840,240 size 1215
        // by 255 twips becomes 56,16 size 81 by 17.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("place");
        QTest::newRow("Label2") << "Label2"
                                << "NORDA,LDA." << QRect(56, 16, 81, 17);
        QTest::newRow("Label9") << "Label9"
                                << "clock drivers " CLOCKS_VERSION << QRect(8, 48, 129, 17);
        QTest::newRow("Text5") << "Text5"
                               << "." << QRect(8, 72, 361, 17);
        QTest::newRow("lerrelogio") << "lerrelogio"
                                    << "Ler Prova" << QRect(144, 96, 80, 25);
        QTest::newRow("BSAIR") << "BSAIR"
                               << "SAIR" << QRect(144, 128, 80, 25);
        QTest::newRow("Label3") << "Label3"
                                << "PORTA :" << QRect(168, 14, 49, 15);
        // Row names use a space, while the object names use an underscore, as findChild needs.
        QTest::newRow("portan 0") << "portan_0"
                                  << "1" << QRect(224, 8, 33, 25);
        QTest::newRow("portan 1") << "portan_1"
                                  << "2" << QRect(264, 8, 33, 25);
        QTest::newRow("portan 2") << "portan_2"
                                  << "3" << QRect(304, 8, 41, 25);
        QTest::newRow("portan 3") << "portan_3"
                                  << "4" << QRect(344, 8, 41, 25);
        QTest::newRow("Label8") << "Label8"
                                << "T1:" << QRect(176, 38, 25, 15);
        QTest::newRow("Text2") << "Text2"
                               << "300" << QRect(200, 35, 41, 20);
        QTest::newRow("Label6") << "Label6"
                                << "Char:" << QRect(0, 112, 33, 25);
        QTest::newRow("CLaser") << "CLaser"
                                << "." << QRect(32, 112, 25, 17);
        QTest::newRow("Label7") << "Label7"
                                << "Hex :" << QRect(64, 112, 33, 17);
        QTest::newRow("DispHexa") << "DispHexa"
                                  << "." << QRect(96, 112, 17, 17);
        QTest::newRow("Command11") << "Command11"
                                   << "Texto Livre" << QRect(232, 112, 39, 17);
        QTest::newRow("Text1") << "Text1"
                               << "." << QRect(280, 112, 17, 19);
        QTest::newRow("Label5") << "Label5"
                                << "HANDSHAKING" << QRect(282, 120, 19, 18);
        QTest::newRow("Text4") << "Text4"
                               << "0" << QRect(307, 120, 19, 17);
        QTest::newRow("Label1") << "Label1"
                                << "0=NONE,1=XONXOFF" << QRect(336, 120, 33, 17);
        QTest::newRow("Label4") << "Label4"
                                << "SETTINGS" << QRect(80, 128, 22, 20);
        QTest::newRow("Text3") << "Text3"
                               << "9600,n,8,1" << QRect(116, 126, 25, 14);
    }
    // The form is never shown, so hidden controls are checked for text and place too.
    void controlsAsLaidOut()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QRect, place);
        Form1 form;
        auto* w = form.findChild<QWidget*>(name);
        QVERIFY(w);
        QString shown;
        // The text is read by kind: label, then line edit, then any button, which covers both
        // radio and push buttons. A widget of another kind leaves shown empty, and since every row
        // has text, that row fails.
        if (auto* l = qobject_cast<QLabel*>(w))
            shown = l->text();
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            shown = e->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            shown = b->text();
        QCOMPARE(shown, text);
        // geometry() is relative to the parent form, which matches the twips offsets in the table.
        QCOMPARE(w->geometry(), place);
    }

    void startStateOfTheHiddenFields()
    {
        Form1 form;
        // Port 1 is the only one chosen at start.
        QVERIFY(form.portan(0)->isChecked());
        for (int i = 1; i < 4; ++i)
            QVERIFY(!form.portan(i)->isChecked());
        form.portan(2)->setChecked(true);
        // Choosing port 3 clears port 1, so the four radio buttons are exclusive.
        QVERIFY(!form.portan(0)->isChecked()); // one port at a time
        QVERIFY(!form.control<TransmitField>(orv::layout::Text1)->isEnabled());
        // The disabled transmit field starts out holding the single byte ".".
        QCOMPARE(form.control<TransmitField>(orv::layout::Text1)->bytes(), QByteArray("."));
        // Building the form does not open the serial line.
        QVERIFY(!form.serialLine.isOpen());
    }

    void fontsAndColours()
    {
        Form1 form;
        // The colours are dark green (0,64,0) for the firm and version labels and navy (0,0,128)
        // for the port and T1 labels.
        const QColor darkGreen(0, 64, 0), navy(0, 0, 128);
        QVERIFY(form.control<QLabel>(orv::layout::Label2)->font().bold());
        QCOMPARE(form.control<QLabel>(orv::layout::Label2)->font().pointSizeF(), 8.25);
        QCOMPARE(form.control<QLabel>(orv::layout::Label2)->palette().color(QPalette::WindowText), darkGreen);
        QVERIFY(!form.control<QLabel>(orv::layout::Label9)->font().bold());
        QCOMPARE(form.control<QLabel>(orv::layout::Label9)->font().pointSizeF(), 9.75);
        QCOMPARE(form.control<QLabel>(orv::layout::Label9)->palette().color(QPalette::WindowText), darkGreen);
        QCOMPARE(form.control<QLabel>(orv::layout::Label3)->palette().color(QPalette::WindowText), navy);
        QCOMPARE(form.control<QLabel>(orv::layout::Label8)->palette().color(QPalette::WindowText), navy);
        QVERIFY(form.control<QLabel>(orv::layout::CLaser)->font().bold());
        QCOMPARE(form.control<QLabel>(orv::layout::CLaser)->palette().color(QPalette::Window),
                 QColor(Qt::white));
        QCOMPARE(form.control<QLabel>(orv::layout::DispHexa)->palette().color(QPalette::Window),
                 QColor(Qt::white));
        // The status box takes the button-face colour, so it reads as part of the window rather
        // than as a white edit field.
        QCOMPARE(form.control<QLineEdit>(orv::layout::Text5)->palette().color(QPalette::Base),
                 form.palette().color(QPalette::Button));
        // The typeface actually used carries the accents of the Portuguese texts.
        const QFontInfo used(form.control<QLineEdit>(orv::layout::Text5)->font());
        // QFontInfo reports the family actually resolved, not the one requested, so this row fails
        // where DejaVu Sans is not installed.
        QCOMPARE(used.family(), QStringLiteral("DejaVu Sans"));
        // inFont checks that the font has a glyph for the character, rather than a substitute.
        QVERIFY(QFontMetrics(form.control<QLineEdit>(orv::layout::Text5)->font()).inFont(QChar(0x00E7))); // ç
        QVERIFY(QFontMetrics(form.control<QLineEdit>(orv::layout::Text5)->font()).inFont(QChar(0x00E3))); // ã
        QVERIFY(QFontMetrics(form.control<QLineEdit>(orv::layout::Text5)->font()).inFont(QChar(0x00F3))); // ó
    }

    void logoIsSixteenColours()
    {
        // The logo is 36 by 34 pixels, which is 540 by 510 twips divided by 15.
        const QImage logo = logoPicture();
        QCOMPARE(logo.size(), QSize(36, 34));
        QVERIFY(logo.colorCount() <= 16);
        Form1 form;
        QCOMPARE(form.control<QLabel>(orv::layout::Image1)->pixmap().size(), QSize(36, 34));
        // 8,8 is the 120,120 twips offset divided by 15.
        QCOMPARE(form.control<QLabel>(orv::layout::Image1)->geometry(), QRect(8, 8, 36, 34));
        QVERIFY(!form.windowIcon().isNull());
    }

    // Tab goes from "Ler Prova" to SAIR and then to Text5. Hidden controls take no focus, so they
    // are skipped.
    void tabGoesThroughTheVisibleControlsInOrder()
    {
        Form1 form;
        form.show();
        form.activateWindow();
        // The window must be active before focus is checked, because focusWidget is null for an
        // inactive window.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.control<QPushButton>(orv::layout::lerrelogio)->setFocus();
        QCOMPARE(QApplication::focusWidget(), form.control<QPushButton>(orv::layout::lerrelogio));
        QTest::keyClick(&form, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form.control<QPushButton>(orv::layout::BSAIR));
        QTest::keyClick(&form, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form.control<QLineEdit>(orv::layout::Text5));
    }

    // The window opens with the keyboard on "Ler Prova".
    void focusStartsOnLerProva()
    {
        Form1 form;
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Focus is not set here, so it comes from the form itself.
        QCOMPARE(QApplication::focusWidget(), form.control<QPushButton>(orv::layout::lerrelogio));
    }

    // Enter, on either key, or Space on a focused button presses it: SAIR
    // ends the program, "Ler Prova" starts the read, which refuses the start
    // argument here with its message box.
    void keysPressTheFocusedButton_data()
    {
        // Three keys times two buttons gives six rows, named for example "Return on SAIR".
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("sair");
        for (const auto& [name, key] :
             {std::pair{"Return", Qt::Key_Return}, std::pair{"Enter", Qt::Key_Enter},
              std::pair{"Space", Qt::Key_Space}}) {
            QTest::addRow("%s on SAIR", name) << int(key) << true;
            QTest::addRow("%s on Ler Prova", name) << int(key) << false;
        }
    }
    void keysPressTheFocusedButton()
    {
        QFETCH(int, key);
        QFETCH(bool, sair);
        Form1 form(QStringLiteral("not an argument"));
        // Counts calls to onProgramEnd. Both SAIR and a refused start argument must end the
        // program exactly once.
        int ends = 0;
        form.onProgramEnd = [&] { ++ends; };
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QPushButton* button = sair ? form.control<QPushButton>(orv::layout::BSAIR)
                                   : form.control<QPushButton>(orv::layout::lerrelogio);
        button->setFocus();
        QString boxText;
        // The box is modal, so a timer polls every 20 ms for it, keeps its text, and clicks OK so
        // that the read can go on to end.
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxText = box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        closer.start(20);
        // The key goes to the button itself, which has the focus.
        QTest::keyClick(button, Qt::Key(key));
        // The message box is answered in the window's loop.
        QVERIFY(runUntil([&ends] { return ends > 0; }));
        QCOMPARE(ends, 1);
        // SAIR raises no box, so boxText stays a null QString.
        QCOMPARE(boxText, sair ? QString() : QStringLiteral("Erro no sistema.Solicite Assistência técnica."));
        // A refused argument and a user's SAIR give different exit statuses.
        QCOMPARE(int(form.program.exitStatus()),
                 int(sair ? orv::ExitStatus::EndedByTheUser : orv::ExitStatus::StartArgumentRefused));
    }

    // A pseudo-terminal stands as COM1 through ORVELLE_COM1, so that the line really opens and its
    // release can be seen.
    void sairEndsTheProgramAndReleasesTheLine()
    {
        PtyPeer peer;
        qputenv("ORVELLE_COM1", peer.path().toLocal8Bit());
        Form1 form;
        int ends = 0;
        form.onProgramEnd = [&] { ++ends; };
        form.show();
        QVERIFY(form.serialLine.open(1, {}, serial::Handshake::None));
        QTest::mouseClick(form.control<QPushButton>(orv::layout::BSAIR), Qt::LeftButton);
        // The count is checked right after the click with no waiting, so SAIR ends the program
        // within the click itself.
        QCOMPARE(ends, 1);
        QVERIFY(!form.serialLine.isOpen());
        serial::Port next; // the lock went with the line
        // A second port opening the same device fully configured shows that closing the line let
        // the device go.
        QCOMPARE(next.open(peer.path().toStdString(), {}), serial::Opened::Configured);
    }
};

// QTEST_MAIN makes the QApplication and runs each private slot. The .moc include is needed because
// the Q_OBJECT class lives in a .cpp file.
QTEST_MAIN(WindowTest)
#include "test_window.moc"

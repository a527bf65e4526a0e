#include "form1.hpp"

#include "core/texts.hpp"
#include "drive_c.hpp"
#include "logo.hpp"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>

#include <cstdio>

void TransmitField::setBytes(const QByteArray& bytes)
{
    bytes_ = bytes;
    setText(QString::fromLatin1(bytes));
}

namespace {

// Positions are laid out in twips; 15 twips make one pixel at 96 dpi.
QRect twips(int left, int top, int width, int height)
{
    return {left / 15, top / 15, width / 15, height / 15};
}

QFont sansSerif(double points, bool bold)
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

void setTextColour(QWidget* w, const QColor& colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, colour);
    w->setPalette(p);
}

void setBackground(QWidget* w, QPalette::ColorRole role, const QColor& colour)
{
    QPalette p = w->palette();
    p.setColor(role, colour);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

template <typename W>
W* place(QWidget* parent, const char* name, const QString& text, const QRect& where)
{
    auto* w = new W(text, parent);
    w->setObjectName(QLatin1String(name));
    w->setGeometry(where);
    return w;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, const QRect& where)
{
    auto* l = place<QLabel>(parent, name, text, where);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setTextFormat(Qt::PlainText);
    return l;
}

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

Form1::Form1(const QString& startArgument, QWidget* parent)
    : QWidget(parent), files([] { return driveCFolder().toStdString(); }), tracedLine(serialLine),
      program(tracedLine, pause, files, *this, *this, *this)
{
    program.startArgument = startArgument.toStdString();

    // The window's typeface is not on every system; DejaVu Sans carries the
    // Portuguese accents everywhere.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"));

    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Sistema RVL - Driver para Fenmar"));
    setWindowIcon(QIcon(QPixmap::fromImage(logoPicture())));
    setFont(sansSerif(8.25, false));
    setFixedSize(5655 / 15, 2325 / 15);

    const QColor darkGreen(0, 64, 0);
    const QColor navy(0, 0, 128);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(QPixmap::fromImage(logoPicture()));
    Image1->setGeometry(twips(120, 120, 540, 510));

    Label2 = label(this, "Label2", QStringLiteral("NORDA,LDA."), twips(840, 240, 1215, 255));
    Label2->setFont(sansSerif(8.25, true));
    setTextColour(Label2, darkGreen);

    Label9 =
        label(this, "Label9", QString::fromUtf8(orv::texts::productName) + QStringLiteral(" " CLOCKS_VERSION),
              twips(120, 720, 1935, 255));
    Label9->setFont(sansSerif(9.75, false));
    setTextColour(Label9, darkGreen);

    Text5 = place<QLineEdit>(this, "Text5", QStringLiteral("."), twips(120, 1080, 5415, 255));
    Text5->setPalette([this] {
        QPalette p = palette();
        p.setColor(QPalette::Base, p.color(QPalette::Button));
        return p;
    }());

    lerrelogio =
        place<QPushButton>(this, "lerrelogio", QStringLiteral("Ler Prova"), twips(2160, 1440, 1200, 375));
    BSAIR = place<QPushButton>(this, "BSAIR", QStringLiteral("SAIR"), twips(2160, 1920, 1200, 375));

    // Controls kept hidden: the stored line settings, the port choice, the
    // display of received data and the transmit field.
    Label3 = label(this, "Label3", QStringLiteral("PORTA :"), twips(2520, 210, 735, 225));
    Label3->setFont(sansSerif(8.25, true));
    setTextColour(Label3, navy);

    auto* ports = new QButtonGroup(this);
    const int portLeft[4] = {3360, 3960, 4560, 5160};
    const int portWidth[4] = {495, 495, 615, 615};
    for (int i = 0; i < 4; ++i) {
        portan[i] = new QRadioButton(QString::number(i + 1), this);
        portan[i]->setObjectName(QStringLiteral("portan_%1").arg(i));
        portan[i]->setGeometry(twips(portLeft[i], 120, portWidth[i], 375));
        ports->addButton(portan[i], i);
    }
    portan[0]->setChecked(true);

    Label8 = label(this, "Label8", QStringLiteral("T1:"), twips(2640, 570, 375, 225));
    Label8->setFont(sansSerif(8.25, true));
    setTextColour(Label8, navy);
    Text2 = place<QLineEdit>(this, "Text2", QStringLiteral("300"), twips(3000, 525, 615, 300));

    Label6 = label(this, "Label6", QStringLiteral("Char:"), twips(0, 1680, 495, 375));
    CLaser = label(this, "CLaser", QStringLiteral("."), twips(480, 1680, 375, 255));
    CLaser->setFont(sansSerif(9.75, true));
    setBackground(CLaser, QPalette::Window, Qt::white);
    Label7 = label(this, "Label7", QStringLiteral("Hex :"), twips(960, 1680, 495, 255));
    DispHexa = label(this, "DispHexa", QStringLiteral("."), twips(1440, 1680, 255, 255));
    setBackground(DispHexa, QPalette::Window, Qt::white);

    Command11 =
        place<QPushButton>(this, "Command11", QStringLiteral("Texto Livre"), twips(3480, 1680, 585, 255));
    Text1 = place<TransmitField>(this, "Text1", QStringLiteral("."), twips(4200, 1680, 255, 285));
    Text1->setBytes(QByteArrayLiteral("."));
    Text1->setEnabled(false);

    Label5 = label(this, "Label5", QStringLiteral("HANDSHAKING"), twips(4230, 1800, 285, 270));
    Text4 = place<QLineEdit>(this, "Text4", QStringLiteral("0"), twips(4605, 1800, 285, 255));
    Label1 = label(this, "Label1", QStringLiteral("0=NONE,1=XONXOFF"), twips(5040, 1800, 495, 255));
    Label4 = label(this, "Label4", QStringLiteral("SETTINGS"), twips(1200, 1920, 330, 300));
    Text3 = place<QLineEdit>(this, "Text3", QStringLiteral("9600,n,8,1"), twips(1740, 1890, 375, 210));

    for (QWidget* w : std::initializer_list<QWidget*>{Label3, portan[0], portan[1], portan[2], portan[3],
                                                      Label8, Text2, Label6, CLaser, Label7, DispHexa,
                                                      Command11, Text1, Label5, Text4, Label1, Label4, Text3})
        w->hide();

    // Keyboard order of the controls that take focus.
    QWidget* order[] = {lerrelogio, BSAIR,     Text1,     Text3,     Text4, Command11,
                        portan[0],  portan[1], portan[2], portan[3], Text2, Text5};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // The window forwards the presses and what is typed into the hidden
    // fields; the program keeps its own copy of each.
    connect(lerrelogio, &QPushButton::clicked, this, [this] { program.readRacePressed(); });
    connect(Command11, &QPushButton::clicked, this, [this] { program.hexSendPressed(); });
    connect(BSAIR, &QPushButton::clicked, this, [this] { program.exitPressed(); });
    connect(Text3, &QLineEdit::textChanged, this,
            [this](const QString& text) { program.globals.typeSettings(text.toStdString()); });
    connect(Text4, &QLineEdit::textChanged, this,
            [this](const QString& text) { program.globals.typeHandshaking(text.toStdString()); });
    for (int i = 0; i < 4; ++i)
        connect(portan[i], &QRadioButton::toggled, this, [this] {
            // The last chosen member in the array's order, as a click reads them.
            program.portChoice = 0;
            for (int j = 0; j < 4; ++j)
                if (portan[j]->isChecked())
                    program.portChoice = j + 1;
        });

    // A wait for the clock ends with its first byte; a wait for bytes to
    // leave, once they have gone to the system.
    pause.watchLine = [this](bool on) { serialLine.watchArrivals(on); };
    connect(&serialLine, &QtLine::arrived, this, [this] { pause.wake(); });
    connect(&serialLine, &QtLine::sent, this, [this] { pause.wake(); });
    program.onEnd = [this](orv::ExitStatus how) {
        tracedLine.finish(static_cast<int>(how));
        pause.wake();
        emit ending();
        if (onProgramEnd)
            onProgramEnd();
    };
    onProgramEnd = [this] { QCoreApplication::exit(static_cast<int>(program.exitStatus())); };

    // Keyboard as on the original platform: the window opens on "Ler Prova",
    // and Enter presses the focused button as Space does.
    for (QPushButton* button : {lerrelogio, BSAIR, Command11})
        button->setAutoDefault(true);
    lerrelogio->setFocus();
}

Form1::~Form1() = default;

void Form1::closeEvent(QCloseEvent* event)
{
    // Closing the window ends the program as SAIR does, with its status.
    program.windowClosed();
    event->accept();
}

void Form1::showStatus(std::string_view text) { Text5->setText(fromUtf8(text)); }

void Form1::showReceived(const orv::Bytes& bytes)
{
    CLaser->setText(QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

void Form1::showReceivedMessage(std::string_view text) { CLaser->setText(fromUtf8(text)); }

void Form1::showLastByteHex(std::string_view text) { DispHexa->setText(fromUtf8(text)); }

void Form1::showTransmit(const orv::Bytes& bytes) { Text1->setBytes(QByteArray::fromStdString(bytes)); }

void Form1::messageBox(std::string_view text)
{
    QMessageBox box(QMessageBox::NoIcon, fromUtf8(orv::texts::programTitle), fromUtf8(text), QMessageBox::Ok,
                    this);
    box.exec();
}

void Form1::failure(std::string_view text)
{
    // One line each, as it happens; the window keeps its own texts.
    std::fprintf(stderr, "orvelle: %.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
    tracedLine.note(std::string(text));
}

std::string Form1::askText(std::string_view prompt)
{
    // Cancel gives an empty line.
    return QInputDialog::getText(this, fromUtf8(orv::texts::programTitle), fromUtf8(prompt)).toStdString();
}

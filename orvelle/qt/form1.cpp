#include "form1.hpp"

#include "core/texts.hpp"
#include "core/window_layout.hpp"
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

using namespace orv::layout;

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

QColor qColour(orv::Colour c) { return QColor(c.red, c.green, c.blue); }

// One control of the layout, made as the layout describes it.
QWidget* make(QWidget* parent, const orv::layout::Control& c)
{
    using orv::layout::Kind;
    const QString text = QString::fromUtf8(c.text);
    QWidget* w = nullptr;
    switch (c.kind) {
    case Kind::Picture: w = new QLabel(parent); break;
    case Kind::Label: {
        auto* l = new QLabel(text, parent);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setTextFormat(Qt::PlainText);
        w = l;
        break;
    }
    case Kind::TextBox:
        // The transmit field (the only one the user may not type in) keeps bytes.
        if (!c.enabled) {
            auto* t = new TransmitField(text, parent);
            t->setBytes(text.toLatin1());
            w = t;
        } else {
            w = new QLineEdit(text, parent);
        }
        break;
    case Kind::Button: w = new QPushButton(text, parent); break;
    case Kind::Option: w = new QRadioButton(text, parent); break;
    }
    w->setObjectName(c.index < 0 ? QString::fromUtf8(c.name)
                                 : QStringLiteral("%1_%2").arg(c.name).arg(c.index));
    w->setGeometry(twips(c.left, c.top, c.width, c.height));
    using orv::layout::Font;
    switch (c.font) {
    case Font::Regular: break; // the window's own
    case Font::Bold: w->setFont(sansSerif(8.25, true)); break;
    case Font::Large: w->setFont(sansSerif(9.75, false)); break;
    case Font::LargeBold: w->setFont(sansSerif(9.75, true)); break;
    }
    if (c.ink != orv::layout::Ink::Plain) {
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, qColour(orv::layout::colourOf(c.ink)));
        w->setPalette(p);
    }
    switch (c.paper) {
    case orv::layout::Paper::Plain: break;
    case orv::layout::Paper::White: {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, qColour(orv::layout::white));
        w->setPalette(p);
        w->setAutoFillBackground(true);
        break;
    }
    case orv::layout::Paper::Face: {
        QPalette p = parent->palette();
        p.setColor(QPalette::Base, p.color(QPalette::Button));
        w->setPalette(p);
        break;
    }
    }
    if (!c.enabled)
        w->setEnabled(false);
    return w;
}

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

Form1::Form1(const QString& startArgument, QWidget* parent)
    : QWidget(parent), files([] { return driveCFolder().toStdString(); }), tracedLine(serialLine),
      program(tracedLine, loop, files, *this, *this, *this)
{
    loop.attach(program);
    program.startArgument = startArgument.toStdString();

    // The window's typeface is not on every system; DejaVu Sans carries the
    // Portuguese accents everywhere.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"));

    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromUtf8(orv::texts::windowCaption));
    setWindowIcon(QIcon(QPixmap::fromImage(logoPicture())));
    setFont(sansSerif(8.25, false));
    setFixedSize(orv::layout::clientWidth / 15, orv::layout::clientHeight / 15);

    auto* ports = new QButtonGroup(this);
    // Created in keyboard order, which the focus then follows.
    QWidget* previous = nullptr;
    for (const orv::layout::Control& c : orv::layout::controls) {
        QWidget* w = make(this, c);
        controls[static_cast<std::size_t>(c.id - orv::layout::firstId)] = w;
        if (!c.shown)
            w->hide();
        if (auto* option = qobject_cast<QRadioButton*>(w))
            ports->addButton(option, c.index);
        if (w->focusPolicy() != Qt::NoFocus) {
            if (previous)
                setTabOrder(previous, w);
            previous = w;
        }
    }
    control<QLabel>(Image1)->setPixmap(QPixmap::fromImage(logoPicture()));
    portan(0)->setChecked(true);

    // The window forwards the presses and what is typed into the hidden
    // fields; the program keeps its own copy of each.
    connect(control<QPushButton>(lerrelogio), &QPushButton::clicked, this,
            [this] { tell([](orv::Program& p) { p.readRacePressed(); }); });
    connect(control<QPushButton>(Command11), &QPushButton::clicked, this,
            [this] { tell([](orv::Program& p) { p.hexSendPressed(); }); });
    connect(control<QPushButton>(BSAIR), &QPushButton::clicked, this,
            [this] { tell([](orv::Program& p) { p.exitPressed(); }); });
    connect(control<QLineEdit>(Text3), &QLineEdit::textChanged, this,
            [this](const QString& text) { program.typeSettings(text.toStdString()); });
    connect(control<QLineEdit>(Text4), &QLineEdit::textChanged, this,
            [this](const QString& text) { program.typeHandshaking(text.toStdString()); });
    for (int i = 0; i < 4; ++i)
        connect(portan(i), &QRadioButton::toggled, this, [this] {
            // The last chosen member in the array's order, as a click reads them.
            program.portChoice = 0;
            for (int j = 0; j < 4; ++j)
                if (portan(j)->isChecked())
                    program.portChoice = j + 1;
        });

    program.onEnd = [this](orv::ExitStatus how) {
        tracedLine.finish(static_cast<int>(how));
        emit ending();
        if (onProgramEnd)
            onProgramEnd();
    };
    onProgramEnd = [this] { QCoreApplication::exit(static_cast<int>(program.exitStatus())); };

    // Keyboard as on the original platform: the window opens on "Ler Prova",
    // and Enter presses the focused button as Space does.
    for (const orv::layout::Id id : {lerrelogio, BSAIR, Command11}) {
        control<QPushButton>(id)->setAutoDefault(true);
    }
    control(lerrelogio)->setFocus();
}

Form1::~Form1() = default;

void Form1::closeEvent(QCloseEvent* event)
{
    // Closing the window ends the program as SAIR does, with its status.
    tell([](orv::Program& p) { p.windowClosed(); });
    event->accept();
}

void Form1::showStatus(std::string_view text) { control<QLineEdit>(Text5)->setText(fromUtf8(text)); }

void Form1::showReceived(const orv::Bytes& bytes)
{
    control<QLabel>(CLaser)->setText(QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

void Form1::showReceivedMessage(std::string_view text) { control<QLabel>(CLaser)->setText(fromUtf8(text)); }

void Form1::showLastByteHex(std::string_view text) { control<QLabel>(DispHexa)->setText(fromUtf8(text)); }

void Form1::showTransmit(const orv::Bytes& bytes)
{
    control<TransmitField>(Text1)->setBytes(QByteArray::fromStdString(bytes));
}

// The dialogs are window-modal and opened, not run: the window's loop goes
// on, and the answer resumes the program from it.
void Form1::messageBox(std::string_view text, std::function<void()> closed)
{
    auto* box = new QMessageBox(QMessageBox::NoIcon, fromUtf8(orv::texts::programTitle), fromUtf8(text),
                                QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, closed = std::move(closed)] {
        closed();
        loop.arm();
    });
    box->open();
}

void Form1::failure(std::string_view text)
{
    // One line each, as it happens; the window keeps its own texts.
    std::fprintf(stderr, "orvelle: %.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
    tracedLine.note(std::string(text));
}

void Form1::askText(std::string_view prompt, std::function<void(std::string)> answered)
{
    auto* box = new QInputDialog(this);
    box->setWindowTitle(fromUtf8(orv::texts::programTitle));
    box->setLabelText(fromUtf8(prompt));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Cancel gives an empty line.
    connect(box, &QInputDialog::finished, this, [this, box, answered = std::move(answered)](int result) {
        answered(result == QDialog::Accepted ? box->textValue().toStdString() : std::string());
        loop.arm();
    });
    box->open();
}

// The program's one window: its controls, the serial line, and the two
// buttons forwarded to the program behind it.
#pragma once

#include "core/display.hpp"
#include "core/program.hpp"
#include "core/report.hpp"
#include "core/traced_line.hpp"
#include "core/window_layout.hpp"
#include "qt_line.hpp"
#include "system_files.hpp"
#include "window_loop.hpp"

#include <QByteArray>
#include <QLineEdit>
#include <QRadioButton>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>

class QLabel;
class QPushButton;
class QCloseEvent;

// The transmit field: a text box that keeps the exact bytes to send, 0x00
// included, and shows them one character per byte.
class TransmitField : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    void setBytes(const QByteArray& bytes);
    QByteArray bytes() const { return bytes_; }

private:
    QByteArray bytes_;
};

class Form1 : public QWidget, private orv::Display, private orv::Dialogs, private orv::Report {
    Q_OBJECT
public:
    // startArgument: the command line's text after the program name.
    explicit Form1(const QString& startArgument = {}, QWidget* parent = nullptr);
    ~Form1() override;

    // The control with this identifier, as the layout makes it: a QLabel,
    // a QLineEdit (the transmit field a TransmitField), a QPushButton or a
    // QRadioButton.
    template <typename W = QWidget>
    W* control(orv::layout::Id id) const
    {
        return qobject_cast<W*>(controls[static_cast<std::size_t>(id - orv::layout::firstId)]);
    }
    // The option button portan(index), 0 to 3.
    QRadioButton* portan(int index) const
    {
        return control<QRadioButton>(static_cast<orv::layout::Id>(orv::layout::portan0 + index));
    }

    QtLine serialLine;

private:
    std::array<QWidget*, orv::layout::idCount> controls{};
    WindowLoop loop{serialLine};
    SystemFiles files;
    // The line the program runs on: serialLine, traced once trace is given a file.
    orv::TracedLine tracedLine;

public:
    orv::Program program;
    orv::RaceReadTiming& raceTiming = program.raceTiming;

    // What ending the program does once the line is released; the program
    // leaves its event loop with the exit status, a test records the end
    // instead.
    std::function<void()> onProgramEnd;

    // Keeps a trace of the line in path from now on, starting with the
    // run's header; false (errno set) when it cannot be written.
    bool trace(const std::string& path, const wire::RunHeader& header)
    {
        return tracedLine.trace(path, header);
    }

    bool isEnding() const { return program.isEnding(); }
    // A line for ORVELLE_TRACE's trace, if one is kept.
    void noteInTrace(std::string text) { tracedLine.note(std::move(text)); }
    // The trace's last lines when the program cannot go on through the window.
    void endTrace(std::string why, orv::ExitStatus how)
    {
        tracedLine.note(std::move(why));
        tracedLine.finish(static_cast<int>(how));
    }
    bool isBusy() const { return program.isBusy(); }

    // Something the window does to the program, then the program's loop
    // armed for what it waits for now.
    template <typename Call>
    void tell(Call call)
    {
        call(program);
        loop.arm();
    }

signals:
    void ending();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showStatus(std::string_view text) override;
    void showReceived(const orv::Bytes& bytes) override;
    void showReceivedMessage(std::string_view text) override;
    void showLastByteHex(std::string_view text) override;
    void showTransmit(const orv::Bytes& bytes) override;
    void messageBox(std::string_view text, std::function<void()> closed) override;
    void askText(std::string_view prompt, std::function<void(std::string)> answered) override;
    void failure(std::string_view text) override;
    void notice(std::string_view text) override { failure(text); }
};

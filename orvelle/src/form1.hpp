// The program's one window: its controls, the serial line and the two
// operations started from its buttons.
#pragma once

#include "comm_control.hpp"
#include "globals.hpp"
#include "race_read.hpp"

#include <QByteArray>
#include <QLineEdit>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>

class QLabel;
class QPushButton;
class QRadioButton;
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

class Form1 : public QWidget {
    Q_OBJECT
public:
    explicit Form1(const QString& startArgument = {}, QWidget* parent = nullptr);
    ~Form1() override;

    QLabel* Image1;
    QLabel* Label2;
    QLabel* Label9;
    QLineEdit* Text5;
    QPushButton* lerrelogio;
    QPushButton* BSAIR;
    QLabel* Label3;
    std::array<QRadioButton*, 4> portan;
    QLabel* Label8;
    QLineEdit* Text2;
    QLabel* Label6;
    QLabel* CLaser;
    QLabel* Label7;
    QLabel* DispHexa;
    QPushButton* Command11;
    TransmitField* Text1;
    QLabel* Label5;
    QLineEdit* Text4;
    QLabel* Label1;
    QLabel* Label4;
    QLineEdit* Text3;

    CommControl F_Comm1;
    Globals globals{*this};
    RaceReadTiming raceTiming;

    // What ending the program does once the line is released; the program
    // leaves its event loop, a test records the end instead.
    std::function<void()> onProgramEnd;

    QString startArgument() const { return startArgument_; }
    bool isEnding() const { return ending_; }
    bool isBusy() const { return busy; }
    // Ends the program: releases the line and stops any running operation.
    void endProgram();

    void lerrelogio_Click();
    void Command11_Click();
    void BSAIR_Click();

signals:
    void ending();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void runRaceRead();
    // The race read from the opened line on; Ok once it has ended the program.
    Step raceReadSteps(const StartArgument& arg);
    void raceReadFailure(const QString& message);
    void runHexSend();

    QString startArgument_;
    bool busy = false;
    bool ending_ = false;
};

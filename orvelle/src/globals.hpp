// Module variables and procedures shared by the two operations of the window:
// waiting, talking on the line and appending to the race output file.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

class Form1;

// How a step of an operation went. Anything but Ok stops the operation; Ending
// (SAIR, window closed) stops it with nothing else of it run.
enum class Step {
    Ok,
    NothingReceived, // a receive found nothing: not a failure by itself
    LineFailed,
    RecordNotStored, // must not be acknowledged
    Ending,
};

// Upper-case hexadecimal without leading zeros: 0x00 -> "0", 0xD8 -> "D8".
QString hexText(unsigned char byte);

class Globals {
public:
    explicit Globals(Form1& form) : form(form) {}

    std::int16_t portNumber = 0;
    std::int16_t readDelay = 0;
    QByteArray receivedText;
    QString lastByteHex;
    QString outputPath;
    QString logPath;

    // Returns once ms milliseconds have passed on a monotonic clock; window
    // events are handled meanwhile and the thread sleeps between them.
    [[nodiscard]] Step WaitMilliseconds(std::int32_t ms);
    // Sends the bytes and returns when the transmit buffer is empty; a buffer
    // that does not drain in time is a line failure.
    [[nodiscard]] Step SendText(const QByteArray& text);
    // Waits readDelay ms, then takes everything received. NothingReceived, with
    // the read-error message in CLaser, when nothing had arrived.
    [[nodiscard]] Step ReceiveText();
    // Appends receivedText and CR LF to outputPath. Ok only when the whole
    // line is on disk; a failed write is cut back off the file.
    [[nodiscard]] Step AppendRecord();
    // The record loop of the race read (race_read.cpp).
    [[nodiscard]] Step ReadRecords();

    // Line set-up from portNumber, Text3 and Text4, then open; only when closed.
    [[nodiscard]] Step OpenLine();
    void CloseLine();

private:
    Form1& form;
};

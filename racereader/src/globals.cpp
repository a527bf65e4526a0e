#include "globals.hpp"

#include "comm_control.hpp"
#include "form1.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <cmath>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

QString hexText(unsigned char byte)
{
    return QString::number(byte, 16).toUpper();
}

void Globals::WaitMilliseconds(std::int32_t ms)
{
    if (form.isEnding())
        throw ProgramEnded{};
    if (ms <= 0)
        return;
    // A monotonic 64-bit clock: no wrap, no jump with the wall clock.
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&form, &Form1::ending, &loop, &QEventLoop::quit);
    for (;;) {
        const qint64 left = ms - clock.elapsed();
        if (left <= 0 || form.isEnding())
            break;
        timer.start(static_cast<int>(left));
        loop.exec();
    }
    if (form.isEnding())
        throw ProgramEnded{};
}

void Globals::SendText(const QByteArray &text)
{
    CommControl &line = form.F_Comm1;
    line.setOutput(text);
    QCoreApplication::processEvents();
    if (form.isEnding())
        throw ProgramEnded{};
    if (line.outBufferCount() == 0)
        return;

    // A line held back by handshaking would never drain: allow a few seconds
    // plus twice the time the bytes need at the line's speed.
    const qint64 limit = 3000 + static_cast<qint64>(std::ceil(2000.0 * text.size() / line.bytesPerSecond()));
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&line, &CommControl::bytesWritten, &loop, &QEventLoop::quit);
    QObject::connect(&line, &CommControl::lineDropped, &loop, &QEventLoop::quit);
    QObject::connect(&form, &Form1::ending, &loop, &QEventLoop::quit);
    for (;;) {
        if (form.isEnding())
            throw ProgramEnded{};
        if (line.outBufferCount() == 0)
            return;
        const qint64 left = limit - clock.elapsed();
        if (left <= 0)
            throw CommError("transmit buffer did not drain");
        timer.start(static_cast<int>(std::min<qint64>(left, 100)));
        loop.exec();
    }
}

bool Globals::ReceiveText()
{
    WaitMilliseconds(readDelay);
    CommControl &line = form.F_Comm1;
    if (line.inBufferCount() < 1) {
        form.CLaser->setText(QStringLiteral("Erro de leitura do relógio.Verifique os cabos!"));
        return false;
    }
    receivedText.clear();
    receivedText = line.input();
    form.CLaser->setText(QString::fromLatin1(receivedText));
    for (char c : std::as_const(receivedText))
        lastByteHex = hexText(static_cast<unsigned char>(c));
    form.DispHexa->setText(lastByteHex);
    return true;
}

bool Globals::AppendRecord()
{
    QFile file(outputPath);
    const bool existed = file.exists();
    // Unbuffered: a write that fails part-way leaves nothing held back in a
    // buffer, which would stop the cut below and go out later at close.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    const qint64 before = file.size();
    const QByteArray line = receivedText + "\r\n";
    bool ok = file.write(line) == line.size();
#ifndef Q_OS_WIN
    // The clock is told a record arrived only once it is safely stored.
    ok = ok && ::fsync(file.handle()) == 0;
#endif
    if (!ok)
        file.resize(before); // no half record left behind
    file.close();
    // Nor an empty file: a read that stored no record leaves no FEN4X.TXT.
    if (!ok && !existed)
        file.remove();
    return ok && file.error() == QFileDevice::NoError;
}

void Globals::OpenLine()
{
    CommControl &line = form.F_Comm1;
    if (line.portOpen())
        return;
    line.setCommPort(portNumber);
    line.setSettings(form.Text3->text());
    bool isNumber = false;
    const std::int32_t mode = form.Text4->text().trimmed().toInt(&isNumber);
    if (!isNumber)
        throw CommError("handshaking is not a number");
    line.setHandshaking(mode);
    line.setPortOpen(true);
}

void Globals::CloseLine()
{
    if (form.F_Comm1.portOpen())
        form.F_Comm1.setPortOpen(false);
}

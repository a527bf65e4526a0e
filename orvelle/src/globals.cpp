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
#include <optional>
#include <utility>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

QString hexText(unsigned char byte) { return QString::number(byte, 16).toUpper(); }

Step Globals::WaitMilliseconds(std::int32_t ms)
{
    if (form.isEnding())
        return Step::Ending;
    if (ms <= 0)
        return Step::Ok;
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
    return form.isEnding() ? Step::Ending : Step::Ok;
}

Step Globals::SendText(const QByteArray& text)
{
    CommControl& line = form.F_Comm1;
    if (!line.setOutput(text))
        return Step::LineFailed;
    QCoreApplication::processEvents();
    if (form.isEnding())
        return Step::Ending;
    std::optional<std::int16_t> pending = line.outBufferCount();
    if (!pending)
        return Step::LineFailed;
    if (*pending == 0)
        return Step::Ok;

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
            return Step::Ending;
        pending = line.outBufferCount();
        if (!pending)
            return Step::LineFailed;
        if (*pending == 0)
            return Step::Ok;
        const qint64 left = limit - clock.elapsed();
        if (left <= 0)
            return Step::LineFailed; // the transmit buffer did not drain
        timer.start(static_cast<int>(std::min<qint64>(left, 100)));
        loop.exec();
    }
}

Step Globals::ReceiveText()
{
    if (WaitMilliseconds(readDelay) == Step::Ending)
        return Step::Ending;
    CommControl& line = form.F_Comm1;
    const std::optional<std::int16_t> waiting = line.inBufferCount();
    if (!waiting)
        return Step::LineFailed;
    if (*waiting < 1) {
        form.CLaser->setText(QStringLiteral("Erro de leitura do relógio.Verifique os cabos!"));
        return Step::NothingReceived;
    }
    receivedText.clear();
    std::optional<QByteArray> taken = line.input();
    if (!taken)
        return Step::LineFailed;
    receivedText = std::move(*taken);
    form.CLaser->setText(QString::fromLatin1(receivedText));
    for (char c : std::as_const(receivedText))
        lastByteHex = hexText(static_cast<unsigned char>(c));
    form.DispHexa->setText(lastByteHex);
    return Step::Ok;
}

Step Globals::AppendRecord()
{
    QFile file(outputPath);
    const bool existed = file.exists();
    // Unbuffered: a write that fails part-way leaves nothing held back in a
    // buffer, which would stop the cut below and go out later at close.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return Step::RecordNotStored;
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
    return ok && file.error() == QFileDevice::NoError ? Step::Ok : Step::RecordNotStored;
}

Step Globals::OpenLine()
{
    CommControl& line = form.F_Comm1;
    if (line.portOpen())
        return Step::Ok;
    if (!line.setCommPort(portNumber))
        return Step::LineFailed;
    if (!line.setSettings(form.Text3->text()))
        return Step::LineFailed;
    bool isNumber = false;
    const std::int32_t mode = form.Text4->text().trimmed().toInt(&isNumber);
    if (!isNumber)
        return Step::LineFailed;
    if (!line.setHandshaking(mode))
        return Step::LineFailed;
    if (!line.setPortOpen(true))
        return Step::LineFailed;
    return Step::Ok;
}

void Globals::CloseLine()
{
    // Closing a line cannot fail.
    if (form.F_Comm1.portOpen())
        static_cast<void>(form.F_Comm1.setPortOpen(false));
}

#include "comm_control.hpp"

#include "port_names.hpp"
#include "serial_port.hpp"

#include <QFileInfo>
#include <QtGlobal>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace {

// Handshaking numbers: 0 none, 1 XON/XOFF, 2 RTS/CTS.
QSerialPort::FlowControl flowControlFor(std::int32_t mode)
{
    if (mode == 1)
        return QSerialPort::SoftwareControl;
    if (mode == 2)
        return QSerialPort::HardwareControl;
    return QSerialPort::NoFlowControl;
}

QSerialPort::Parity parityOf(serial::Parity p)
{
    switch (p) {
    case serial::Parity::Even: return QSerialPort::EvenParity;
    case serial::Parity::Odd: return QSerialPort::OddParity;
    case serial::Parity::Mark: return QSerialPort::MarkParity;
    case serial::Parity::Space: return QSerialPort::SpaceParity;
    case serial::Parity::None: break;
    }
    return QSerialPort::NoParity;
}

QSerialPort::StopBits stopBitsOf(serial::StopBits s)
{
    switch (s) {
    case serial::StopBits::OneAndHalf: return QSerialPort::OneAndHalfStop;
    case serial::StopBits::Two: return QSerialPort::TwoStop;
    case serial::StopBits::One: break;
    }
    return QSerialPort::OneStop;
}

// The port takes the frame; false when it refuses any part.
bool applyFrame(QSerialPort& port, const serial::LineSettings& s)
{
    return port.setBaudRate(static_cast<qint32>(s.baud)) && port.setParity(parityOf(s.parity)) &&
           port.setDataBits(static_cast<QSerialPort::DataBits>(s.dataBits)) &&
           port.setStopBits(stopBitsOf(s.stopBits));
}

} // namespace

std::string CommControl::deviceFor(std::int16_t number) const
{
    return serial::devicePath("ORVELLE", number);
}

CommControl::CommControl(QObject* parent) : QObject(parent)
{
    connect(&port, &QSerialPort::bytesWritten, this, [this] { emit bytesWritten(); });
    connect(&port, &QSerialPort::readyRead, this, [this] { emit bytesArrived(); });
    connect(&port, &QSerialPort::errorOccurred, this, &CommControl::onError);
}

CommControl::~CommControl()
{
    if (port.isOpen())
        port.close();
}

bool CommControl::fail(const QString& reason)
{
    lastError_ = reason;
    return false;
}

bool CommControl::setCommPort(std::int16_t number)
{
    if (number < 1 || number > 255)
        return fail(QStringLiteral("invalid port number"));
    if (port.isOpen())
        return fail(QStringLiteral("port already open"));
    port_ = number;
    return true;
}

bool CommControl::setSettings(const QString& text)
{
    std::string why;
    const std::optional<serial::LineSettings> parsed = serial::parseLineSettings(text.toStdString(), why);
    if (!parsed)
        return fail(QStringLiteral("settings \"%1\" refused: %2").arg(text, QString::fromStdString(why)));
    settings_ = *parsed;
    settingsText_ = text;
    if (port.isOpen() && !applyFrame(port, settings_))
        return fail(QStringLiteral("the line does not take these settings"));
    return true;
}

bool CommControl::setHandshaking(std::int32_t mode)
{
    if (!serial::handshakeFor(mode))
        return fail(QStringLiteral("invalid handshaking mode"));
    handshaking_ = mode;
    if (port.isOpen()) {
        if (!port.setFlowControl(flowControlFor(mode)))
            return fail(QStringLiteral("the line does not take this handshaking"));
    }
    return true;
}

bool CommControl::portOpen() const { return port.isOpen(); }

bool CommControl::setPortOpen(bool open)
{
    if (!open) {
        if (port.isOpen())
            port.close();
        return true;
    }
    if (port.isOpen())
        return fail(QStringLiteral("port already open"));
    dropReason.clear();
    const std::string device = deviceFor(port_);
    // What the system says of the device first: a file or a folder is never
    // opened as a line, and a refused user is told what would let them in.
    if (const serial::Trouble trouble = serial::lookAt(device); trouble.fault != serial::Fault::None)
        return fail(QString::fromStdString(trouble.text()));
    // Qt looks for a name without a slash under /dev: a path relative to the
    // folder orvelle runs in is meant, as kordlink takes one.
    QString name = QString::fromStdString(device);
#ifdef Q_OS_UNIX
    if (!name.startsWith(QLatin1Char('/')) && QFileInfo::exists(name))
        name = QFileInfo(name).absoluteFilePath();
#endif
    port.setPortName(name);
    if (!port.open(QIODevice::ReadWrite))
        return fail(port.errorString());
    const bool ok = applyFrame(port, settings_) && port.setFlowControl(flowControlFor(handshaking_));
    if (!ok) {
        const QString why = port.errorString();
        port.close();
        return fail(QStringLiteral("cannot configure the line: ") + why);
    }
    port.clear();
    return true;
}

bool CommControl::requireOpen()
{
    if (port.isOpen())
        return true;
    return fail(dropReason.isEmpty() ? QStringLiteral("port not open") : dropReason);
}

bool CommControl::setOutput(const QByteArray& bytes)
{
    if (!requireOpen())
        return false;
    if (bytes.isEmpty())
        return true;
    if (port.write(bytes) != bytes.size())
        return fail(QStringLiteral("write failed: ") + port.errorString());
    return true;
}

std::optional<std::int16_t> CommControl::outBufferCount()
{
    if (!requireOpen())
        return std::nullopt;
    qint64 pending = port.bytesToWrite();
#ifdef Q_OS_UNIX
    // Bytes the system holds for the device have not left either.
    int queued = 0;
    if (::ioctl(port.handle(), TIOCOUTQ, &queued) == 0 && queued > 0)
        pending += queued;
#endif
    return static_cast<std::int16_t>(std::min<qint64>(pending, INT16_MAX));
}

std::optional<std::int16_t> CommControl::inBufferCount()
{
    if (!requireOpen())
        return std::nullopt;
    // Count what the device holds now, not only what the event loop has
    // already fetched, as a driver's receive buffer would.
    port.waitForReadyRead(0);
    if (!requireOpen())
        return std::nullopt;
    return static_cast<std::int16_t>(std::min<qint64>(port.bytesAvailable(), INT16_MAX));
}

std::optional<QByteArray> CommControl::input()
{
    if (!requireOpen())
        return std::nullopt;
    return port.readAll();
}

double CommControl::bytesPerSecond() const { return settings_.bytesPerSecond(); }

void CommControl::onError(QSerialPort::SerialPortError error)
{
    if (!port.isOpen())
        return;
    switch (error) {
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::UnknownError: break;
    default: return;
    }
    // A broken line is closed at once so that it cannot keep reporting errors;
    // the next use of it reports the failure.
    dropReason = QStringLiteral("line lost: ") + port.errorString();
    port.close();
    emit lineDropped(dropReason);
}

bool CommControl::open(std::int16_t number, const serial::LineSettings& settings, serial::Handshake handshake)
{
    if (!setCommPort(number))
        return false;
    settings_ = settings;
    settingsText_ = QString::fromStdString(serial::settingsText(settings));
    handshaking_ = static_cast<std::int32_t>(handshake);
    return setPortOpen(true);
}

void CommControl::close()
{
    // Closing a line cannot fail.
    static_cast<void>(setPortOpen(false));
}

bool CommControl::write(const orv::Bytes& bytes) { return setOutput(QByteArray::fromStdString(bytes)); }

std::optional<int> CommControl::bytesToSend()
{
    const std::optional<std::int16_t> count = outBufferCount();
    return count ? std::optional<int>(*count) : std::nullopt;
}

bool CommControl::drain()
{
    if (!requireOpen())
        return false;
#ifdef Q_OS_UNIX
    // Asked once the output queue is empty, so this waits for the last
    // characters to leave the device, not for a line held back.
    while (::tcdrain(port.handle()) != 0) {
        if (errno == EINTR)
            continue;
        // A device that is no terminal has nothing to drain.
        if (errno == ENOTTY || errno == EINVAL)
            break;
        return fail(QStringLiteral("drain failed: ") + QString::fromLocal8Bit(std::strerror(errno)));
    }
#endif
    return true;
}

std::optional<int> CommControl::bytesWaiting()
{
    const std::optional<std::int16_t> count = inBufferCount();
    return count ? std::optional<int>(*count) : std::nullopt;
}

std::optional<orv::Bytes> CommControl::takeAll()
{
    std::optional<QByteArray> taken = input();
    return taken ? std::optional<orv::Bytes>(taken->toStdString()) : std::nullopt;
}

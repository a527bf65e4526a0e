/*
 * Drives a serial line through QSerialPort behind the Line calls used by the core. open chains
 * setCommPort, setSettings, setHandshaking and setPortOpen, with each step recording its reason in
 * lastError_ when it fails. onError closes the port on a serious error and keeps dropReason, which
 * requireOpen reports on every later call until the port is opened again. On Unix, output counts,
 * draining and permission hints also use the device's descriptor or path directly.
 */
#include "comm_control.hpp"

#include <QStringList>
#include <QtGlobal>

#include <algorithm>

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

QString devicePathForPort(int port)
{
    // For port 3 the variable read is ORVELLE_COM3.
    const QByteArray name = "ORVELLE_COM" + QByteArray::number(port);
    const QString fromEnv = qEnvironmentVariable(name.constData());
#ifndef Q_OS_WIN
    // A path relative to the folder orvelle runs in, as kordlink takes one;
    // Qt would look for a name without a slash under /dev instead.
    if (!fromEnv.startsWith(QLatin1Char('/')) && QFileInfo::exists(fromEnv))
        return QFileInfo(fromEnv).absoluteFilePath();
#endif
    // An unset or empty variable falls through to the system's default name.
    if (!fromEnv.isEmpty())
        return fromEnv;
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(port);
#else
    // Port numbers start at 1 and ttyS numbers at 0: port 1 is /dev/ttyS0.
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
#endif
}

std::optional<LineSettings> parseSettings(const QString& text, QString& why)
{
    const auto reject = [&why](const char* reason) {
        why = QLatin1String(reason);
        return std::nullopt;
    };
    // "9600,n,8,1" gives baud 9600, no parity, 8 data bits and one stop bit.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return reject("settings need baud, parity, data bits and stop bits");
    LineSettings s;

    bool ok = false;
    const int baud = parts[0].trimmed().toInt(&ok);
    if (!ok || baud <= 0)
        return reject("bad baud rate in settings");
    s.baud = baud;

    // Parity letters are matched case-insensitively: "N" and "n" are the same.
    const QString parity = parts[1].trimmed().toLower();
    if (parity == QLatin1String("n"))
        s.parity = QSerialPort::NoParity;
    else if (parity == QLatin1String("e"))
        s.parity = QSerialPort::EvenParity;
    else if (parity == QLatin1String("o"))
        s.parity = QSerialPort::OddParity;
    else if (parity == QLatin1String("m"))
        s.parity = QSerialPort::MarkParity;
    else if (parity == QLatin1String("s"))
        s.parity = QSerialPort::SpaceParity;
    else
        return reject("bad parity in settings");

    const int data = parts[2].trimmed().toInt(&ok);
    // Only 5 to 8 data bits are accepted, so the cast to DataBits stays in its range.
    if (!ok || data < 5 || data > 8)
        return reject("bad data bits in settings");
    s.dataBits = static_cast<QSerialPort::DataBits>(data);

    const QString stop = parts[3].trimmed();
    if (stop == QLatin1String("1"))
        s.stopBits = QSerialPort::OneStop;
    else if (stop == QLatin1String("1.5"))
        s.stopBits = QSerialPort::OneAndHalfStop;
    else if (stop == QLatin1String("2"))
        s.stopBits = QSerialPort::TwoStop;
    else
        return reject("bad stop bits in settings");
    return s;
}

namespace {

// A device the user may not open: say who may, as the fix is to join them.
QString permissionHint(const QString& device)
{
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(device);
    struct stat st {};
    // A hint is given only when access failed for lack of permission and the device still exists
    // to stat.
    if (::access(path.constData(), R_OK | W_OK) == 0 || errno != EACCES || ::stat(path.constData(), &st) != 0)
        return {};
    const group* owner = ::getgrgid(st.st_gid);
    return QStringLiteral("; the user must be in the group owning the device: %1")
        .arg(owner ? QString::fromLocal8Bit(owner->gr_name) : QString::number(st.st_gid));
#else
    Q_UNUSED(device);
    return {};
#endif
}

// Handshaking numbers: 0 none, 1 XON/XOFF, 2 RTS/CTS.
QSerialPort::FlowControl flowControlFor(std::int32_t mode)
{
    if (mode == 1)
        return QSerialPort::SoftwareControl;
    if (mode == 2)
        return QSerialPort::HardwareControl;
    // Any other mode means no flow control; setHandshaking has already refused values outside 0 to
    // 2.
    return QSerialPort::NoFlowControl;
}
} // namespace

CommControl::CommControl(QObject* parent) : QObject(parent)
{
    // QSerialPort's signals are passed on as this object's own, with no arguments.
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
    // Port numbers outside 1 to 255 are refused, and none can change while the line is open.
    if (number < 1 || number > 255)
        return fail(QStringLiteral("invalid port number"));
    if (port.isOpen())
        return fail(QStringLiteral("port already open"));
    port_ = number;
    return true;
}

bool CommControl::setSettings(const QString& text)
{
    QString why;
    const std::optional<LineSettings> parsed = parseSettings(text, why);
    if (!parsed)
        return fail(QStringLiteral("settings \"%1\" refused: %2").arg(text, why));
    // The parsed settings are kept whether or not an open line accepts them, and apply at the next
    // open.
    settings_ = *parsed;
    settingsText_ = text;
    if (port.isOpen()) {
        if (!port.setBaudRate(settings_.baud) || !port.setParity(settings_.parity) ||
            !port.setDataBits(settings_.dataBits) || !port.setStopBits(settings_.stopBits))
            return fail(QStringLiteral("the line does not take these settings"));
    }
    return true;
}

bool CommControl::setHandshaking(std::int32_t mode)
{
    if (mode < 0 || mode > 2)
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
    // A new open forgets why the previous line was lost.
    dropReason.clear();
    port.setPortName(devicePathForPort(port_));
    if (!port.open(QIODevice::ReadWrite))
        return fail(port.errorString() + permissionHint(port.portName()));
    const bool ok = port.setBaudRate(settings_.baud) && port.setParity(settings_.parity) &&
                    port.setDataBits(settings_.dataBits) && port.setStopBits(settings_.stopBits) &&
                    port.setFlowControl(flowControlFor(handshaking_));
    if (!ok) {
        // The error text is taken before close, which is also called on this path.
        const QString why = port.errorString();
        port.close();
        return fail(QStringLiteral("cannot configure the line: ") + why);
    }
    // Discards anything buffered before the line was configured.
    port.clear();
    return true;
}

bool CommControl::requireOpen()
{
    if (port.isOpen())
        return true;
    // After a dropped line, the drop reason is reported instead of a generic "port not open".
    return fail(dropReason.isEmpty() ? QStringLiteral("port not open") : dropReason);
}

bool CommControl::setOutput(const QByteArray& bytes)
{
    if (!requireOpen())
        return false;
    if (bytes.isEmpty())
        return true;
    // A write that queues fewer bytes than given counts as a failure.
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
    // TIOCOUTQ adds the bytes the system still holds for the device; a failed ioctl just leaves
    // them out.
    if (::ioctl(port.handle(), TIOCOUTQ, &queued) == 0 && queued > 0)
        pending += queued;
#endif
    // Counts are capped to fit int16: 40000 pending bytes report as 32767.
    return static_cast<std::int16_t>(std::min<qint64>(pending, INT16_MAX));
}

std::optional<std::int16_t> CommControl::inBufferCount()
{
    if (!requireOpen())
        return std::nullopt;
    // Count what the device holds now, not only what the event loop has
    // already fetched, as a driver's receive buffer would.
    port.waitForReadyRead(0);
    // The zero-time wait can raise an error that makes onError close the port, so the line is
    // checked again.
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

double CommControl::bytesPerSecond() const
{
    // Start bit, data bits, parity bit and stop bits make one character.
    double bits = 1 + settings_.dataBits + (settings_.parity == QSerialPort::NoParity ? 0 : 1);
    // One and a half stop bits count as two. At "9600,n,8,1", one character is 10 bits, giving 960
    // bytes per second.
    bits += settings_.stopBits == QSerialPort::OneStop ? 1 : 2;
    return settings_.baud / bits;
}

void CommControl::onError(QSerialPort::SerialPortError error)
{
    // Errors reported once the port is closed change nothing.
    if (!port.isOpen())
        return;
    switch (error) {
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::UnknownError: break;
    // Other error kinds leave the line open.
    default: return;
    }
    // A broken line is closed at once so that it cannot keep reporting errors;
    // the next use of it reports the failure.
    dropReason = QStringLiteral("line lost: ") + port.errorString();
    port.close();
    emit lineDropped(dropReason);
}

bool CommControl::open(std::int16_t number, std::string_view settings, std::int32_t mode)
{
    // The first step that fails stops the chain, and its reason is in lastError_.
    return setCommPort(number) &&
           setSettings(QString::fromUtf8(settings.data(), static_cast<qsizetype>(settings.size()))) &&
           setHandshaking(mode) && setPortOpen(true);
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
    // On Unix, a closed or lost line fails before tcdrain is reached; elsewhere only that check is
    // made.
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
        // Any other tcdrain failure is reported with the system's reason.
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
    // The Qt bytes are copied into a std::string one for one; a closed line gives an empty
    // optional.
    return taken ? std::optional<orv::Bytes>(taken->toStdString()) : std::nullopt;
}

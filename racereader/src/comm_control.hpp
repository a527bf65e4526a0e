// The serial line of the window: a communications control with the
// properties the operations use, on top of QSerialPort.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

#include <cstdint>
#include <stdexcept>

// A failure of the line: raised by a property that cannot do what it is asked.
class CommError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Device that stands for COMn: $ORVELLE_COMn when set, else /dev/ttyS(n-1).
QString devicePathForPort(int port);

struct LineSettings {
    qint32 baud = 9600;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
};

// Parses "baud,parity,data,stop" such as "9600,n,8,1"; throws CommError on a
// text the line cannot take.
LineSettings parseSettings(const QString &text);

class CommControl : public QObject {
    Q_OBJECT
public:
    explicit CommControl(QObject *parent = nullptr);
    ~CommControl() override;

    void setCommPort(std::int16_t port);
    std::int16_t commPort() const { return port_; }
    void setSettings(const QString &text);
    QString settings() const { return settingsText_; }
    void setHandshaking(std::int32_t mode);
    std::int32_t handshaking() const { return handshaking_; }

    bool portOpen() const;
    void setPortOpen(bool open);

    // Hands the bytes to the line and returns before they have all left.
    void setOutput(const QByteArray &bytes);
    std::int16_t outBufferCount() const;
    std::int16_t inBufferCount();
    // Every byte received and not yet taken, one character per byte.
    QByteArray input();

    // Bytes per second the line carries with the current settings.
    double bytesPerSecond() const;

signals:
    // Emitted whenever the line has passed bytes to the device.
    void bytesWritten();
    // Emitted once when an open line breaks down and is closed.
    void lineDropped(const QString &reason);

private:
    void requireOpen() const;
    void onError(QSerialPort::SerialPortError error);

    QSerialPort port;
    std::int16_t port_ = 1;
    QString settingsText_ = QStringLiteral("9600,n,8,1");
    LineSettings settings_;
    std::int32_t handshaking_ = 0;
    QString dropReason;
};

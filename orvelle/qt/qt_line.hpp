// The serial line of the window: a communications control with the
// properties the operations use, on top of QSerialPort, and the line the
// operations run on.
#pragma once

#include "core/line.hpp"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

#include <cstdint>
#include <optional>

#include "line_settings.hpp"

class CommControl : public QObject, public orv::Line {
    Q_OBJECT
public:
    explicit CommControl(QObject* parent = nullptr);
    ~CommControl() override;

    // The line as the operations use it.
    [[nodiscard]] bool open(std::int16_t port, const serial::LineSettings& settings,
                            serial::Handshake handshake) override;
    bool isOpen() const override { return portOpen(); }
    void close() override;
    [[nodiscard]] bool write(const orv::Bytes& bytes) override;
    std::optional<int> bytesToSend() override;
    [[nodiscard]] bool drain() override;
    std::optional<int> bytesWaiting() override;
    std::optional<orv::Bytes> takeAll() override;

    // Each property returns false, or empty, when the line cannot do what it
    // is asked; lastError() then says why.
    [[nodiscard]] bool setCommPort(std::int16_t port);
    std::int16_t commPort() const { return port_; }
    [[nodiscard]] bool setSettings(const QString& text);
    QString settings() const { return settingsText_; }
    [[nodiscard]] bool setHandshaking(std::int32_t mode);
    std::int32_t handshaking() const { return handshaking_; }

    bool portOpen() const;
    [[nodiscard]] bool setPortOpen(bool open);

    // Hands the bytes to the line and returns before they have all left.
    [[nodiscard]] bool setOutput(const QByteArray& bytes);
    std::optional<std::int16_t> outBufferCount();
    std::optional<std::int16_t> inBufferCount();
    // Every byte received and not yet taken, one character per byte.
    std::optional<QByteArray> input();

    std::string lastError() const override { return lastError_.toStdString(); }
    // $ORVELLE_COMn when set, else the system's device for COMn.
    std::string deviceFor(std::int16_t port) const override;

    // Bytes per second the line carries with the current settings.
    double bytesPerSecond() const override;

signals:
    // Emitted whenever the line has passed bytes to the device.
    void bytesWritten();
    // Emitted whenever bytes have come in from the device.
    void bytesArrived();
    // Emitted once when an open line breaks down and is closed.
    void lineDropped(const QString& reason);

private:
    bool fail(const QString& reason);
    bool requireOpen();
    void onError(QSerialPort::SerialPortError error);

    QSerialPort port;
    std::int16_t port_ = 1;
    QString settingsText_ = QStringLiteral("9600,n,8,1");
    serial::LineSettings settings_;
    std::int32_t handshaking_ = 0;
    QString dropReason;
    QString lastError_;
};

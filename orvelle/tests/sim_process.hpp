// fenmar-sim as its own process, the way a clock sits at the far end of a
// real line: a scenario file, a link that stands for COM1, and its log.
#pragma once

#include "wire_log.hpp"

#include <QByteArray>
#include <QByteArrayList>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>

#include <stdexcept>

class SimProcess {
public:
    // Starts fenmar-sim in folder with the scenario text; returns once its
    // link is in place.
    SimProcess(const QString& folder, const QByteArray& scenario)
        : link(QDir(folder).filePath(QStringLiteral("com1"))),
          logPath(QDir(folder).filePath(QStringLiteral("sim.log")))
    {
        const QString scenarioPath = QDir(folder).filePath(QStringLiteral("scenario"));
        QFile f(scenarioPath);
        if (!f.open(QIODevice::WriteOnly) || f.write(scenario) != scenario.size())
            throw std::runtime_error("cannot write the scenario");
        f.close();
        sim.setProgram(QStringLiteral(FENMAR_SIM));
        sim.setArguments({QStringLiteral("--scenario"), scenarioPath, QStringLiteral("--link"), link,
                          QStringLiteral("--log"), logPath});
        sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sim.start();
        QDeadlineTimer limit(10000);
        while (!sim.canReadLine() && !limit.hasExpired() && sim.state() != QProcess::NotRunning)
            sim.waitForReadyRead(100);
        device = QString::fromLocal8Bit(sim.readLine().trimmed());
        if (device.isEmpty() || !QFileInfo(link).isSymLink())
            throw std::runtime_error("fenmar-sim did not come up");
    }
    ~SimProcess() { stop(); }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // SIGTERM: the simulator closes its terminal and removes the link.
    void stop()
    {
        if (sim.state() == QProcess::NotRunning)
            return;
        sim.terminate();
        if (!sim.waitForFinished(5000)) {
            sim.kill();
            sim.waitForFinished(5000);
        }
    }
    // SIGKILL: the terminal goes away, the link is left pointing at nothing.
    void kill()
    {
        sim.kill();
        sim.waitForFinished(5000);
    }

    // Every transmission in the wire log, in order, as its bytes: direction
    // "host>clock" (one byte each) or "clock>host" (one write each).
    QByteArrayList transmissions(const char* direction) const
    {
        QByteArrayList out;
        QFile f(logPath);
        if (!f.open(QIODevice::ReadOnly))
            return out;
        const wire::Tag tag = QByteArray(direction) == "host>clock" ? wire::Tag::Host : wire::Tag::Clock;
        for (const wire::Entry& e : wire::parse(f.readAll().toStdString()).entries)
            if (e.tag == tag)
                out.append(QByteArray(reinterpret_cast<const char*>(e.bytes.data()),
                                      static_cast<qsizetype>(e.bytes.size())));
        return out;
    }
    QByteArray fromHost() const { return transmissions("host>clock").join(); }
    int acks() const { return static_cast<int>(fromHost().count('\x06')); }
    int commands() const
    {
        return static_cast<int>(fromHost().count(QByteArray("\x02\x81\x57\xD8\x80\x03", 6)));
    }

    const QString link;
    const QString logPath;
    QString device;

private:
    QProcess sim;
};

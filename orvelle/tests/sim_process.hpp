// fenmar-sim as its own process, the way a clock sits at the far end of a
// real line: the shared simulator launcher, seen with Qt's types.
#pragma once

#include "clock_heard.hpp"
#include "simulator.hpp"

#include <QByteArray>
#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QString>

#include <memory>
#include <stdexcept>

class SimProcess {
public:
    // Starts fenmar-sim in folder with the scenario text; returns once its
    // link is in place.
    SimProcess(const QString& folder, const QByteArray& scenario)
    {
        const QString scenarioPath = QDir(folder).filePath(QStringLiteral("scenario"));
        QFile f(scenarioPath);
        if (!f.open(QIODevice::WriteOnly) || f.write(scenario) != scenario.size())
            throw std::runtime_error("cannot write the scenario");
        f.close();
        sim = std::make_unique<testkit::Simulator>("fenmar-sim", folder.toStdString(),
                                                   scenarioPath.toStdString());
        link = QString::fromStdString(sim->link());
        logPath = QString::fromStdString(sim->logPath());
        device = QString::fromStdString(sim->device());
    }

    void stop() { sim->stop(); }
    void kill() { sim->kill(); }

    // Every transmission in the wire log, in order, as its bytes: direction
    // "host>clock" (all the host sent) or "clock>host" (one write each).
    QByteArrayList transmissions(const char* direction) const
    {
        QByteArrayList out;
        if (QByteArray(direction) == "host>clock") {
            out.append(fromHost());
            return out;
        }
        for (const std::string& write : sim->clockWrites())
            out.append(QByteArray::fromStdString(write));
        return out;
    }
    QByteArray fromHost() const { return QByteArray::fromStdString(sim->fromHost()); }
    int acks() const { return static_cast<int>(orv_tests::acks(*sim)); }
    int commands() const { return static_cast<int>(orv_tests::raceReadCommands(*sim)); }

    QString link;
    QString logPath;
    QString device;

private:
    std::unique_ptr<testkit::Simulator> sim;
};

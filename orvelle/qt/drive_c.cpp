#include "drive_c.hpp"

#include <QDir>
#include <QtGlobal>

QString driveCFolder()
{
    const QString drive = qEnvironmentVariable("ORVELLE_DRIVE_C");
    if (!drive.isEmpty())
        return drive;
    const QString prefix = qEnvironmentVariable("WINEPREFIX");
    if (!prefix.isEmpty())
        return prefix + QStringLiteral("/drive_c");
    return QDir::homePath() + QStringLiteral("/.wine/drive_c");
}

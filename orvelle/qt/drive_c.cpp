#include "drive_c.hpp"

#include <QDir>
#include <QtGlobal>

QString driveCFolder()
{
#ifdef Q_OS_WIN
    return QStringLiteral("C:/");
#else
    const QString drive = qEnvironmentVariable("ORVELLE_DRIVE_C");
    if (!drive.isEmpty())
        return drive;
    const QString prefix = qEnvironmentVariable("WINEPREFIX");
    if (!prefix.isEmpty())
        return prefix + QStringLiteral("/drive_c");
    return QDir::homePath() + QStringLiteral("/.wine/drive_c");
#endif
}

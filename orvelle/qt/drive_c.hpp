// Where the race output folders live: the "C:\" of the management program.
#pragma once

#include <QString>

// $ORVELLE_DRIVE_C when set, else the drive_c of $WINEPREFIX, else
// ~/.wine/drive_c, so that a management program running under Wine finds the
// files where it expects them.
QString driveCFolder();

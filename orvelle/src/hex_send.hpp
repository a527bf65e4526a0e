// The free hexadecimal send: typed hexadecimal digits become bytes on the line.
#pragma once

#include <QByteArray>
#include <QString>

// Blanks are dropped, then the digits are taken in pairs from the first (an
// odd last piece is one digit). A piece is read as hexadecimal up to its first
// other character; a piece that starts with no digit gives 0x00.
QByteArray hexLineToBytes(const QString& typed);

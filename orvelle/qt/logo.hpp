// The program's logo: a small clock face, drawn here rather than loaded.
#pragma once

#include <QImage>

// 36 by 34 pixels in the 16 colours of the classic palette.
QImage logoPicture();

// The program's logo (core/logo.hpp) painted by Qt.
#pragma once

#include <QImage>

// 36 by 34 pixels in the 16 colours of the classic palette.
QImage logoPicture();

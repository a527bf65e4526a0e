// The program's logo: a small clock face, drawn here rather than loaded.
#pragma once

#include <windows.h>

inline constexpr int logoWidth = 36;
inline constexpr int logoHeight = 34;

// A 36 by 34 bitmap in colours of the classic 16-colour palette; the caller
// owns it.
HBITMAP drawLogo();
// The same picture as the window's icon; the caller owns it.
HICON logoIcon();

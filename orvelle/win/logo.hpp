// The program's logo (core/logo.hpp) painted by the system.
#pragma once

#include <windows.h>

#include "core/logo.hpp"

inline constexpr int logoWidth = orv::logo::width;
inline constexpr int logoHeight = orv::logo::height;

// A 36 by 34 bitmap in colours of the classic 16-colour palette; the caller
// owns it.
HBITMAP drawLogo();
// The same picture as the window's icon; the caller owns it.
HICON logoIcon();

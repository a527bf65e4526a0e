// Texts between the core (UTF-8, or one character per byte) and the Win32
// functions (UTF-16).
#pragma once

#include "core/bytes.hpp"
#include "win_text.hpp"

#include <string>

using serial::utf8FromWide;
using serial::wideFromUtf8;

// One character per byte, as received text is shown.
std::wstring wideFromBytes(const orv::Bytes& bytes);

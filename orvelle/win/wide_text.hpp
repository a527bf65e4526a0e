// Texts between the core (UTF-8, or one character per byte) and the Win32
// functions (UTF-16).
#pragma once

#include "core/bytes.hpp"

#include <string>
#include <string_view>

std::wstring wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::wstring_view text);
// One character per byte, as received text is shown.
std::wstring wideFromBytes(const orv::Bytes& bytes);

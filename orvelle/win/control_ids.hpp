// The window's caption, its class, and the identifiers of its controls (the
// layout's), by which the window and the programs that inspect it from
// outside find each control.
#pragma once

#include "core/window_layout.hpp"

namespace form1 {

inline constexpr const wchar_t* caption = L"" ORVELLE_WINDOW_CAPTION;
inline constexpr const wchar_t* windowClass = L"OrvelleForm1";

using ControlId = orv::layout::Id;
using enum orv::layout::Id;

} // namespace form1

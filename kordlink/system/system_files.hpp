// The files of the system kordlink runs on (files_posix.cpp, files_win.cpp).
#pragma once

#include "platform.hpp"

namespace kord {

Files& systemFiles();

} // namespace kord

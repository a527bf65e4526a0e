// A modal input box: a prompt, a line to type, OK and Cancel.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

// The typed line, or an empty one after Cancel, closing the box, or once
// stop() turns true (the program is ending).
std::wstring askLine(HWND owner, const std::wstring& title, const std::wstring& prompt, HFONT font,
                     const std::function<bool()>& stop);

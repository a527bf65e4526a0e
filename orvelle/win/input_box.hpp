// An input box: a prompt, a line to type, OK and Cancel. It is opened and
// left to the window's loop, its owner disabled meanwhile.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

// Opens the box over owner and returns it, or null when it cannot be made.
// answered runs once, with the typed line after OK, an empty one after
// Cancel or closing the box; not when the box is destroyed by its owner.
HWND openInputBox(HWND owner, const std::wstring& title, const std::wstring& prompt, HFONT font,
                  std::function<void(const std::wstring&)> answered);

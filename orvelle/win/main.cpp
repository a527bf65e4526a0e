// orvelle on Windows: the race reader's one window in plain Win32.
#include "form1.hpp"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand)
{
    // Laid out in twips: the system's real DPI, not a scaled bitmap.
    SetProcessDPIAware();
    Form1 window(startArgumentFromCommandLine());
    if (!window.create(showCommand))
        return 1;
    return window.run();
}

// Presses and releases Escape through the system's input queue, so that a
// program waiting on the line sees it in its asynchronous key state.
//
//   press_escape.exe [PRESSES]   (default 1; several presses 60 ms apart,
//                                 quicker than one 200 ms read of the line)
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    const int presses = argc > 1 ? std::atoi(argv[1]) : 1;
    INPUT keys[2]{};
    for (INPUT& key : keys) {
        key.type = INPUT_KEYBOARD;
        key.ki.wVk = VK_ESCAPE;
        key.ki.wScan = static_cast<WORD>(MapVirtualKeyA(VK_ESCAPE, MAPVK_VK_TO_VSC));
    }
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    for (int i = 0; i < presses; ++i) {
        if (i > 0)
            Sleep(60);
        if (SendInput(1, &keys[0], sizeof(INPUT)) != 1)
            return 1;
        Sleep(20);
        if (SendInput(1, &keys[1], sizeof(INPUT)) != 1)
            return 1;
    }
    return 0;
}

// Presses and releases Escape through the system's input queue, so that a
// program waiting on the line sees it in its asynchronous key state.
//
//   press_escape.exe [PRESSES]   (default 1; several presses 60 ms apart,
//                                 quicker than one 200 ms read of the line)
//   press_escape.exe --serve     a number of presses for each line read on
//                                standard input, then "pressed" on standard
//                                output; until the input ends. Started with
//                                the run, it presses at once when asked: a
//                                Wine start on a loaded machine can take
//                                longer than a pause between RR's rings.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool press(int presses)
{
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
            return false;
        Sleep(20);
        if (SendInput(1, &keys[1], sizeof(INPUT)) != 1)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--serve") == 0) {
        char line[32];
        while (std::fgets(line, sizeof line, stdin) != nullptr) {
            if (!press(std::atoi(line)))
                return 1;
            std::printf("pressed\n");
            std::fflush(stdout);
        }
        return 0;
    }
    return press(argc > 1 ? std::atoi(argv[1]) : 1) ? 0 : 1;
}

// Runs a program in a console of its own, as a user starts it from a console
// window, with its standard output and error going to a file so the tests can
// read what it shows. Ends with the program's exit code.
//
//   console_run.exe [--without 012] OUTPUT_FILE PROGRAM [ARGUMENTS...]
//
// --without: the standard streams (0 input, 1 output, 2 error) the program
// is given no handle for, as a parent that closed them would start it.
#include "quoted_argument.hpp"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    std::string without;
    if (argc > 2 && std::strcmp(argv[1], "--without") == 0) {
        without = argv[2];
        argv += 2;
        argc -= 2;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: console_run [--without 012] OUTPUT_FILE PROGRAM [ARGUMENTS...]\n");
        return 125;
    }
    // Whatever console (or none) we were started with, the program gets a new
    // one whose keyboard the tests can press.
    FreeConsole();
    if (!AllocConsole()) {
        std::fprintf(stderr, "console_run: no console (error %lu)\n", GetLastError());
        return 125;
    }
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE output = CreateFileA(argv[1], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    const HANDLE keyboard =
        CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                    OPEN_EXISTING, 0, nullptr);
    if (output == INVALID_HANDLE_VALUE || keyboard == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "console_run: cannot open %s or the console\n", argv[1]);
        return 125;
    }
    std::string commandLine = quotedArgument(std::string(argv[2]));
    for (int i = 3; i < argc; ++i)
        commandLine += ' ' + quotedArgument(std::string(argv[i]));

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    const auto given = [&](char stream, HANDLE handle) {
        return without.find(stream) == std::string::npos ? handle : nullptr;
    };
    startup.hStdInput = given('0', keyboard);
    startup.hStdOutput = given('1', output);
    startup.hStdError = given('2', output);
    PROCESS_INFORMATION child{};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &child)) {
        std::fprintf(stderr, "console_run: cannot start %s (error %lu)\n", argv[2], GetLastError());
        return 125;
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 125;
    GetExitCodeProcess(child.hProcess, &code);
    return static_cast<int>(code);
}

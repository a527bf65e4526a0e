// Starts a program the way a management program does, and ends with the
// program's exit code.
//
//   caller.exe [OPTIONS] PROGRAM [ARGUMENTS...]
//
//   --no-window       CREATE_NO_WINDOW: a console program gets a console nobody sees
//   --detached        DETACHED_PROCESS: no console at all
//   --sw-hide         asks for the window hidden (STARTF_USESHOWWINDOW, SW_HIDE), as
//                     WinExec and ShellExecuteEx with SW_HIDE do
//   --raw TEXT        the command line is the program's quoted name and TEXT as it
//                     stands: quotes and blanks reach the program
//   --env NAME=VALUE  set in the program's environment (again for more)
//   --limit MS        TerminateProcess after MS milliseconds; 124 then
//   --job             the program in a job object that ends it when the caller ends
//   --die-after MS    the caller itself ends after MS milliseconds with 125, without
//                     a word to the program: the job, if any, ends it
//   --error-pipe      the program's standard error is a pipe the caller reads,
//                     passing each piece on to its own standard error as it comes
//
// The program gets the caller's standard handles. 126: it could not be started.
#include "quoted_argument.hpp"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// Passes what comes through the pipe on at once.
DWORD WINAPI relay(void* pipe)
{
    char buffer[512];
    DWORD n = 0;
    const HANDLE out = GetStdHandle(STD_ERROR_HANDLE);
    while (ReadFile(static_cast<HANDLE>(pipe), buffer, sizeof buffer, &n, nullptr) && n > 0) {
        DWORD written = 0;
        WriteFile(out, buffer, n, &written, nullptr);
    }
    return 0;
}

HANDLE inherited(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
        SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return handle;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    DWORD flags = CREATE_UNICODE_ENVIRONMENT;
    bool hide = false, job = false, errorPipe = false;
    const wchar_t* raw = nullptr;
    DWORD limit = INFINITE, dieAfter = INFINITE;
    std::vector<std::wstring> environment;
    int i = 1;
    for (; i < argc && argv[i][0] == L'-' && argv[i][1] == L'-'; ++i) {
        const std::wstring option = argv[i];
        const bool valued = i + 1 < argc;
        if (option == L"--no-window")
            flags |= CREATE_NO_WINDOW;
        else if (option == L"--detached")
            flags |= DETACHED_PROCESS;
        else if (option == L"--sw-hide")
            hide = true;
        else if (option == L"--job")
            job = true;
        else if (option == L"--error-pipe")
            errorPipe = true;
        else if (option == L"--raw" && valued)
            raw = argv[++i];
        else if (option == L"--env" && valued)
            environment.push_back(argv[++i]);
        else if (option == L"--limit" && valued)
            limit = static_cast<DWORD>(std::wcstoul(argv[++i], nullptr, 10));
        else if (option == L"--die-after" && valued)
            dieAfter = static_cast<DWORD>(std::wcstoul(argv[++i], nullptr, 10));
        else
            break;
    }
    if (i >= argc) {
        std::fprintf(stderr, "usage: caller [--no-window] [--detached] [--sw-hide] [--raw TEXT] [--env N=V] "
                             "[--limit MS] [--job] [--die-after MS] [--error-pipe] PROGRAM [ARGUMENTS...]\n");
        return 126;
    }
    std::wstring commandLine = quotedArgument(std::wstring(argv[i]));
    if (raw != nullptr)
        commandLine += std::wstring(L" ") + raw;
    for (int a = i + 1; a < argc; ++a)
        commandLine += L" " + quotedArgument(std::wstring(argv[a]));

    for (const std::wstring& setting : environment) {
        const std::size_t equals = setting.find(L'=');
        SetEnvironmentVariableW(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str());
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inherited(STD_INPUT_HANDLE);
    startup.hStdOutput = inherited(STD_OUTPUT_HANDLE);
    startup.hStdError = inherited(STD_ERROR_HANDLE);
    HANDLE errorRead = nullptr, relayThread = nullptr;
    if (errorPipe) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        CreatePipe(&errorRead, &startup.hStdError, &inherit, 0);
        SetHandleInformation(errorRead, HANDLE_FLAG_INHERIT, 0);
    }
    if (hide) {
        startup.dwFlags |= STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
    }
    HANDLE jobObject = nullptr;
    if (job) {
        jobObject = CreateJobObjectW(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(jobObject, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        flags |= CREATE_SUSPENDED; // in the job before it runs a line
    }
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                        &startup, &child)) {
        std::fprintf(stderr, "caller: cannot start %ls (error %lu)\n", argv[i], GetLastError());
        return 126;
    }
    if (job) {
        AssignProcessToJobObject(jobObject, child.hProcess);
        ResumeThread(child.hThread);
    }
    if (errorPipe) {
        CloseHandle(startup.hStdError); // the program holds the only writing end
        relayThread = CreateThread(nullptr, 0, relay, errorRead, 0, nullptr);
    }
    if (WaitForSingleObject(child.hProcess, dieAfter < limit ? dieAfter : limit) == WAIT_TIMEOUT) {
        if (dieAfter < limit)
            ExitProcess(125); // the job's handle closes with the caller
        TerminateProcess(child.hProcess, 124);
        WaitForSingleObject(child.hProcess, INFINITE);
        return 124;
    }
    if (relayThread != nullptr)
        WaitForSingleObject(relayThread, INFINITE);
    DWORD code = 126;
    GetExitCodeProcess(child.hProcess, &code);
    return static_cast<int>(code);
}

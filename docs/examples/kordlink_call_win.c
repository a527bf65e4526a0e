/* Calling kordlink.exe from a Windows program: one hidden process per
 * command (CREATE_NO_WINDOW), KORDLINK_TIMEOUT in its environment, the child
 * in a job object that ends it when the caller ends, a time limit of the
 * caller's own (TerminateProcess when it passes), then the exit code and the
 * output file.
 *
 * Usage: kordlink_call_win WORK-DIR [SECONDS]
 * The files go into WORK-DIR, which is made when it does not exist. The
 * program is taken from %KORDLINK% (default: kordlink.exe, found as
 * CreateProcess finds it: the caller's folder, the current folder, the
 * system folders, PATH); the clock's port from KORDLINK_COM1 when set (else
 * COM1). SECONDS (default 30) is the KORDLINK_TIMEOUT each run gets: a
 * hidden kordlink.exe has no console a person could press Escape in, so
 * without it a switched-off clock or a wrong port would be waited on for
 * ever.
 * Build: x86_64-w64-mingw32-gcc -municode -o kordlink_call_win.exe kordlink_call_win.c
 *        or cl kordlink_call_win.c
 */
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

/* Every command but RR ends by itself within this (a whole SR of 2600 rings
 * takes about three minutes); the limit is for what nobody foresaw. */
#define COMMAND_LIMIT_MS (10 * 60 * 1000)
/* How long an antenna reading may go on before the caller ends it. */
#define READING_LIMIT_MS (2 * 60 * 1000)
/* The exit code a run the caller ended gets; kordlink never ends with it. */
#define ENDED_BY_CALLER 0xCA11

static const wchar_t* work;
static wchar_t* environment; /* the children's, with KORDLINK_TIMEOUT */
static HANDLE job;           /* every child, ended when this program ends */

static const wchar_t* path(const wchar_t* name)
{
    static wchar_t buffers[4][MAX_PATH * 2];
    static int next;
    wchar_t* p = buffers[next++ % 4];
    swprintf(p, MAX_PATH * 2, L"%ls\\%ls", work, name);
    return p;
}

/* Does the entry "NAME=value" set the variable name (any case)? */
static int names(const wchar_t* entry, const wchar_t* name)
{
    size_t n = wcslen(name);
    return _wcsnicmp(entry, name, n) == 0 && entry[n] == L'=';
}

/* Our environment with KORDLINK_TIMEOUT=seconds in place of any value of
 * ours, kept in the order Windows keeps it (by name, case ignored). */
static wchar_t* with_timeout(const wchar_t* seconds)
{
    wchar_t setting[64];
    swprintf(setting, 64, L"KORDLINK_TIMEOUT=%ls", seconds);
    wchar_t* ours = GetEnvironmentStringsW();
    size_t size = 0;
    for (const wchar_t* e = ours; *e; e += wcslen(e) + 1)
        size += wcslen(e) + 1;
    wchar_t* block = malloc((size + wcslen(setting) + 2) * sizeof *block);
    if (block == NULL)
        return NULL;
    wchar_t* at = block;
    int placed = 0;
    for (const wchar_t* e = ours; *e; e += wcslen(e) + 1) {
        if (names(e, L"KORDLINK_TIMEOUT"))
            continue;
        /* Entries such as "=C:=C:\..." come first and stay there. */
        if (!placed && e[0] != L'=' && _wcsicmp(e, setting) > 0) {
            wcscpy(at, setting);
            at += wcslen(setting) + 1;
            placed = 1;
        }
        wcscpy(at, e);
        at += wcslen(e) + 1;
    }
    if (!placed) {
        wcscpy(at, setting);
        at += wcslen(setting) + 1;
    }
    *at = L'\0';
    FreeEnvironmentStringsW(ours);
    return block;
}

/* A file handle the child can inherit as a standard handle. */
static HANDLE inheritable(const wchar_t* name, DWORD access, DWORD creation)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
    return CreateFileW(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, creation,
                       FILE_ATTRIBUTE_NORMAL, NULL);
}

/* Starts kordlink.exe 1 COMMAND OUT [IN], hidden and in our job. Its
 * standard input is the null device (kordlink.exe reads no Escape there);
 * what it prints goes to console.txt, what it says on failure to errors.txt
 * in the work folder. Returns the process, or NULL. */
static HANDLE start(const wchar_t* command, const wchar_t* out, const wchar_t* in)
{
    const wchar_t* program = _wgetenv(L"KORDLINK");
    if (program == NULL || *program == L'\0')
        program = L"kordlink.exe";
    /* CreateProcessW may write into the command line. */
    wchar_t line[4 * MAX_PATH * 2];
    swprintf(line, sizeof line / sizeof line[0], L"\"%ls\" 1 %ls \"%ls\"", program, command, out);
    if (in != NULL)
        swprintf(line + wcslen(line), sizeof line / sizeof line[0] - wcslen(line), L" \"%ls\"", in);

    STARTUPINFOW si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
    si.hStdOutput = inheritable(path(L"console.txt"), GENERIC_WRITE, CREATE_ALWAYS);
    si.hStdError = inheritable(path(L"errors.txt"), GENERIC_WRITE, CREATE_ALWAYS);
    PROCESS_INFORMATION pi;
    /* Suspended until it is in the job: it runs no instruction outside it. */
    BOOL started = CreateProcessW(NULL, line, NULL, NULL, TRUE,
                                  CREATE_NO_WINDOW | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT, environment,
                                  NULL, &si, &pi);
    CloseHandle(si.hStdInput);
    CloseHandle(si.hStdOutput);
    CloseHandle(si.hStdError);
    if (!started) {
        fprintf(stderr, "cannot start %ls: error %lu\n", program, GetLastError());
        return NULL;
    }
    if (!AssignProcessToJobObject(job, pi.hProcess))
        fprintf(stderr, "kordlink.exe is not in the job (error %lu): it may outlive this program\n",
                GetLastError());
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

/* Ends a run the caller no longer waits for. Safe at any moment: the output
 * file holds whole records only, and the system releases the port. */
static void end_run(HANDLE process)
{
    TerminateProcess(process, ENDED_BY_CALLER);
    WaitForSingleObject(process, INFINITE);
}

/* Waits at most limit_ms for the run to end (ending it then), returns its
 * exit code. */
static DWORD finish(HANDLE process, DWORD limit_ms)
{
    DWORD code = ENDED_BY_CALLER;
    if (process == NULL)
        return code;
    if (WaitForSingleObject(process, limit_ms) != WAIT_OBJECT_0)
        end_run(process);
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return code;
}

static DWORD run(const wchar_t* command, const wchar_t* out, const wchar_t* in)
{
    return finish(start(command, out, in), COMMAND_LIMIT_MS);
}

/* Reads a whole file into buffer; returns its length, or -1. */
static long read_file(const wchar_t* name, unsigned char* buffer, size_t size)
{
    FILE* f = _wfopen(name, L"rb");
    if (f == NULL)
        return -1;
    long n = (long)fread(buffer, 1, size, f);
    fclose(f);
    return n;
}

/* A verdict file's text; n < 0 when kordlink wrote no file (exit 4). */
static void print_verdict(const char* command, DWORD code, const unsigned char* data, long n)
{
    if (n < 0)
        printf("%s: exit %lu, no file\n", command, code);
    else
        printf("%s: exit %lu, %.*s\n", command, code, (int)n, (const char*)data);
}

static const int fancier_widths[7] = {9, 21, 26, 7, 21, 9, 9};

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2 && argc != 3) {
        fprintf(stderr, "usage: kordlink_call_win WORK-DIR [SECONDS]\n");
        return 2;
    }
    work = argv[1];
    if (!CreateDirectoryW(work, NULL) && GetLastError() != ERROR_ALREADY_EXISTS) {
        fprintf(stderr, "cannot make %ls: error %lu\n", work, GetLastError());
        return 1;
    }
    environment = with_timeout(argc == 3 ? argv[2] : L"30");
    /* Closing the job's last handle ends every process in it: when this
     * program ends, however it ends, no kordlink.exe stays behind. */
    job = CreateJobObjectW(NULL, NULL);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
    ZeroMemory(&limits, sizeof limits);
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (environment == NULL || job == NULL ||
        !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        fprintf(stderr, "cannot set up the job: error %lu\n", GetLastError());
        return 1;
    }
    static unsigned char data[200000];
    long n;
    DWORD code;

    code = run(L"GS", path(L"status.txt"), NULL);
    n = read_file(path(L"status.txt"), data, sizeof data);
    print_verdict("GS", code, data, n);

    /* The fancier data file: fields 1-3, CR LF, fields 4-7; 0x00 shows as a space. */
    code = run(L"GF", path(L"fancier.txt"), NULL);
    n = read_file(path(L"fancier.txt"), data, sizeof data);
    printf("GF: exit %lu, fields: ", code);
    if (code == 0 && n == 104) {
        int at = 0;
        for (int f = 0; f < 7; ++f) {
            int width = fancier_widths[f];
            while (width > 0 && data[at + width - 1] == ' ')
                --width; /* the padding */
            printf("%s%.*s", f ? "|" : "", width, (const char*)data + at);
            at += fancier_widths[f] + (f == 2 ? 2 : 0);
        }
    } else {
        printf("-");
    }
    printf("\n");

    /* The ring list file: "NNNN" CR LF, then 28 bytes per ring. */
    code = run(L"GR", path(L"rings.txt"), NULL);
    n = read_file(path(L"rings.txt"), data, sizeof data);
    int rings = code == 0 && n >= 6 ? atoi((const char*)data) : 0;
    if (rings > 0)
        printf("GR: exit %lu, %d rings, first %.16s mark %c code %.8s\n", code, rings, (const char*)data + 6,
               data[6 + 17], (const char*)data + 6 + 18);
    else
        printf("GR: exit %lu, 0 rings, -\n", code);

    /* GR's output is SR's input. */
    code = run(L"SR", path(L"verdict.txt"), path(L"rings.txt"));
    n = read_file(path(L"verdict.txt"), data, sizeof data);
    print_verdict("SR", code, data, n);

    /* A clock that falls silent: KORDLINK_TIMEOUT ends the wait as Escape
     * would. In a record stream the first silence at a record start is
     * passed over, as one Escape there is; the second ends the download. */
    code = run(L"GV", path(L"flights.txt"), NULL);
    n = read_file(path(L"flights.txt"), data, sizeof data);
    int failed = n >= 5 && memcmp(data + n - 5, "Error", 5) == 0;
    printf("GV: exit %lu, %ld flight records%s\n", code, (n - (failed ? 5 : 0)) / 88, failed ? ", then Error" : "");

    /* RR until two rings are in the file, then ended by the caller: a
     * hidden kordlink.exe reads its Escape between rings from a console
     * nobody types in. The lines of an earlier reading must not count:
     * kordlink empties the file only once it has started. */
    DeleteFileW(path(L"antenna.txt"));
    HANDLE reading = start(L"RR", path(L"antenna.txt"), NULL);
    DWORD waited = 0;
    while (reading != NULL && WaitForSingleObject(reading, 100) == WAIT_TIMEOUT) {
        n = read_file(path(L"antenna.txt"), data, sizeof data);
        if (n >= 2 * 12 || (waited += 100) >= READING_LIMIT_MS)
            end_run(reading);
    }
    code = finish(reading, 0);
    n = read_file(path(L"antenna.txt"), data, sizeof data);
    if (code == ENDED_BY_CALLER)
        printf("RR: ended by the caller, %ld rings:", n / 12);
    else
        printf("RR: exit %lu, %ld rings:", code, n / 12);
    for (long i = 0; i + 12 <= n; i += 12)
        printf(" %.10s", (const char*)data + i);
    printf("\n");
    CloseHandle(job);
    return 0;
}

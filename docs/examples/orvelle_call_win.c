/* Calling orvelle.exe from a Windows program: make sure the race folder
 * exists, start orvelle.exe with its start argument, wait for it to end (the
 * user presses "Ler Prova"; orvelle ends by itself), then take the records
 * it left, whatever its exit status, and move their files away.
 *
 * Usage: orvelle_call_win
 * The program is taken from %ORVELLE% (default: orvelle.exe, found as
 * CreateProcess finds it: the caller's folder, the current folder, the
 * system folders, PATH); the clock's port from the start argument (COM1).
 * The race folder is C:\RACE1; the files taken go to a new folder under
 * C:\RACE1\IMPORTED.
 * Build: x86_64-w64-mingw32-gcc -municode -o orvelle_call_win.exe orvelle_call_win.c
 *        or cl orvelle_call_win.c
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

#define RACE_FOLDER L"C:\\RACE1"
/* P, the COM port digit, three digits of milliseconds per record, and the
 * folder's name, exactly five characters. */
#define START_ARGUMENT L"P1100RACE1"
#define MOST_FILES 1000

/* The race's records, each a piece of data. */
static unsigned char data[1 << 22];
static size_t used;
static struct {
    size_t start, size;
} records[8192];
static int count;

/* Adds the records of a file to the race. Each record is followed by the
 * CR LF orvelle adds. Cutting at every CR LF is right only for records that
 * cannot hold CR LF themselves, as the text records here; records of a known
 * size are cut by their size (integration.md, "Splitting FEN4X.TXT"). Bytes
 * after the last CR LF are part of a record never acknowledged, which the
 * clock sends again: they are dropped. */
static int take_records(const wchar_t* path)
{
    FILE* f = _wfopen(path, L"rb");
    if (f == NULL) {
        fprintf(stderr, "cannot open %ls\n", path);
        return -1;
    }
    size_t n = fread(data + used, 1, sizeof data - used, f);
    int whole = feof(f) && !ferror(f);
    fclose(f);
    if (!whole) {
        fprintf(stderr, "%ls: not read whole\n", path);
        return -1;
    }
    size_t start = used, end = used + n;
    int first = 1;
    for (size_t i = start; i + 1 < end; ++i) {
        if (data[i] != '\r' || data[i + 1] != '\n')
            continue;
        size_t size = i - start;
        /* A record whose ACK never reached the clock comes again first. */
        int again = first && count > 0 && records[count - 1].size == size &&
                    memcmp(data + records[count - 1].start, data + start, size) == 0;
        if (!again) {
            if (count == (int)(sizeof records / sizeof records[0])) {
                fprintf(stderr, "%ls: more records than this example holds\n", path);
                return -1;
            }
            records[count].start = start;
            records[count++].size = size;
        }
        first = 0;
        start = ++i + 1;
    }
    used = end;
    return 0;
}

static int by_name(const void* a, const void* b)
{
    return wcscmp((const wchar_t*)a, (const wchar_t*)b);
}

/* Moves the files taken into a folder of their own, never over another file,
 * so that the next run finds none of them. */
static int archive(wchar_t (*files)[MAX_PATH], int n)
{
    wchar_t target[MAX_PATH], to[MAX_PATH * 2];
    SYSTEMTIME now;
    GetLocalTime(&now);
    CreateDirectoryW(RACE_FOLDER L"\\IMPORTED", NULL);
    for (int k = 1;; ++k) {
        swprintf(target, MAX_PATH, RACE_FOLDER L"\\IMPORTED\\%04u%02u%02u-%02u%02u%02u-%d", now.wYear, now.wMonth,
                 now.wDay, now.wHour, now.wMinute, now.wSecond, k);
        if (CreateDirectoryW(target, NULL))
            break;
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            fprintf(stderr, "cannot make %ls: error %lu\n", target, GetLastError());
            return -1;
        }
    }
    for (int i = 0; i < n; ++i) {
        swprintf(to, MAX_PATH * 2, L"%ls\\%ls", target, wcsrchr(files[i], L'\\') + 1);
        /* MoveFileW never replaces a file. */
        if (!MoveFileW(files[i], to)) {
            fprintf(stderr, "cannot move %ls: error %lu\n", files[i], GetLastError());
            return -1;
        }
    }
    return 0;
}

int wmain(void)
{
    const wchar_t* program = _wgetenv(L"ORVELLE");
    if (program == NULL || *program == L'\0')
        program = L"orvelle.exe";
    /* orvelle.exe does not make the race folder: with none, the read would
     * end at the first record with status 5. */
    if (!CreateDirectoryW(RACE_FOLDER, NULL) && GetLastError() != ERROR_ALREADY_EXISTS) {
        fprintf(stderr, "cannot make %ls: error %lu\n", RACE_FOLDER, GetLastError());
        return 1;
    }

    /* CreateProcessW may write into the command line. */
    wchar_t line[MAX_PATH * 2];
    swprintf(line, sizeof line / sizeof line[0], L"\"%ls\" " START_ARGUMENT, program);
    STARTUPINFOW si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    if (!CreateProcessW(NULL, line, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
        fprintf(stderr, "cannot start %ls: error %lu\n", program, GetLastError());
        return 1;
    }
    CloseHandle(pi.hThread);
    /* No time limit: a person presses "Ler Prova", and the read takes as
     * long as the race's records take. */
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    /* 0: the read reached the clock's end mark. Any other status: the clock
     * still holds the rest, and the records read are in the files all the
     * same (integration.md, "Taking the records after every run"). */

    /* The files orvelle left, oldest first: the kept ones
     * (FEN4X-YYYYMMDD-HHMMSS.TXT, names that sort by time), then FEN4X.TXT.
     * The clock no longer holds the records in any of them. */
    static wchar_t files[MOST_FILES + 1][MAX_PATH];
    int n = 0;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(RACE_FOLDER L"\\FEN4X-*.TXT", &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && n < MOST_FILES)
                swprintf(files[n++], MAX_PATH, RACE_FOLDER L"\\%ls", found.cFileName);
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    qsort(files, (size_t)n, sizeof files[0], by_name);
    if (GetFileAttributesW(RACE_FOLDER L"\\FEN4X.TXT") != INVALID_FILE_ATTRIBUTES)
        wcscpy(files[n++], RACE_FOLDER L"\\FEN4X.TXT");
    for (int i = 0; i < n; ++i)
        if (take_records(files[i]) != 0)
            return 1;

    if (n == 0)
        printf("orvelle: exit %lu, no records\n", code);
    else
        printf("orvelle: exit %lu, %d records\n", code, count);
    for (int r = 0; r < count; ++r) {
        printf("  ");
        for (size_t j = records[r].start; j < records[r].start + records[r].size; ++j) {
            if (data[j] >= 0x20 && data[j] < 0x7F)
                putchar(data[j]);
            else
                printf("\\x%02X", data[j]);
        }
        printf("\n");
    }
    /* Only once the records are stored for good (here: printed) do the
     * files go. */
    fflush(stdout);
    if (n > 0 && archive(files, n) != 0)
        return 1;
    if (code != 0)
        printf("  the clock holds the rest: run orvelle again and press \"Ler Prova\"\n");
    return 0;
}

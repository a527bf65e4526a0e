/* Calling orvelle from C: start it with its start argument, wait for it to
 * end (the user presses "Ler Prova"; orvelle ends by itself), then take the
 * records it left, whatever its exit status, and move their files away.
 *
 * Usage: orvelle_call DRIVE-C-DIR
 * The program is taken from $ORVELLE (default: orvelle on PATH); the clock's
 * port from ORVELLE_COM1, which orvelle reads itself. DRIVE-C-DIR stands for
 * C:\ (passed to orvelle as ORVELLE_DRIVE_C). The files taken go to a new
 * folder under DRIVE-C-DIR/RACE1/IMPORTED.
 * Build: cc -std=c11 -o orvelle_call orvelle_call.c
 */
#define _POSIX_C_SOURCE 200809L
#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* The race's records, each a piece of data. */
static unsigned char data[1 << 22];
static size_t used;
static struct {
    size_t start, size;
} records[8192];
static int count;

/* An earlier read's file that orvelle kept aside: FEN4X-YYYYMMDD-HHMMSS.TXT,
 * names that sort by time. */
static int kept(const struct dirent* entry)
{
    size_t n = strlen(entry->d_name);
    return n > 10 && strncmp(entry->d_name, "FEN4X-", 6) == 0 && strcmp(entry->d_name + n - 4, ".TXT") == 0;
}

/* Adds the records of a file to the race. Each record is followed by the
 * CR LF orvelle adds. Cutting at every CR LF is right only for records that
 * cannot hold CR LF themselves, as the text records here; records of a known
 * size are cut by their size (docs/integration.md, "Splitting FEN4X.TXT").
 * Bytes after the last CR LF are part of a record never acknowledged, which
 * the clock sends again: they are dropped. */
static int take_records(const char* path)
{
    FILE* f = fopen(path, "rb");
    if (f == NULL) {
        perror(path);
        return -1;
    }
    size_t n = fread(data + used, 1, sizeof data - used, f);
    int whole = feof(f) && !ferror(f);
    fclose(f);
    if (!whole) {
        fprintf(stderr, "%s: not read whole\n", path);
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
                fprintf(stderr, "%s: more records than this example holds\n", path);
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

/* Moves the files taken into a folder of their own, never over another file,
 * so that the next run finds none of them. */
static int archive(char** files, int n, const char* race_folder)
{
    char target[4096], to[8192], stamp[32];
    time_t now = time(NULL);
    strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", localtime(&now));
    snprintf(target, sizeof target, "%s/IMPORTED", race_folder);
    if (mkdir(target, 0755) != 0 && errno != EEXIST) {
        perror(target);
        return -1;
    }
    snprintf(target, sizeof target, "%s/IMPORTED/%s-XXXXXX", race_folder, stamp);
    if (mkdtemp(target) == NULL) {
        perror(target);
        return -1;
    }
    for (int i = 0; i < n; ++i) {
        snprintf(to, sizeof to, "%s/%s", target, strrchr(files[i], '/') + 1);
        if (rename(files[i], to) != 0) {
            perror(files[i]);
            return -1;
        }
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s DRIVE-C-DIR\n", argv[0]);
        return 2;
    }
    const char* program = getenv("ORVELLE");
    if (program == NULL || *program == '\0')
        program = "orvelle";
    /* P, the COM port digit, three digits of milliseconds per record, and a
     * folder of exactly five characters under C:\. */
    const char* start_argument = "P1100RACE1";
    char folder[4096];
    snprintf(folder, sizeof folder, "%s/RACE1", argv[1]);
    if (mkdir(folder, 0755) != 0 && errno != EEXIST) {
        perror(folder);
        return 1;
    }
    setenv("ORVELLE_DRIVE_C", argv[1], 1);

    pid_t pid = fork();
    if (pid == 0) {
        execlp(program, program, start_argument, (char*)NULL);
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    /* 0: the read reached the clock's end mark. Any other status: the clock
     * still holds the rest, and the records read are in the files all the
     * same (docs/integration.md, "Taking the records after every run"). */

    /* The files orvelle left, oldest first: the kept ones, then FEN4X.TXT.
     * The clock no longer holds the records in any of them. */
    struct dirent** entries = NULL;
    int n = scandir(folder, &entries, kept, alphasort);
    if (n < 0) {
        perror(folder);
        return 1;
    }
    char** files = calloc((size_t)n + 1, sizeof *files);
    for (int i = 0; i < n; ++i) {
        files[i] = malloc(strlen(folder) + strlen(entries[i]->d_name) + 2);
        sprintf(files[i], "%s/%s", folder, entries[i]->d_name);
        free(entries[i]);
    }
    free(entries);
    char latest[sizeof folder + 16];
    snprintf(latest, sizeof latest, "%s/FEN4X.TXT", folder);
    if (access(latest, F_OK) == 0)
        files[n++] = latest;
    for (int i = 0; i < n; ++i)
        if (take_records(files[i]) != 0)
            return 1;

    if (n == 0)
        printf("orvelle: exit %d, no records\n", code);
    else
        printf("orvelle: exit %d, %d records\n", code, count);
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
    if (n > 0 && archive(files, n, folder) != 0)
        return 1;
    if (code != 0)
        printf("  the clock holds the rest: run orvelle again and press \"Ler Prova\"\n");
    return 0;
}

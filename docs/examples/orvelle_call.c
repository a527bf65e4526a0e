/* Calling orvelle from C: start it with its start argument, wait for it to
 * end (the user presses "Ler Prova"; orvelle ends by itself), read FEN4X.TXT.
 *
 * Usage: orvelle_call DRIVE-C-DIR
 * The program is taken from $ORVELLE (default: orvelle on PATH); the clock's
 * port from ORVELLE_COM1, which orvelle reads itself. DRIVE-C-DIR stands for
 * C:\ (passed to orvelle as ORVELLE_DRIVE_C).
 * Build: cc -std=c11 -o orvelle_call orvelle_call.c
 */
#define _POSIX_C_SOURCE 200809L
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
    char folder[4096], output[4096];
    snprintf(folder, sizeof folder, "%s/RACE1", argv[1]);
    snprintf(output, sizeof output, "%s/RACE1/FEN4X.TXT", argv[1]);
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
    /* Only 0 means FEN4X.TXT holds this run's whole race; any other status
       leaves a partial file, or the previous race's. */

    static unsigned char data[1 << 20];
    FILE* f = fopen(output, "rb");
    if (f == NULL) {
        printf("orvelle: exit %d, no records\n", code); /* no record was read */
        return 0;
    }
    size_t n = fread(data, 1, sizeof data, f);
    fclose(f);
    /* One record per line, each ended by the CR LF orvelle adds. */
    int records = 0;
    for (size_t i = 0; i + 1 < n; ++i)
        if (data[i] == '\r' && data[i + 1] == '\n')
            ++records, ++i;
    printf("orvelle: exit %d, %d records\n", code, records);
    size_t start = 0;
    for (size_t i = 0; i + 1 < n; ++i) {
        if (data[i] != '\r' || data[i + 1] != '\n')
            continue;
        printf("  ");
        for (size_t j = start; j < i; ++j) {
            if (data[j] >= 0x20 && data[j] < 0x7F)
                putchar(data[j]);
            else
                printf("\\x%02X", data[j]);
        }
        printf("\n");
        start = ++i + 1;
    }
    return 0;
}

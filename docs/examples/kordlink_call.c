/* Calling kordlink from C: one process per command, the result in the exit
 * status and the output file, Escape (0x1B) through a pipe.
 *
 * Usage: kordlink_call WORK-DIR
 * The files go into WORK-DIR, which is made when it does not exist. The
 * program is taken from $KORDLINK (default: kordlink on PATH); the clock's
 * port from KORDLINK_COM1, which kordlink reads itself. Every wait for the
 * clock is given up after KORDLINK_TIMEOUT seconds (30 unless the caller set
 * it), so that a switched-off clock or a wrong port ends each command with
 * "Error" instead of a wait for ever; in RR that includes the wait for a
 * pigeon at the antenna.
 * Build: cc -std=c11 -o kordlink_call kordlink_call.c
 */
#define _POSIX_C_SOURCE 200809L
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static const char* work;

static const char* path(const char* name)
{
    static char buffers[4][4096];
    static int next;
    char* p = buffers[next++ % 4];
    snprintf(p, sizeof buffers[0], "%s/%s", work, name);
    return p;
}

static void sleep_ms(long ms)
{
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {}
}

/* Starts kordlink with COM1, the command and the files. With escape, its
 * standard input is a pipe whose write end is returned there; without, it is
 * /dev/null, so kordlink never sees a key. console names a file for its
 * standard output, or NULL to share ours. */
static pid_t start(const char* command, const char* out, const char* in, int* escape, const char* console)
{
    const char* program = getenv("KORDLINK");
    if (program == NULL || *program == '\0')
        program = "kordlink";
    int fds[2] = {-1, -1};
    if (escape != NULL && pipe(fds) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        int input = escape != NULL ? fds[0] : open("/dev/null", O_RDONLY);
        dup2(input, STDIN_FILENO);
        if (console != NULL) {
            int output = open(console, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(output, STDOUT_FILENO);
        }
        if (escape != NULL)
            close(fds[1]);
        /* Without an input file the list simply ends one word earlier. */
        execlp(program, program, "1", command, out, in, (char*)NULL);
        _exit(127);
    }
    if (escape != NULL) {
        close(fds[0]);
        *escape = fds[1];
    }
    return pid;
}

/* The exit code, or 128 + n for a process ended by signal n. */
static int wait_code(pid_t pid, int options, int* ended)
{
    int status = 0;
    pid_t got;
    while ((got = waitpid(pid, &status, options)) < 0 && errno == EINTR) {}
    *ended = got == pid;
    if (!*ended)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

static int run(const char* command, const char* out, const char* in)
{
    int ended;
    return wait_code(start(command, out, in, NULL, NULL), 0, &ended);
}

static void press_escape(int fd)
{
    const char escape = 0x1B;
    if (write(fd, &escape, 1) != 1)
        perror("escape");
}

/* Reads a whole file into buffer; returns its length, or -1. */
static long read_file(const char* name, unsigned char* buffer, size_t size)
{
    FILE* f = fopen(name, "rb");
    if (f == NULL)
        return -1;
    long n = (long)fread(buffer, 1, size, f);
    fclose(f);
    return n;
}

/* A verdict file's text; n < 0 when kordlink wrote no file (exit 4). */
static void print_verdict(const char* command, int code, const unsigned char* data, long n)
{
    if (n < 0)
        printf("%s: exit %d, no file\n", command, code);
    else
        printf("%s: exit %d, %.*s\n", command, code, (int)n, (const char*)data);
}

static const int fancier_widths[7] = {9, 21, 26, 7, 21, 9, 9};

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s WORK-DIR\n", argv[0]);
        return 2;
    }
    work = argv[1];
    if (mkdir(work, 0755) != 0 && errno != EEXIST) {
        perror(work);
        return 1;
    }
    /* kordlink reads it itself; the child processes inherit it. */
    setenv("KORDLINK_TIMEOUT", "30", 0);
    signal(SIGPIPE, SIG_IGN); /* an Escape written after kordlink ended */
    static unsigned char data[200000];
    long n;
    int code, ended;

    code = run("GS", path("status.txt"), NULL);
    n = read_file(path("status.txt"), data, sizeof data);
    print_verdict("GS", code, data, n);

    /* The fancier data file: fields 1-3, CR LF, fields 4-7; 0x00 shows as a space. */
    code = run("GF", path("fancier.txt"), NULL);
    n = read_file(path("fancier.txt"), data, sizeof data);
    printf("GF: exit %d, fields: ", code);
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
    code = run("GR", path("rings.txt"), NULL);
    n = read_file(path("rings.txt"), data, sizeof data);
    if (code == 0 && n >= 6) {
        int rings = atoi((const char*)data);
        if (rings > 0)
            printf("GR: exit %d, %d rings, first %.16s mark %c code %.8s\n", code, rings,
                   (const char*)data + 6, data[6 + 17], (const char*)data + 6 + 18);
        else
            printf("GR: exit %d, 0 rings, -\n", code);
    } else {
        printf("GR: exit %d, 0 rings, -\n", code);
    }

    /* GR's output is SR's input. */
    code = run("SR", path("verdict.txt"), path("rings.txt"));
    n = read_file(path("verdict.txt"), data, sizeof data);
    print_verdict("SR", code, data, n);

    /* A clock that may not answer: after 5 s, Escape every 0.3 s until
     * kordlink ends. Two presses with nothing from the clock between also
     * end a record stream. */
    int escape;
    pid_t pid = start("GV", path("flights.txt"), NULL, &escape, NULL);
    for (int waited = 0;; waited += 300) {
        code = wait_code(pid, WNOHANG, &ended);
        if (ended)
            break;
        if (waited >= 5000)
            press_escape(escape);
        sleep_ms(300);
    }
    close(escape);
    n = read_file(path("flights.txt"), data, sizeof data);
    int failed = n >= 5 && memcmp(data + n - 5, "Error", 5) == 0;
    printf("GV: exit %d, %ld flight records%s\n", code, (n - (failed ? 5 : 0)) / 88,
           failed ? ", then Error" : "");

    /* RR until two rings are in the file, then one Escape between rings.
     * The lines of an earlier reading must not count: kordlink empties the
     * file only once it has started, and drops an Escape given before that. */
    unlink(path("antenna.txt"));
    pid = start("RR", path("antenna.txt"), NULL, &escape, path("console.txt"));
    for (;;) {
        n = read_file(path("antenna.txt"), data, sizeof data);
        code = wait_code(pid, WNOHANG, &ended);
        if (ended || n >= 24)
            break;
        sleep_ms(100);
    }
    if (!ended) {
        press_escape(escape);
        code = wait_code(pid, 0, &ended);
    }
    close(escape);
    n = read_file(path("antenna.txt"), data, sizeof data);
    printf("RR: exit %d, %ld rings:", code, n / 12);
    for (long i = 0; i + 12 <= n; i += 12)
        printf(" %.10s", (const char*)data + i);
    n = read_file(path("console.txt"), data, sizeof data - 1);
    data[n > 0 ? n : 0] = '\0';
    const char* last = strrchr((const char*)data, '\n');
    printf(", %s\n", last != NULL ? last + 1 : (const char*)data);
    return 0;
}

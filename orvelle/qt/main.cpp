// orvelle on Linux: the race reader's one window in Qt, put together here:
// the window with its serial line, traced when ORVELLE_TRACE names a file.
#include "form1.hpp"
#include "tr.hpp"

#include <QApplication>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kUsage =
    i18n::marked("usage: orvelle START-ARGUMENT\n"
                 "Reads a Fenmar clock's race into C:\\FOLDER\\FEN4X.TXT once \"Ler Prova\" is pressed.\n"
                 "START-ARGUMENT is 10 characters: P, the COM port digit, three digits of\n"
                 "milliseconds per record, the five-character FOLDER (P1100RACE1).\n"
                 "Environment: ORVELLE_COMn (the device of COMn), ORVELLE_DRIVE_C (the folder\n"
                 "standing for C:\\), ORVELLE_TRACE (a wire trace of the run). See man orvelle.\n");

// A caller may start us with a standard stream closed: the display's
// connection, or a file, would then take its number and receive what is
// written there. Each closed one is opened on the null device first.
void openClosedStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

Form1* tracedWindow = nullptr;
std::vector<std::string> earlyMessages;

// The window cannot go on without its display: the run ends here, with the
// status that says so, what Qt said of the display and the way to give one.
// Every record acknowledged is on disk already.
[[noreturn]] void endWithoutDisplay(const std::string& why)
{
    std::string line = "orvelle: " + why;
    for (const std::string& early : earlyMessages)
        if (early.find("display") != std::string::npos)
            line += " (" + early + ")";
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    if (tracedWindow != nullptr)
        tracedWindow->endTrace(why, orv::ExitStatus::NoDisplay);
    std::_Exit(static_cast<int>(orv::ExitStatus::NoDisplay));
}

// Qt's own remarks (a missing XDG_RUNTIME_DIR, a font) say nothing about a
// read: they go to the trace, if there is one, and never to standard error,
// where the technician finds only orvelle's own lines. What stops the
// program is still said there.
void onQtMessage(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    const std::string line = "qt: " + text.toStdString();
    if (type == QtFatalMsg && text.contains(QLatin1String("platform plugin"))) {
        endWithoutDisplay(i18n::tr("no display to show the window on: set DISPLAY (an X server, e.g. "
                                   "DISPLAY=:0) or WAYLAND_DISPLAY, or start it under xvfb-run"));
    }
    if (text.startsWith(QLatin1String("The X11 connection broke")))
        endWithoutDisplay(
            i18n::tr("the display was lost: %s; FEN4X.TXT holds every record acknowledged so far",
                     text.toStdString()));
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::fprintf(stderr, "orvelle: %s\n", line.c_str());
        return;
    }
    if (tracedWindow != nullptr)
        tracedWindow->noteInTrace(line);
    else
        earlyMessages.push_back(line);
}

} // namespace

int main(int argc, char* argv[])
{
    openClosedStandardStreams();
    i18n::followUserLanguage();
    // For a person at a shell; no start argument has these words.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(i18n::tr(kUsage).c_str(), stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("orvelle " CLOCKS_VERSION);
        return 0;
    }
    // Past a file-size limit a write fails with its reason, and the read
    // ends with status 5, instead of the program being killed mid-record.
    std::signal(SIGXFSZ, SIG_IGN);
    qInstallMessageHandler(onQtMessage);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvelle"));
    QApplication::setApplicationVersion(QStringLiteral("1.00"));
    // The program ends through the window, which gives the exit status.
    QApplication::setQuitOnLastWindowClosed(false);

    // The start argument is the command line's text after the program name.
    QStringList args = QApplication::arguments();
    args.removeFirst();
    Form1 window(args.join(QLatin1Char(' ')));
    if (const QByteArray trace = qgetenv("ORVELLE_TRACE"); !trace.isEmpty()) {
        errno = 0;
        std::vector<std::string> command;
        for (const QString& word : QApplication::arguments())
            command.push_back(word.toStdString());
        if (!window.trace(trace.toStdString(),
                          wire::RunHeader::ofThisRun("orvelle " CLOCKS_VERSION, command)))
            std::fprintf(stderr, "orvelle: %s\n",
                         i18n::tr("cannot write the trace %s: %s", trace.constData(),
                                  errno != 0 ? std::strerror(errno) : i18n::tr("cannot open"))
                             .c_str());
    }
    // What Qt said before the trace was open goes into it now.
    tracedWindow = &window;
    for (const std::string& line : earlyMessages)
        window.noteInTrace(line);
    earlyMessages.clear();
    window.show();
    const int status = app.exec();
    tracedWindow = nullptr;
    return status;
}

// orvelle on Linux: the race reader's one window in Qt, put together here:
// the window with its serial line, traced when ORVELLE_TRACE names a file.
#include "form1.hpp"

#include <QApplication>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kUsage =
    "usage: orvelle START-ARGUMENT\n"
    "Reads a Fenmar clock's race into C:\\FOLDER\\FEN4X.TXT once \"Ler Prova\" is pressed.\n"
    "START-ARGUMENT is 10 characters: P, the COM port digit, three digits of\n"
    "milliseconds per record, the five-character FOLDER (P1100RACE1).\n"
    "Environment: ORVELLE_COMn (the device of COMn), ORVELLE_DRIVE_C (the folder\n"
    "standing for C:\\), ORVELLE_TRACE (a wire trace of the run). See man orvelle.\n";

Form1* tracedWindow = nullptr;
std::vector<std::string> earlyMessages;

// Qt's own remarks (a missing XDG_RUNTIME_DIR, a font) say nothing about a
// read: they go to the trace, if there is one, and never to standard error,
// where the technician finds only orvelle's failures. What stops the program
// is still said there.
void onQtMessage(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    const std::string line = "qt: " + text.toStdString();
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
    // For a person at a shell; no start argument has these words.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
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
        if (!window.trace(trace.toStdString()))
            std::fprintf(stderr, "orvelle: cannot write the trace %s: %s\n", trace.constData(),
                         errno != 0 ? std::strerror(errno) : "cannot open");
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

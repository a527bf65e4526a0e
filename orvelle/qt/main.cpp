// orvelle on Linux: the race reader's one window in Qt, put together here:
// the window with its serial line, traced when ORVELLE_TRACE names a file.
#include "form1.hpp"

#include <QApplication>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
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
    window.show();
    return app.exec();
}

#include "form1.hpp"

#include <QApplication>
#include <QStringList>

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
    window.show();
    return app.exec();
}

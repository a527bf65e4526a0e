// Saves a picture of one X window: grab_window WINDOW-ID FILE.png
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const WId id = QByteArray(argv[1]).toULongLong();
    const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(id);
    return !picture.isNull() && picture.save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}

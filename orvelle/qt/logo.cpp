#include "logo.hpp"

#include <QPainter>
#include <QPolygon>
#include <QVector>

namespace {

QVector<QRgb> sixteenColours()
{
    return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

} // namespace

QImage logoPicture()
{
    QImage canvas(36, 34, QImage::Format_RGB32);
    canvas.fill(qRgb(192, 192, 192));
    QPainter p(&canvas);

    // Clock case and dial.
    p.setPen(QPen(QColor(0, 0, 0), 1));
    p.setBrush(QColor(0, 128, 0));
    p.drawEllipse(1, 0, 33, 33);
    p.setBrush(QColor(255, 255, 255));
    p.drawEllipse(5, 4, 25, 25);

    // Hour marks.
    p.setPen(QColor(0, 0, 128));
    const QPoint centre(17, 16);
    for (int h = 0; h < 12; ++h) {
        p.save();
        p.translate(centre);
        p.rotate(30.0 * h);
        p.drawLine(0, -11, 0, -9);
        p.restore();
    }

    // Hands at ten past ten, and a red second hand.
    p.setPen(QPen(QColor(0, 0, 0), 2));
    p.drawLine(centre, centre + QPoint(-6, -4));
    p.drawLine(centre, centre + QPoint(7, -6));
    p.setPen(QPen(QColor(255, 0, 0), 1));
    p.drawLine(centre, centre + QPoint(0, 9));

    // A yellow wing over the rim: the bird that is being timed.
    p.setPen(QColor(128, 128, 0));
    p.setBrush(QColor(255, 255, 0));
    p.drawPolygon(QPolygon({QPoint(22, 30), QPoint(34, 21), QPoint(35, 27), QPoint(28, 33)}));
    p.end();

    return canvas.convertToFormat(QImage::Format_Indexed8, sixteenColours(),
                                  Qt::ThresholdDither | Qt::AvoidDither);
}

/*
 * Paints the logo from core/logo.hpp's shapes onto an RGB canvas with QPainter: ellipses, then
 * rotated hour marks, then lines, then the wing polygon, each layer drawn over the last. The
 * result is reduced to an indexed image in sixteen colours.
 */
#include "logo.hpp"

#include "core/logo.hpp"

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

QColor qColour(orv::Colour c) { return QColor(c.red, c.green, c.blue); }

QPoint qPoint(orv::logo::Point p) { return {p.x, p.y}; }

} // namespace

QImage logoPicture()
{
    using namespace orv::logo;
    QImage canvas(width, height, QImage::Format_RGB32);
    canvas.fill(qColour(background));
    QPainter p(&canvas);

    for (const Ellipse& e : ellipses) {
        p.setPen(QPen(qColour(e.outline), 1));
        p.setBrush(qColour(e.fill));
        // A rectangle's outline runs through its last row and column.
        p.drawEllipse(e.left, e.top, e.right - e.left - 1, e.bottom - e.top - 1);
    }
    p.setPen(qColour(hourMarks.colour));
    for (int h = 0; h < hourMarks.count; ++h) {
        p.save();
        p.translate(qPoint(hourMarks.centre));
        // Each mark turns by 360/count degrees about the centre; with a count of 12, mark 3 sits
        // at 90 degrees, the three o'clock position.
        p.rotate(360.0 / hourMarks.count * h);
        // Negative y points up from the centre, so each mark runs along the rotated vertical from
        // the outer radius in to the inner one.
        p.drawLine(0, -hourMarks.outer, 0, -hourMarks.inner);
        p.restore();
    }
    for (const Line& l : lines) {
        p.setPen(QPen(qColour(l.colour), l.width));
        p.drawLine(qPoint(l.from), qPoint(l.to));
    }
    p.setPen(QPen(qColour(wing.outline), 1));
    p.setBrush(qColour(wing.fill));
    QPolygon outline;
    for (const Point& at : wing.points)
        outline << qPoint(at);
    p.drawPolygon(outline);
    p.end();

    // The given palette limits every pixel to one of these sixteen colours.
    return canvas.convertToFormat(QImage::Format_Indexed8, sixteenColours(),
                                  Qt::ThresholdDither | Qt::AvoidDither);
}

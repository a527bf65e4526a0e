/*
 * Paints the core's logo description with GDI into a bitmap in the screen's format: background,
 * ellipses, hour marks round a centre, lines, then the wing polygon, each drawn over the ones
 * before. logoIcon wraps that bitmap in an icon with an all-zero mask.
 */
#include "logo.hpp"

#include "core/logo.hpp"

#include <cmath>
#include <iterator>
#include <numbers>

namespace {

COLORREF rgb(orv::Colour c) { return RGB(c.red, c.green, c.blue); }

POINT point(orv::logo::Point p) { return {p.x, p.y}; }

void line(HDC dc, COLORREF colour, int width, POINT from, POINT to)
{
    // Each pen is selected, used, then swapped back out before DeleteObject, so no object is
    // deleted while still selected into the DC.
    HPEN pen = CreatePen(PS_SOLID, width, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, from.x, from.y, nullptr);
    LineTo(dc, to.x, to.y);
    // A line leaves out its last point; the drawing wants it.
    LineTo(dc, to.x + 1, to.y);
    SelectObject(dc, old);
    DeleteObject(pen);
}

void filled(HDC dc, COLORREF outline, COLORREF fill, const auto& draw)
{
    HPEN pen = CreatePen(PS_SOLID, 1, outline);
    HBRUSH brush = CreateSolidBrush(fill);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    draw();
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
}

} // namespace

HBITMAP drawLogo()
{
    namespace logo = orv::logo;
    // The screen DC only gives the memory DC and the bitmap their format and is released at once.
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP picture = CreateCompatibleBitmap(screen, logoWidth, logoHeight);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, picture);

    RECT all{0, 0, logoWidth, logoHeight};
    HBRUSH ground = CreateSolidBrush(rgb(logo::background));
    FillRect(dc, &all, ground);
    DeleteObject(ground);

    for (const logo::Ellipse& e : logo::ellipses)
        filled(dc, rgb(e.outline), rgb(e.fill), [&] { ::Ellipse(dc, e.left, e.top, e.right, e.bottom); });
    const logo::Marks& marks = logo::hourMarks;
    for (int h = 0; h < marks.count; ++h) {
        // Angle from straight up, clockwise: with 12 marks, h = 3 gives a = π/2, sin 1 and cos 0,
        // so the point lies r to the right of the centre; y is subtracted because screen y grows
        // downward.
        const double a = h * 2 * std::numbers::pi / marks.count;
        const auto at = [&](double r) {
            return POINT{marks.centre.x + static_cast<LONG>(std::lround(r * std::sin(a))),
                         marks.centre.y - static_cast<LONG>(std::lround(r * std::cos(a)))};
        };
        line(dc, rgb(marks.colour), 1, at(marks.outer), at(marks.inner));
    }
    for (const logo::Line& l : logo::lines)
        line(dc, rgb(l.colour), l.width, point(l.from), point(l.to));
    POINT outline[std::size(logo::wing.points)];
    for (std::size_t i = 0; i < std::size(outline); ++i)
        outline[i] = point(logo::wing.points[i]);
    filled(dc, rgb(logo::wing.outline), rgb(logo::wing.fill),
           [&] { ::Polygon(dc, outline, static_cast<int>(std::size(outline))); });

    // The first bitmap goes back into the DC, so picture is no longer selected when the DC is
    // deleted and handed to the caller.
    SelectObject(dc, old);
    DeleteDC(dc);
    return picture;
}
HICON logoIcon()
{
    HBITMAP colour = drawLogo();
    // An all-clear mask: every pixel of the picture shows.
    HBITMAP mask = CreateBitmap(logoWidth, logoHeight, 1, 1, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, mask);
    PatBlt(dc, 0, 0, logoWidth, logoHeight, BLACKNESS);
    SelectObject(dc, old);
    DeleteDC(dc);
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmMask = mask;
    info.hbmColor = colour;
    HICON icon = CreateIconIndirect(&info);
    // CreateIconIndirect copies both bitmaps, so they are deleted here and only the icon reaches
    // the caller.
    DeleteObject(mask);
    DeleteObject(colour);
    return icon;
}

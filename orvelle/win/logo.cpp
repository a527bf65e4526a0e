#include "logo.hpp"

#include <cmath>
#include <numbers>

namespace {

void line(HDC dc, COLORREF colour, int width, POINT from, POINT to)
{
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
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP picture = CreateCompatibleBitmap(screen, logoWidth, logoHeight);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, picture);

    RECT all{0, 0, logoWidth, logoHeight};
    HBRUSH silver = CreateSolidBrush(RGB(192, 192, 192));
    FillRect(dc, &all, silver);
    DeleteObject(silver);

    // Clock case and dial.
    filled(dc, RGB(0, 0, 0), RGB(0, 128, 0), [&] { Ellipse(dc, 1, 0, 35, 34); });
    filled(dc, RGB(0, 0, 0), RGB(255, 255, 255), [&] { Ellipse(dc, 5, 4, 31, 30); });

    // Hour marks.
    const POINT centre{17, 16};
    for (int h = 0; h < 12; ++h) {
        const double a = h * std::numbers::pi / 6;
        const auto at = [&](double r) {
            return POINT{centre.x + static_cast<LONG>(std::lround(r * std::sin(a))),
                         centre.y - static_cast<LONG>(std::lround(r * std::cos(a)))};
        };
        line(dc, RGB(0, 0, 128), 1, at(11), at(9));
    }

    // Hands at ten past ten, and a red second hand.
    line(dc, RGB(0, 0, 0), 2, centre, {centre.x - 6, centre.y - 4});
    line(dc, RGB(0, 0, 0), 2, centre, {centre.x + 7, centre.y - 6});
    line(dc, RGB(255, 0, 0), 1, centre, {centre.x, centre.y + 9});

    // A yellow wing over the rim: the bird that is being timed.
    const POINT wing[] = {{22, 30}, {34, 21}, {35, 27}, {28, 33}};
    filled(dc, RGB(128, 128, 0), RGB(255, 255, 0), [&] { Polygon(dc, wing, 4); });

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
    DeleteObject(mask);
    DeleteObject(colour);
    return icon;
}

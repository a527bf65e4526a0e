// The program's logo, a small clock face with a wing over its rim, as shapes
// in its own pixels; each face paints them with its own painter, in the order
// given: the background, the ellipses, the hour marks, the lines, the wing.
#pragma once

#include "colour.hpp"

namespace orv::logo {

inline constexpr int width = 36;
inline constexpr int height = 34;

struct Point {
    int x, y;
};

// Filling the box from (left, top) up to, not including, (right, bottom),
// outlined one pixel wide.
struct Ellipse {
    int left, top, right, bottom;
    Colour outline, fill;
};

// Both of its ends are drawn.
struct Line {
    Point from, to;
    int width;
    Colour colour;
};

struct Polygon {
    Point points[4];
    Colour outline, fill;
};

// All of them in the 16 colours of the classic palette.
inline constexpr Colour silver{192, 192, 192};
inline constexpr Colour black{0, 0, 0};
inline constexpr Colour green{0, 128, 0};
inline constexpr Colour white{255, 255, 255};
inline constexpr Colour navy{0, 0, 128};
inline constexpr Colour red{255, 0, 0};
inline constexpr Colour olive{128, 128, 0};
inline constexpr Colour yellow{255, 255, 0};

inline constexpr Colour background = silver;

// The clock's case and dial.
inline constexpr Ellipse ellipses[] = {
    {1, 0, 35, 34, black, green},
    {5, 4, 31, 30, black, white},
};

inline constexpr Point centre{17, 16};

// The hour marks: count strokes around centre, from outer to inner pixels
// out, twelve o'clock first, clockwise.
struct Marks {
    Point centre;
    int count;
    int outer, inner;
    Colour colour;
};
inline constexpr Marks hourMarks{centre, 12, 11, 9, navy};

inline constexpr Line lines[] = {
    // The hands at ten past ten, and a red second hand.
    {centre, {centre.x - 6, centre.y - 4}, 2, black},
    {centre, {centre.x + 7, centre.y - 6}, 2, black},
    {centre, {centre.x, centre.y + 9}, 1, red},
};

// A yellow wing over the rim: the bird that is being timed.
inline constexpr Polygon wing{{{22, 30}, {34, 21}, {35, 27}, {28, 33}}, olive, yellow};

} // namespace orv::logo

#!/usr/bin/env python3
"""Draws the programs' clock-face icon into a Windows .ico (32-bit BMP images
at 16, 32 and 48 pixels), with no image library: the same drawing as
packaging/orvelle.svg, rim colour given per program.

Usage: make_icon.py RIM-HEX OUT.ico [--wing]
"""
import struct
import sys


def hex_colour(text):
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


def cubic(p0, p1, p2, p3, steps=24):
    points = []
    for i in range(steps + 1):
        t = i / steps
        u = 1 - t
        points.append(tuple(u**3 * a + 3 * u * u * t * b + 3 * u * t * t * c + t**3 * d
                            for a, b, c, d in zip(p0, p1, p2, p3)))
    return points


# The wing of the SVG: M14 40 C24 30 36 28 52 20 C46 32 36 40 22 44 Z
WING = cubic((14, 40), (24, 30), (36, 28), (52, 20)) + cubic((52, 20), (46, 32), (36, 40), (22, 44))


def inside_polygon(x, y, polygon):
    result = False
    for (x1, y1), (x2, y2) in zip(polygon, polygon[1:] + polygon[:1]):
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            result = not result
    return result


def near_segment(x, y, a, b, half_width):
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    px, py = ax + t * dx - x, ay + t * dy - y
    return px * px + py * py <= half_width * half_width


def colour_at(x, y, rim, wing):
    """The drawing on its 64-unit canvas, last shape on top; None is transparent."""
    r2 = (x - 32) ** 2 + (y - 32) ** 2
    colour = None
    if r2 <= 29 ** 2:
        colour = rim
    if r2 <= 24 ** 2:
        colour = (0xF7, 0xF4, 0xEA)
    for a, b in (((32, 10), (32, 15)), ((54, 32), (49, 32)), ((32, 54), (32, 49)), ((10, 32), (15, 32))):
        if near_segment(x, y, a, b, 1.25):
            colour = rim
    if wing and inside_polygon(x, y, WING):
        colour = (0x8A, 0xA9, 0xC4)
    hand = (0xC0, 0x39, 0x2B)
    if near_segment(x, y, (32, 32), (32, 18), 1.5) or near_segment(x, y, (32, 32), (42, 38), 1.5):
        colour = hand
    if r2 <= 9:
        colour = hand
    return colour


def image(size, rim, wing):
    """A BMP image for the .ico: header, BGRA rows bottom-up, AND mask."""
    samples = 4
    rows = []
    for py in range(size):
        row = b""
        for px in range(size):
            total = [0, 0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) * 64 / size
                    y = (py + (sy + 0.5) / samples) * 64 / size
                    c = colour_at(x, y, rim, wing)
                    if c:
                        total = [total[0] + c[2], total[1] + c[1], total[2] + c[0], total[3] + 255]
            n = samples * samples
            alpha = total[3] // n
            if alpha:
                covered = total[3] // 255
                row += bytes([total[0] // covered, total[1] // covered, total[2] // covered, alpha])
            else:
                row += bytes(4)
        rows.append(row)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    mask_row = bytes(((size + 31) // 32) * 4)
    return header + b"".join(reversed(rows)) + mask_row * size


def main():
    rim = hex_colour(sys.argv[1])
    wing = "--wing" in sys.argv[3:]
    images = [(size, image(size, rim, wing)) for size in (16, 32, 48)]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(data for _, data in images)
    with open(sys.argv[2], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()

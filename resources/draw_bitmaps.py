#!/usr/bin/env python3
"""Draws the program's two bitmaps as 24-bit PNG files (standard library only).

  bitmap160.png  70 x 64  the logo: a desk telephone in grey outline with blue and dark grey
                          keys on white
  bitmap142.png  35 x 33  a yellow warning triangle with a black exclamation mark on light grey

Run it from this folder to redraw them: python3 draw_bitmaps.py
"""
import struct
import zlib

SUPERSAMPLE = 4


class Canvas:
    def __init__(self, width, height, ground):
        self.width = width
        self.height = height
        self.pixels = [[list(ground) for _ in range(width)] for _ in range(height)]

    def fill(self, inside, colour):
        """Paints every pixel by the share of its sub-samples for which inside(x, y) holds."""
        n = SUPERSAMPLE
        for py in range(self.height):
            for px in range(self.width):
                hits = 0
                for sy in range(n):
                    for sx in range(n):
                        if inside(px + (sx + 0.5) / n, py + (sy + 0.5) / n):
                            hits += 1
                if hits:
                    a = hits / (n * n)
                    p = self.pixels[py][px]
                    for i in range(3):
                        p[i] = round(p[i] * (1 - a) + colour[i] * a)

    def png(self, path):
        raw = b"".join(b"\x00" + bytes(c for p in row for c in p) for row in self.pixels)

        def chunk(tag, data):
            body = tag + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                      chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def polygon(points):
    def inside(x, y):
        hit = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit
    return inside


def inset(points, d):
    """A convex polygon moved inward by d (points in clockwise order on screen)."""
    cx = sum(p[0] for p in points) / len(points)
    cy = sum(p[1] for p in points) / len(points)
    out = []
    for x, y in points:
        vx, vy = cx - x, cy - y
        length = (vx * vx + vy * vy) ** 0.5
        out.append((x + vx / length * d * 2, y + vy / length * d * 2))
    return out


def draw_logo(path):
    white, grey, light = (255, 255, 255), (128, 128, 128), (236, 236, 236)
    blue, dark = (0, 70, 200), (64, 64, 64)
    c = Canvas(70, 64, white)
    # Handset: a bar with two ear pieces, resting on the cradle.
    c.fill(rounded_rect(6, 5, 64, 15, 5), grey)
    c.fill(rounded_rect(8, 7, 62, 13, 3), light)
    c.fill(rounded_rect(6, 11, 19, 21, 3), grey)
    c.fill(rounded_rect(51, 11, 64, 21, 3), grey)
    c.fill(rounded_rect(8, 13, 17, 19, 2), light)
    c.fill(rounded_rect(53, 13, 62, 19, 2), light)
    # Body: a trapezoid, grey outline on a light face.
    body = [(17, 20), (53, 20), (65, 59), (5, 59)]
    c.fill(polygon(body), grey)
    c.fill(polygon(inset(body, 1.2)), light)
    # Keypad: three columns by four rows; the bottom row and the right column dark grey.
    for row in range(4):
        for col in range(3):
            x = 22 + col * 9
            y = 26 + row * 8
            colour = dark if row == 3 or col == 2 else blue
            c.fill(rounded_rect(x, y, x + 7, y + 5.5, 1.2), colour)
    c.png(path)


def draw_warning(path):
    ground, yellow, black = (192, 192, 192), (255, 214, 0), (0, 0, 0)
    c = Canvas(35, 33, ground)
    outer = [(17.5, 2), (33, 30.5), (2, 30.5)]
    c.fill(polygon(outer), black)
    c.fill(polygon(inset(outer, 1.3)), yellow)
    c.fill(rounded_rect(15.8, 10, 19.2, 22, 1.5), black)
    c.fill(rounded_rect(15.8, 24, 19.2, 27.4, 1.7), black)
    c.png(path)


if __name__ == "__main__":
    draw_logo("bitmap160.png")
    draw_warning("bitmap142.png")

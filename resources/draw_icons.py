#!/usr/bin/env python3
"""Draws the desktop icons of Vexal (standard library only).

  icons/vexal-SIZE.png          the program icon: the desk telephone of the logo, grey outline
                                with blue and dark grey keys, on a transparent ground
  icons/vexal.svg               the same drawing, scalable
  icons/vexal-document-SIZE.png the icon of a .vxl configuration file: a sheet with a folded
                                corner and the telephone on it
  icons/vexal-document.svg      the same, scalable

SIZE is 16, 32, 48, 64, 128 and 256. Every shape is given once, in a 64 x 64 design space, and
both the PNG painter and the SVG writer take it from there, so the two always agree.

Run it from this folder to redraw them: python3 draw_icons.py
"""
import os
import struct
import zlib

from draw_bitmaps import inset, polygon

SIZES = (16, 32, 48, 64, 128, 256)
DESIGN = 64.0
SUPERSAMPLE = 4

GREY, LIGHT, WHITE = (128, 128, 128), (236, 236, 236), (255, 255, 255)
BLUE, DARK, PAPER_EDGE = (0, 70, 200), (64, 64, 64), (150, 150, 150)


class RoundedRect:
    def __init__(self, x0, y0, x1, y1, r, colour):
        self.x0, self.y0, self.x1, self.y1, self.r, self.colour = x0, y0, x1, y1, r, colour

    def bounds(self):
        return self.x0, self.y0, self.x1, self.y1

    def inside(self, x, y):
        if not (self.x0 <= x <= self.x1 and self.y0 <= y <= self.y1):
            return False
        cx = min(max(x, self.x0 + self.r), self.x1 - self.r)
        cy = min(max(y, self.y0 + self.r), self.y1 - self.r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= self.r * self.r

    def svg(self):
        return ('<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s"/>' %
                (self.x0, self.y0, self.x1 - self.x0, self.y1 - self.y0, self.r, hex_colour(self.colour)))


class Polygon:
    def __init__(self, points, colour):
        self.points, self.colour = points, colour

    def bounds(self):
        xs = [p[0] for p in self.points]
        ys = [p[1] for p in self.points]
        return min(xs), min(ys), max(xs), max(ys)

    def inside(self, x, y):
        return polygon(self.points)(x, y)

    def svg(self):
        pts = " ".join("%g,%g" % (round(x, 3), round(y, 3)) for x, y in self.points)
        return '<polygon points="%s" fill="%s"/>' % (pts, hex_colour(self.colour))


def hex_colour(c):
    return "#%02x%02x%02x" % c


def telephone(ox, oy, scale, small):
    """The logo's telephone, its 70 x 64 drawing placed at (ox, oy) and scaled. At the small
    sizes the keypad is drawn as two rows of three larger keys, which stay readable."""
    def rr(x0, y0, x1, y1, r, colour):
        return RoundedRect(ox + x0 * scale, oy + y0 * scale, ox + x1 * scale, oy + y1 * scale,
                           r * scale, colour)

    edge = 1.2 if not small else 2.2
    shapes = [
        # Handset: a bar with two ear pieces, resting on the cradle.
        rr(6, 5, 64, 15, 5, GREY),
        rr(8, 7, 62, 13, 3, LIGHT) if not small else None,
        rr(6, 11, 19, 21, 3, GREY),
        rr(51, 11, 64, 21, 3, GREY),
    ]
    body = [(17, 20), (53, 20), (65, 59), (5, 59)]
    body = [(ox + x * scale, oy + y * scale) for x, y in body]
    shapes.append(Polygon(body, GREY))
    shapes.append(Polygon(inset(body, edge * scale), LIGHT))
    if small:
        for row in range(2):
            for col in range(3):
                x, y = 21 + col * 10, 28 + row * 13
                colour = DARK if row == 1 or col == 2 else BLUE
                shapes.append(rr(x, y, x + 8, y + 9, 1.5, colour))
    else:
        for row in range(4):
            for col in range(3):
                x, y = 22 + col * 9, 26 + row * 8
                colour = DARK if row == 3 or col == 2 else BLUE
                shapes.append(rr(x, y, x + 7, y + 5.5, 1.2, colour))
    return [s for s in shapes if s is not None]


def program_icon(small):
    # The 70 x 64 logo fills the square with a small margin, centred vertically.
    scale = 60.0 / 70.0
    return telephone(2.0, (DESIGN - 64 * scale) / 2, scale, small)


def document_icon(small):
    fold = 14.0
    sheet = [(10, 2), (54 - fold, 2), (54, 2 + fold), (54, 62), (10, 62)]
    shapes = [Polygon(sheet, PAPER_EDGE), Polygon(inset(sheet, 0.9 if not small else 1.6), WHITE),
              Polygon([(54 - fold, 2), (54, 2 + fold), (54 - fold, 2 + fold)], PAPER_EDGE)]
    if not small:
        # Two lines of "text" above the telephone, as on a settings sheet.
        shapes.append(RoundedRect(16, 10, 34, 12.5, 1.2, LIGHT))
        shapes.append(RoundedRect(16, 16, 38, 18.5, 1.2, LIGHT))
    shapes += telephone(13.0, 26.0, 38.0 / 70.0, small)
    return shapes


def paint(shapes, size):
    """RGBA pixels of the shapes painted in order, each edge pixel by its share of sub-samples."""
    k = size / DESIGN
    pixels = [[[0.0, 0.0, 0.0, 0.0] for _ in range(size)] for _ in range(size)]
    n = SUPERSAMPLE
    for shape in shapes:
        x0, y0, x1, y1 = shape.bounds()
        for py in range(max(0, int(y0 * k)), min(size, int(y1 * k) + 1)):
            for px in range(max(0, int(x0 * k)), min(size, int(x1 * k) + 1)):
                hits = 0
                for sy in range(n):
                    for sx in range(n):
                        if shape.inside((px + (sx + 0.5) / n) / k, (py + (sy + 0.5) / n) / k):
                            hits += 1
                if not hits:
                    continue
                a = hits / (n * n)
                p = pixels[py][px]
                # "Over" compositing on premultiplied colour.
                for i in range(3):
                    p[i] = shape.colour[i] * a + p[i] * (1 - a)
                p[3] = a + p[3] * (1 - a)
    return pixels


def write_png(path, pixels):
    size = len(pixels)
    rows = []
    for row in pixels:
        out = bytearray(b"\x00")
        for r, g, b, a in row:
            if a > 0:
                out += bytes((round(min(255, r / a)), round(min(255, g / a)),
                              round(min(255, b / a)), round(a * 255)))
            else:
                out += b"\x00\x00\x00\x00"
        rows.append(bytes(out))

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                  chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def write_svg(path, shapes):
    body = "\n".join("  " + s.svg() for s in shapes)
    with open(path, "w", encoding="utf-8") as out:
        out.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                  '<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" '
                  'viewBox="0 0 64 64">\n%s\n</svg>\n' % body)


if __name__ == "__main__":
    os.makedirs("icons", exist_ok=True)
    for name, build in (("vexal", program_icon), ("vexal-document", document_icon)):
        for size in SIZES:
            write_png("icons/%s-%d.png" % (name, size), paint(build(size <= 32), size))
        write_svg("icons/%s.svg" % name, build(False))

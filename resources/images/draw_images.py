#!/usr/bin/env python3
"""Draws Kerbolo's images: menu images, speed-button glyphs (at 16 and 32 pixels), program icon,
About photograph.

Run from anywhere: python3 resources/images/draw_images.py [FOLDER]
Writes PNG files beside this script (or into FOLDER); the photograph is written as PPM and, where cjpeg
(Debian libjpeg-turbo-progs) is installed, encoded as a baseline JPEG.

The program icon is also written for desktops, into icons/: as SVG and as PNGs of 16, 48, 64,
128 and 256 pixels, all drawn from one description of the 32 x 32 design (PROGRAM_ICON_SHAPES),
so every size shows the same picture.
"""
import math
import os
import shutil
import struct
import subprocess
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUTPUT = HERE  # where the images are written; the first argument replaces it


class Canvas:
    """Pixels of w x h in the drawing's own units; with scale, each unit is scale x scale pixels
    and every shape is drawn at the finer grid (lines, rings and slopes at whole pixels of it),
    so a 32-pixel glyph is drawn, not a 16-pixel one enlarged."""

    def __init__(self, w, h, fill=(0, 0, 0, 0), scale=1):
        self.scale = scale
        self.w, self.h = w * scale, h * scale
        self.px = [[fill for _ in range(self.w)] for _ in range(self.h)]

    def dot(self, x, y, c):
        """One pixel of the finer grid."""
        if 0 <= x < self.w and 0 <= y < self.h:
            if len(c) == 3:
                c = c + (255,)
            self.px[y][x] = c

    def block(self, x, y, c):
        """One unit whose top left corner is at (x, y) in units, which may be fractions."""
        s = self.scale
        x0, y0 = round(x * s), round(y * s)
        for dy in range(s):
            for dx in range(s):
                self.dot(x0 + dx, y0 + dy, c)

    def put(self, x, y, c):
        self.block(x, y, c)

    def rect(self, x0, y0, x1, y1, c):
        s = self.scale
        for y in range(y0 * s, (y1 + 1) * s):
            for x in range(x0 * s, (x1 + 1) * s):
                self.dot(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        self.rect(x0, y0, x1, y0, c)
        self.rect(x0, y1, x1, y1, c)
        self.rect(x0, y0, x0, y1, c)
        self.rect(x1, y0, x1, y1, c)

    def line(self, x0, y0, x1, y1, c):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1) * self.scale
        for i in range(steps + 1):
            x, y = x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps
            if self.scale == 1:
                self.put(round(x), round(y), c)
            else:
                self.block(x, y, c)

    # Each pixel of the finer grid by its centre, in units: a unit's centre at scale 1.
    def centres(self, cx, cy, r):
        s = self.scale
        for py in range(int((cy - r - 1) * s), int((cy + r + 2) * s)):
            for px in range(int((cx - r - 1) * s), int((cx + r + 2) * s)):
                yield px, py, (px + 0.5) / s - 0.5, (py + 0.5) / s - 0.5

    def disc(self, cx, cy, r, c):
        for px, py, x, y in self.centres(cx, cy, r):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                self.dot(px, py, c)

    def ring(self, cx, cy, r, c):
        inner = 0.7 if self.scale == 1 else 0.5
        outer = 0.3 if self.scale == 1 else 0.5
        for px, py, x, y in self.centres(cx, cy, r):
            if r - inner <= math.hypot(x - cx, y - cy) <= r + outer:
                self.dot(px, py, c)

    def poly(self, points, c):
        s = self.scale
        ys = [p[1] for p in points]
        for py in range(min(ys) * s, (max(ys) + 1) * s):
            y = (py + 0.5) / s  # the centre of the pixel row, in units
            xs = []
            n = len(points)
            for i in range(n):
                (xa, ya), (xb, yb) = points[i], points[(i + 1) % n]
                if ya != yb and min(ya, yb) <= y < max(ya, yb):
                    xs.append(xa + (y - ya) * (xb - xa) / (yb - ya))
            xs.sort()
            for a, b in zip(xs[::2], xs[1::2]):
                for px in range(round(a * s), round(b * s)):
                    self.dot(px, py, c)

    def paste(self, other, ox, oy):
        s = self.scale
        for y in range(other.h):
            for x in range(other.w):
                if other.px[y][x][3]:
                    self.dot(ox * s + x, oy * s + y, other.px[y][x])

    def disabled(self):
        """The greyed state: light grey where the glyph has colour, with a white emboss."""
        out = Canvas(self.w // self.scale, self.h // self.scale, scale=self.scale)
        for y in range(self.h):
            for x in range(self.w):
                if self.px[y][x][3]:
                    out.dot(x + self.scale, y + self.scale, (255, 255, 255))
        for y in range(self.h):
            for x in range(self.w):
                r, g, b, a = self.px[y][x]
                if a:
                    lum = (r * 299 + g * 587 + b * 114) // 1000
                    out.dot(x, y, (128, 128, 128) if lum < 200 else (192, 192, 192))
        return out

    def png(self, name):
        self.png_at(os.path.join(OUTPUT, name))

    def png_at(self, path):
        raw = b"".join(b"\x00" + b"".join(struct.pack("4B", *p) for p in row) for row in self.px)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)
        data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
        with open(path, "wb") as f:
            f.write(data)


BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
NAVY = (0, 0, 128)
BLUE = (40, 90, 200)
SKY = (120, 170, 235)
RED = (200, 30, 30)
YELLOW = (250, 210, 40)
ORANGE = (235, 130, 30)
GREEN = (40, 150, 60)
BROWN = (140, 90, 40)
GREY = (128, 128, 128)
PAPER = (250, 250, 240)
FOLDER = (235, 190, 70)
FOLDER_DARK = (180, 130, 30)


def document(c, x0, y0, x1, y1):
    c.rect(x0, y0, x1, y1, PAPER)
    c.frame(x0, y0, x1, y1, GREY)
    for y in range(y0 + 3, y1 - 1, 2):
        c.line(x0 + 2, y, x1 - 2, y, (170, 170, 190))


def folder(c, open_=False):
    c.rect(1, 4, 6, 5, FOLDER_DARK)
    c.rect(1, 5, 14, 13, FOLDER)
    c.frame(1, 5, 14, 13, FOLDER_DARK)
    if open_:
        c.poly([(3, 8), (16, 8), (13, 14), (0, 14)], (250, 220, 120))
        c.line(3, 8, 15, 8, FOLDER_DARK)


# Menu images, by index: exit, Chinese, English, feedback, home page.
def exit_image(scale=1):
    c = Canvas(16, 16, scale=scale)
    c.rect(2, 1, 9, 14, BROWN)
    c.frame(2, 1, 9, 14, (90, 50, 20))
    c.put(7, 8, YELLOW)
    c.poly([(10, 5), (14, 8), (10, 11)], RED)
    c.rect(8, 7, 11, 9, RED)
    return c


def chinese_image(scale=1):
    c = Canvas(16, 16, scale=scale)
    c.rect(0, 2, 15, 13, RED)
    c.frame(3, 5, 12, 9, YELLOW)
    c.line(7, 3, 7, 12, YELLOW)
    c.line(8, 3, 8, 12, YELLOW)
    return c


def english_image(scale=1):
    c = Canvas(16, 16, scale=scale)
    c.rect(0, 2, 15, 13, NAVY)
    c.line(0, 2, 15, 13, WHITE)
    c.line(15, 2, 0, 13, WHITE)
    c.rect(0, 7, 15, 8, RED)
    c.rect(7, 2, 8, 13, RED)
    return c


def feedback_image(scale=1):
    c = Canvas(16, 16, scale=scale)
    c.rect(1, 3, 14, 12, PAPER)
    c.frame(1, 3, 14, 12, GREY)
    c.line(1, 3, 7, 8, GREY)
    c.line(14, 3, 8, 8, GREY)
    return c


def home_image(scale=1):
    c = Canvas(16, 16, scale=scale)
    c.poly([(1, 8), (8, 1), (15, 8)], RED)
    c.rect(3, 8, 12, 14, PAPER)
    c.frame(3, 8, 12, 14, GREY)
    c.rect(7, 10, 9, 14, BROWN)
    return c


# Speed-button glyphs: browse, start cutting, browse for the first piece, output folder, join.
def browse_glyph(scale=1):
    c = Canvas(16, 16, scale=scale)
    folder(c, open_=True)
    return c


def cut_glyph(scale=1):
    c = Canvas(16, 16, scale=scale)
    c.line(4, 1, 10, 10, GREY)
    c.line(11, 1, 5, 10, GREY)
    c.ring(4, 12, 2.5, RED)
    c.ring(11, 12, 2.5, RED)
    return c


def first_piece_glyph(scale=1):
    c = Canvas(16, 16, scale=scale)
    folder(c, open_=True)
    c.rect(9, 0, 15, 5, BLUE)
    c.line(11, 1, 11, 4, WHITE)
    c.line(10, 1, 11, 1, WHITE)
    c.line(10, 4, 12, 4, WHITE)
    return c


def save_glyph(scale=1):
    c = Canvas(16, 16, scale=scale)
    folder(c)
    c.rect(7, 0, 8, 6, GREEN)
    c.poly([(4, 6), (12, 6), (8, 10)], GREEN)
    return c


def join_glyph(scale=1):
    c = Canvas(16, 16, scale=scale)
    document(c, 0, 1, 6, 9)
    document(c, 9, 1, 15, 9)
    c.poly([(4, 10), (12, 10), (8, 15)], BLUE)
    return c


def program_icon():
    c = Canvas(32, 32)
    document(c, 3, 2, 18, 29)
    left = Canvas(12, 28)
    document(left, 0, 0, 11, 27)
    c.paste(left, 18, 4)
    for y in range(3, 30, 3):
        c.line(19, y, 19, y + 1, RED)
    c.ring(9, 24, 3, NAVY)
    c.ring(15, 24, 3, NAVY)
    c.line(11, 21, 21, 8, NAVY)
    c.line(13, 21, 3, 8, NAVY)
    c.disc(12, 20, 1, YELLOW)
    return c


# The program icon as shapes in the 32 x 32 design's units, where pixel (x, y) covers the square
# from (x, y) to (x + 1, y + 1); drawn in order, later shapes over earlier ones. It follows
# program_icon() above, which stays the pixel original (the window's icon and hicolor 32 x 32).
def icon_document(x0, y0, x1, y1):
    shapes = [("rect", x0, y0, x1 + 1, y1 + 1, PAPER)]
    shapes += [("rect", x0, y0, x1 + 1, y0 + 1, GREY), ("rect", x0, y1, x1 + 1, y1 + 1, GREY),
               ("rect", x0, y0, x0 + 1, y1 + 1, GREY), ("rect", x1, y0, x1 + 1, y1 + 1, GREY)]
    shapes += [("text", x0 + 2, y, x1 - 1, y + 1, (170, 170, 190)) for y in range(y0 + 3, y1 - 1, 2)]
    return shapes


PROGRAM_ICON_SHAPES = (
    icon_document(3, 2, 18, 29) + icon_document(18, 4, 29, 31) +
    [("rect", 19, y, 20, y + 2, RED) for y in range(3, 30, 3)] +
    [("ring", 9.5, 24.5, 2.8, 1.0, NAVY), ("ring", 15.5, 24.5, 2.8, 1.0, NAVY),
     ("line", 11.5, 21.5, 21.5, 8.5, 1.0, NAVY), ("line", 13.5, 21.5, 3.5, 8.5, 1.0, NAVY),
     ("disc", 12.5, 20.5, 1.2, YELLOW)])

ICON_SIZES = (16, 48, 64, 128, 256)
SUBSAMPLES = 4  # per pixel and direction, for smooth edges on the round parts


def render_icon(size):
    """PROGRAM_ICON_SHAPES at size x size pixels. Rectangles are snapped to whole pixels so that
    edges and text lines stay crisp; rings, blades and the pivot are anti-aliased, and so are
    text lines where they are thinner than a pixel (at 16 they would merge into a block)."""
    scale = size / 32
    n = size * SUBSAMPLES
    unit = scale * SUBSAMPLES  # subsamples per design unit
    samples = [[None] * n for _ in range(n)]

    def snap(v):
        return math.floor(v * scale + 0.5) * SUBSAMPLES

    def fill(x0, y0, x1, y1, inside, c):
        for y in range(max(0, y0), min(n, y1)):
            row = samples[y]
            py = (y + 0.5) / unit
            for x in range(max(0, x0), min(n, x1)):
                if inside((x + 0.5) / unit, py):
                    row[x] = c

    for shape in PROGRAM_ICON_SHAPES:
        kind, c = shape[0], shape[-1]
        if kind == "text" and scale < 1:
            _, x0, y0, x1, y1, _ = shape
            fill(math.floor(x0 * unit), math.floor(y0 * unit), math.ceil(x1 * unit),
                 math.ceil(y1 * unit), lambda x, y, x0=x0, y0=y0, x1=x1, y1=y1:
                 x0 <= x < x1 and y0 <= y < y1, c)
            continue
        if kind in ("rect", "text"):
            _, x0, y0, x1, y1, _ = shape
            sx0, sy0, sx1, sy1 = snap(x0), snap(y0), snap(x1), snap(y1)
            # Never thinner than one pixel, so the frame and the text lines survive at 16, and
            # never pushed off the edge.
            if sx1 - sx0 < SUBSAMPLES:
                sx0 = min(sx0, n - SUBSAMPLES)
                sx1 = sx0 + SUBSAMPLES
            if sy1 - sy0 < SUBSAMPLES:
                sy0 = min(sy0, n - SUBSAMPLES)
                sy1 = sy0 + SUBSAMPLES
            fill(sx0, sy0, sx1, sy1, lambda x, y: True, c)
            continue
        if kind == "line":
            _, xa, ya, xb, yb, w, _ = shape
            dx, dy = xb - xa, yb - ya
            length2 = dx * dx + dy * dy

            def inside(x, y, xa=xa, ya=ya, dx=dx, dy=dy, length2=length2, w=w):
                t = min(1, max(0, ((x - xa) * dx + (y - ya) * dy) / length2))
                return math.hypot(x - xa - t * dx, y - ya - t * dy) <= w / 2
            box = (min(xa, xb) - w, min(ya, yb) - w, max(xa, xb) + w, max(ya, yb) + w)
        elif kind == "ring":
            _, cx, cy, r, w, _ = shape

            def inside(x, y, cx=cx, cy=cy, r=r, w=w):
                return abs(math.hypot(x - cx, y - cy) - r) <= w / 2
            box = (cx - r - w, cy - r - w, cx + r + w, cy + r + w)
        else:  # disc
            _, cx, cy, r, _ = shape

            def inside(x, y, cx=cx, cy=cy, r=r):
                return math.hypot(x - cx, y - cy) <= r
            box = (cx - r, cy - r, cx + r, cy + r)
        fill(*(math.floor(v * unit) for v in box[:2]), *(math.ceil(v * unit) + 1 for v in box[2:]),
             inside, c)

    icon = Canvas(size, size)
    per_pixel = SUBSAMPLES * SUBSAMPLES
    for y in range(size):
        for x in range(size):
            covered = [samples[y * SUBSAMPLES + j][x * SUBSAMPLES + i]
                       for j in range(SUBSAMPLES) for i in range(SUBSAMPLES)]
            covered = [c for c in covered if c is not None]
            if covered:
                mean = tuple(round(sum(c[k] for c in covered) / len(covered)) for k in range(3))
                icon.px[y][x] = mean + (round(255 * len(covered) / per_pixel),)
    return icon


def icon_svg():
    def colour(c):
        return "#%02x%02x%02x" % c

    def number(v):
        return ("%.2f" % v).rstrip("0").rstrip(".")

    elements = []
    for shape in PROGRAM_ICON_SHAPES:
        kind, c = shape[0], colour(shape[-1])
        if kind in ("rect", "text"):
            x0, y0, x1, y1 = shape[1:5]
            elements.append('<rect x="%s" y="%s" width="%s" height="%s" fill="%s"/>' % (
                number(x0), number(y0), number(x1 - x0), number(y1 - y0), c))
        elif kind == "line":
            xa, ya, xb, yb, w = shape[1:6]
            elements.append(
                '<line x1="%s" y1="%s" x2="%s" y2="%s" stroke="%s" stroke-width="%s" '
                'stroke-linecap="round"/>' % (number(xa), number(ya), number(xb), number(yb), c,
                                              number(w)))
        elif kind == "ring":
            cx, cy, r, w = shape[1:5]
            elements.append('<circle cx="%s" cy="%s" r="%s" fill="none" stroke="%s" '
                            'stroke-width="%s"/>' % (number(cx), number(cy), number(r), c,
                                                     number(w)))
        else:
            cx, cy, r = shape[1:4]
            elements.append('<circle cx="%s" cy="%s" r="%s" fill="%s"/>' % (
                number(cx), number(cy), number(r), c))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" '
            'viewBox="0 0 32 32">\n'
            '<title>Kerbolo</title>\n' + "".join("  %s\n" % e for e in elements) + "</svg>\n")


def write_desktop_icons(folder):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "kerbolo.svg"), "w") as f:
        f.write(icon_svg())
    for size in ICON_SIZES:
        render_icon(size).png_at(os.path.join(folder, "kerbolo-%d.png" % size))


def photograph():
    """59 x 80: a lake under hills at dusk, our own picture for the About box."""
    c = Canvas(59, 80)
    for y in range(80):
        t = y / 45
        sky = (int(250 - 120 * t), int(170 - 60 * t), int(90 + 120 * t))
        for x in range(59):
            c.put(x, y, sky if y < 45 else (40, 60 + (y - 45), 110 + (y - 45)))
    c.disc(40, 30, 7, (255, 230, 150))
    c.poly([(0, 46), (12, 28), (25, 40), (38, 24), (59, 44), (59, 47), (0, 47)], (60, 80, 70))
    for y in range(48, 80, 3):
        c.line(30 + (y % 7), y, 50 - (y % 5), y, (250, 200, 130))
    c.rect(0, 74, 58, 79, (30, 40, 35))  # the bottom rows, cut off when shown
    return c


def strip(images, name):
    w = images[0].w
    c = Canvas(w * len(images), images[0].h)
    for i, image in enumerate(images):
        c.paste(image, i * w, 0)
    c.png(name)


def main():
    # The menu's images and the glyphs at 16 pixels, and drawn again at 32 (NAME-32.png) for
    # screens of 120 dpi and more.
    for scale, suffix in ((1, ""), (2, "-32")):
        menu = [exit_image, chinese_image, english_image, feedback_image, home_image]
        strip([draw(scale) for draw in menu], "menu%s.png" % suffix)
        glyphs = {"browse": browse_glyph, "cut": cut_glyph, "first-piece": first_piece_glyph,
                  "save": save_glyph, "join": join_glyph}
        for name, draw in glyphs.items():
            glyph = draw(scale)
            strip([glyph, glyph.disabled()], "glyph-%s%s.png" % (name, suffix))
    program_icon().png("kerbolo.png")
    write_desktop_icons(os.path.join(OUTPUT, "icons"))

    photo = photograph()
    ppm = os.path.join(OUTPUT, "photo.ppm")
    with open(ppm, "wb") as f:
        f.write(b"P6 59 80 255\n")
        f.write(b"".join(bytes(p[:3]) for row in photo.px for p in row))
    if shutil.which("cjpeg"):
        with open(os.path.join(OUTPUT, "photo.jpg"), "wb") as out:
            subprocess.run(["cjpeg", "-quality", "90", "-baseline", ppm], stdout=out, check=True)
    os.remove(ppm) if shutil.which("cjpeg") else None


if __name__ == "__main__":
    if len(sys.argv) > 1:
        OUTPUT = os.path.abspath(sys.argv[1])
        os.makedirs(OUTPUT, exist_ok=True)
    main()

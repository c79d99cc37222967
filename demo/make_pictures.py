#!/usr/bin/env python3
"""Draws the demo pictures (places, categories, documents) as PNG files into demo/images, and the
exhibit prints that the AR camera recognises into demo/content-src/ar/targets.

Run from anywhere: python3 demo/make_pictures.py. Uses only the standard library, so the
pictures can be redrawn on any machine; the output is deterministic.
"""
import math
import os
import random
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "images")
TARGETS_OUT = os.path.join(HERE, "content-src", "ar", "targets")
SHARED_OUT = os.path.join(HERE, "content-src", "shared", "pictures")


class Canvas:
    def __init__(self, w, h, channels=3, fill=(0, 0, 0, 0)):
        self.w, self.h, self.c = w, h, channels
        self.rows = [bytearray(bytes(fill[:channels]) * w) for _ in range(h)]

    def span(self, y, x0, x1, color):
        if y < 0 or y >= self.h:
            return
        x0, x1 = max(0, int(x0)), min(self.w, int(x1))
        if x1 > x0:
            self.rows[y][x0 * self.c:x1 * self.c] = bytes(color[:self.c]) * (x1 - x0)

    def gradient(self, top, bottom, y0=0, y1=None):
        y1 = self.h if y1 is None else y1
        for y in range(y0, y1):
            t = (y - y0) / max(1, y1 - y0 - 1)
            color = tuple(int(a + (b - a) * t) for a, b in zip(top, bottom)) + (255,)
            self.span(y, 0, self.w, color)

    def rect(self, x0, y0, x1, y1, color):
        for y in range(int(y0), int(y1)):
            self.span(y, x0, x1, color)

    def polygon(self, points, color):
        ys = [p[1] for p in points]
        for y in range(int(min(ys)), int(math.ceil(max(ys)))):
            yc = y + 0.5
            xs = []
            for (xa, ya), (xb, yb) in zip(points, points[1:] + points[:1]):
                if (ya <= yc < yb) or (yb <= yc < ya):
                    xs.append(xa + (yc - ya) * (xb - xa) / (yb - ya))
            xs.sort()
            for a, b in zip(xs[::2], xs[1::2]):
                self.span(y, round(a), round(b), color)

    def circle(self, cx, cy, r, color):
        for y in range(int(cy - r), int(cy + r) + 1):
            d = r * r - (y + 0.5 - cy) ** 2
            if d > 0:
                half = math.sqrt(d)
                self.span(y, round(cx - half), round(cx + half), color)

    def png(self, path):
        color_type = 6 if self.c == 4 else 2
        raw = b"".join(b"\x01" + sub_filter(row, self.c) for row in self.rows)

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.w, self.h, 8, color_type, 0, 0, 0)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def sub_filter(row, bpp):
    out = bytearray(row)
    for i in range(len(row) - 1, bpp - 1, -1):
        out[i] = (row[i] - row[i - bpp]) & 0xFF
    return bytes(out)


STONE = (196, 182, 160, 255)
DARK = (70, 60, 58, 255)
ROOF = (150, 62, 46, 255)
GREEN = (74, 128, 70, 255)
WATER = (86, 136, 170, 255)
GOLD = (212, 170, 60, 255)


def scene(sky_top=(120, 170, 220), sky_bottom=(225, 235, 245), ground=(120, 150, 90)):
    c = Canvas(640, 360)
    c.gradient(sky_top, sky_bottom, 0, 280)
    c.rect(0, 280, 640, 360, ground + (255,))
    return c


def house_row(c, x0, x1, base=280):
    x, i = x0, 0
    while x < x1:
        w = 48 + (i * 17) % 30
        h = 60 + (i * 23) % 40
        c.rect(x, base - h, x + w, base, STONE if i % 2 else (210, 196, 170, 255))
        c.polygon([(x - 4, base - h), (x + w / 2, base - h - 34), (x + w + 4, base - h)], ROOF)
        for wx in range(int(x) + 8, int(x + w) - 10, 16):
            c.rect(wx, base - h + 16, wx + 8, base - h + 30, DARK)
        x += w + 6
        i += 1


def tower(c, x, width, top, base=280, spire=True):
    c.rect(x, top, x + width, base, STONE)
    if spire:
        c.polygon([(x - 6, top), (x + width / 2, top - 70), (x + width + 6, top)], (60, 90, 80, 255))
    c.rect(x + width / 2 - 6, top + 30, x + width / 2 + 6, top + 50, DARK)


def clock(c, cx, cy, r):
    c.circle(cx, cy, r, GOLD)
    c.circle(cx, cy, r * 0.8, (30, 40, 80, 255))
    c.circle(cx, cy, r * 0.55, (90, 130, 190, 255))
    c.polygon([(cx - 2, cy), (cx + 2, cy), (cx + 2, cy - r * 0.7), (cx - 2, cy - r * 0.7)], GOLD)
    c.polygon([(cx, cy - 2), (cx, cy + 2), (cx + r * 0.5, cy + 2), (cx + r * 0.5, cy - 2)], GOLD)


def tree(c, x, base=280, size=30):
    c.rect(x - 4, base - size, x + 4, base, (90, 64, 40, 255))
    c.circle(x, base - size - size * 0.6, size * 0.8, GREEN)


def arches(c, x0, x1, y, count, color=STONE):
    c.rect(x0, y, x1, y + 24, color)
    span = (x1 - x0) / count
    for i in range(count):
        cx = x0 + span * (i + 0.5)
        c.rect(cx - span * 0.35, y + 24, cx + span * 0.35, 300, color)
    c.rect(x0, y + 24, x1, y + 40, color)


def places():
    def town_hall():
        c = scene()
        house_row(c, 0, 200)
        house_row(c, 430, 640)
        tower(c, 270, 90, 70)
        c.rect(220, 170, 420, 280, STONE)
        for ax in range(232, 410, 40):
            c.rect(ax, 230, ax + 26, 280, DARK)
            c.circle(ax + 13, 230, 13, DARK)
        clock(c, 315, 120, 22)
        return c

    def astronomical_clock():
        c = scene((90, 110, 160), (200, 190, 210))
        c.rect(200, 20, 440, 360, STONE)
        clock(c, 320, 150, 95)
        c.rect(270, 270, 370, 330, (40, 40, 60, 255))
        for i in range(4):
            c.circle(288 + i * 22, 300, 8, GOLD)
        return c

    def st_james():
        c = scene((140, 180, 220), (235, 230, 220))
        c.rect(180, 160, 470, 280, (230, 222, 200, 255))
        c.polygon([(170, 160), (325, 90), (480, 160)], ROOF)
        tower(c, 290, 70, 60)
        c.circle(325, 215, 26, (120, 60, 80, 255))
        return c

    def synagogue():
        c = scene((160, 190, 220), (240, 236, 225))
        c.rect(210, 140, 430, 280, (222, 206, 176, 255))
        c.polygon([(200, 140), (320, 80), (440, 140)], (110, 90, 80, 255))
        for ax in (240, 300, 360):
            c.rect(ax, 180, ax + 40, 260, DARK)
            c.circle(ax + 20, 180, 20, DARK)
        return c

    def museum():
        c = scene()
        house_row(c, 0, 640)
        c.rect(250, 150, 390, 280, (236, 214, 150, 255))
        c.polygon([(240, 150), (320, 96), (400, 150)], ROOF)
        c.circle(320, 130, 12, GOLD)
        c.rect(300, 220, 340, 280, DARK)
        return c

    def brewery_gallery():
        c = scene((150, 170, 200), (230, 225, 215))
        c.rect(120, 150, 520, 280, (176, 92, 70, 255))
        c.polygon([(110, 150), (320, 100), (530, 150)], (90, 70, 60, 255))
        c.rect(470, 40, 500, 150, (150, 80, 60, 255))
        for wx in range(150, 500, 50):
            c.rect(wx, 190, wx + 24, 230, (240, 230, 200, 255))
        return c

    def upper_gate():
        c = scene()
        c.rect(0, 200, 640, 280, STONE)
        c.rect(250, 60, 390, 280, (180, 166, 146, 255))
        c.polygon([(240, 60), (320, 0), (400, 60)], ROOF)
        c.rect(285, 190, 355, 280, DARK)
        c.circle(320, 190, 35, DARK)
        return c

    def stone_bridge():
        c = scene((130, 175, 220), (230, 238, 246), (80, 120, 150))
        c.rect(0, 250, 640, 360, WATER)
        arches(c, 40, 600, 180, 5)
        for sx in (140, 320, 500):
            c.rect(sx - 6, 130, sx + 6, 180, DARK)
            c.circle(sx, 124, 9, DARK)
        return c

    def riverside_park():
        c = scene((150, 200, 230), (235, 245, 240), (110, 160, 90))
        c.rect(0, 310, 640, 360, WATER)
        for i, tx in enumerate(range(40, 640, 70)):
            tree(c, tx, 290, 28 + (i % 3) * 8)
        return c

    def monastery_garden():
        c = scene((160, 200, 230), (240, 240, 230), (100, 150, 80))
        c.rect(0, 150, 640, 280, (224, 214, 190, 255))
        c.polygon([(0, 150), (320, 110), (640, 150)], ROOF)
        for bx in range(30, 640, 90):
            c.rect(bx, 300, bx + 60, 330, (130, 170, 90, 255))
            c.circle(bx + 30, 300, 14, (200, 120, 160, 255))
        return c

    def lookout_tower():
        c = scene((100, 160, 220), (210, 230, 245), (90, 130, 80))
        c.polygon([(0, 280), (220, 170), (420, 150), (640, 230), (640, 280)], (100, 140, 90, 255))
        c.polygon([(300, 160), (340, 160), (332, 40), (308, 40)], (140, 100, 60, 255))
        c.rect(296, 30, 344, 44, (120, 80, 50, 255))
        c.polygon([(292, 30), (320, 6), (348, 30)], ROOF)
        return c

    def castle_terrace():
        c = scene((120, 160, 210), (250, 220, 190), (120, 140, 100))
        house_row(c, 0, 640, 300)
        c.rect(0, 300, 640, 360, (160, 150, 130))
        c.rect(380, 60, 600, 200, (236, 230, 214, 255))
        c.polygon([(370, 60), (490, 20), (610, 60)], ROOF)
        c.rect(0, 200, 640, 214, STONE)
        return c

    return {
        "poi_town_hall": town_hall, "poi_astronomical_clock": astronomical_clock, "poi_st_james": st_james,
        "poi_synagogue": synagogue, "poi_museum": museum, "poi_brewery_gallery": brewery_gallery,
        "poi_upper_gate": upper_gate, "poi_stone_bridge": stone_bridge, "poi_riverside_park": riverside_park,
        "poi_monastery_garden": monastery_garden, "poi_lookout_tower": lookout_tower,
        "poi_castle_terrace": castle_terrace,
    }


def categories():
    def icon(color, draw):
        c = Canvas(256, 256, 4, (0, 0, 0, 0))
        c.circle(128, 128, 120, color + (255,))
        draw(c)
        return c

    white = (255, 255, 255, 255)
    return {
        "cat_history": lambda: icon((150, 62, 46), lambda c: (c.rect(88, 90, 168, 190, white), c.polygon([(80, 90), (128, 50), (176, 90)], white))),
        "cat_sacral": lambda: icon((90, 80, 140), lambda c: (c.rect(118, 50, 138, 200, white), c.rect(84, 90, 172, 110, white))),
        "cat_museums": lambda: icon((200, 150, 40), lambda c: (c.polygon([(60, 100), (128, 55), (196, 100)], white), c.rect(72, 110, 184, 124, white),
                                                           [c.rect(x, 124, x + 16, 184, white) for x in (80, 120, 160)], c.rect(64, 184, 192, 200, white))),
        "cat_nature": lambda: icon((74, 128, 70), lambda c: (c.circle(128, 104, 52, white), c.rect(120, 140, 136, 204, white))),
        "cat_views": lambda: icon((60, 120, 180), lambda c: (c.polygon([(50, 190), (110, 90), (150, 150), (170, 120), (210, 190)], white), c.circle(180, 76, 18, white))),
    }


def documents():
    def parchment(ink, seal):
        c = Canvas(600, 800)
        c.gradient((236, 222, 186), (214, 194, 150))
        for y in range(120, 640, 34):
            width = 420 - (y * 37) % 120
            c.rect(90, y, 90 + width, y + 8, ink)
        c.circle(300, 700, 48, seal)
        return c

    def fire():
        c = Canvas(600, 800)
        c.gradient((40, 30, 40), (230, 120, 40))
        house_row(c, 0, 600, 760)
        for i, x in enumerate(range(30, 600, 60)):
            c.polygon([(x - 24, 640), (x, 480 - (i % 3) * 50), (x + 24, 640)], (250, 180 - (i % 2) * 60, 40, 255))
        return c

    return {
        "doc_founding_charter": lambda: parchment((90, 70, 50, 255), (170, 30, 30, 255)),
        "doc_great_fire": fire,
    }


# Exhibit prints. A camera finds a print by its corners and fine contrast, as on a real engraving:
# each print is line work on paper (hatching, stonework, lettering, an ornamented frame), drawn
# from its own seed so that no two prints share their details.
INK = (52, 40, 34, 255)
SEPIA = (120, 84, 52, 255)


def line(c, x0, y0, x1, y1, width, color):
    dx, dy = x1 - x0, y1 - y0
    length = math.hypot(dx, dy) or 1.0
    nx, ny = -dy / length * width / 2, dx / length * width / 2
    c.polygon([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)], color)


def hatch(c, x0, y0, x1, y1, spacing, color, slope=1.0):
    # Diagonal strokes clipped to the box.
    h = y1 - y0
    x = x0 - h * slope
    while x < x1:
        xa, ya, xb, yb = x, y1, x + h * slope, y0
        if xa < x0:
            ya -= (x0 - xa) / slope
            xa = x0
        if xb > x1:
            yb += (xb - x1) / slope
            xb = x1
        if xb > xa:
            line(c, xa, ya, xb, yb, 1.2, color)
        x += spacing


def paper(rng, w=640, h=480, tint=(236, 224, 198)):
    c = Canvas(w, h)
    c.rect(0, 0, w, h, tint + (255,))
    for _ in range(40):
        shade = rng.randint(-14, 6)
        col = tuple(max(0, min(255, v + shade)) for v in tint) + (255,)
        c.circle(rng.uniform(0, w), rng.uniform(0, h), rng.uniform(8, 40), col)
    return c


def frame(c, rng, color=INK):
    w, h = c.w, c.h
    for inset, width in ((10, 3), (18, 1.5)):
        c.rect(inset, inset, w - inset, inset + width, color)
        c.rect(inset, h - inset - width, w - inset, h - inset, color)
        c.rect(inset, inset, inset + width, h - inset, color)
        c.rect(w - inset - width, inset, w - inset, h - inset, color)
    # An ornament band of beads and diamonds, irregular on purpose.
    x = 28.0
    while x < w - 28:
        size = rng.uniform(2.5, 5.0)
        if rng.random() < 0.5:
            c.circle(x, 14.5, size * 0.7, color)
            c.circle(x, h - 14.5, size * 0.7, color)
        else:
            for y in (14.5, h - 14.5):
                c.polygon([(x - size, y), (x, y - size), (x + size, y), (x, y + size)], color)
        x += rng.uniform(9, 17)
    y = 28.0
    while y < h - 28:
        size = rng.uniform(2.0, 4.5)
        c.circle(14.5, y, size * 0.7, color)
        c.polygon([(w - 14.5 - size, y), (w - 14.5, y - size), (w - 14.5 + size, y), (w - 14.5, y + size)], color)
        y += rng.uniform(9, 17)
    for cx, cy in ((22, 22), (w - 22, 22), (22, h - 22), (w - 22, h - 22)):
        c.rect(cx - 7, cy - 7, cx + 7, cy + 7, color)
        c.rect(cx - 3, cy - 3, cx + 3, cy + 3, (236, 224, 198, 255))


def lettering(c, rng, x0, y0, x1, rows, size=9, color=INK):
    # Rows of word-like glyphs: strokes, bowls and dots of varying height.
    for r in range(rows):
        y = y0 + r * size * 1.9
        x = x0 + rng.uniform(0, size)
        while x < x1 - size:
            for _ in range(rng.randint(2, 7)):
                kind = rng.random()
                if kind < 0.45:
                    top = y - size * (1.4 if rng.random() < 0.25 else 1.0)
                    c.rect(x, top, x + 2, y, color)
                    x += rng.uniform(3.5, 5.5)
                elif kind < 0.8:
                    c.circle(x + size * 0.35, y - size * 0.4, size * 0.4, color)
                    c.circle(x + size * 0.35, y - size * 0.4, size * 0.18, (236, 224, 198, 255))
                    x += size * 0.9
                else:
                    c.rect(x, y - size * 0.5, x + 2, y, color)
                    c.circle(x + 1, y - size * 0.85, 1.3, color)
                    x += 4
                if x > x1 - size:
                    break
            x += rng.uniform(size * 0.6, size * 1.4)


def stonework(c, rng, x0, y0, x1, y1, course=14, color=SEPIA):
    y, row = y0, 0
    while y < y1:
        x = x0 - (rng.uniform(0, 20) if row % 2 else 0)
        while x < x1:
            w = rng.uniform(18, 34)
            c.rect(max(x0, x), y, min(x1, x + w - 2), min(y1, y + 1.5), color)
            c.rect(max(x0, x + w - 2), y, max(x0, min(x1, x + w - 0.5)), min(y1, y + course), color)
            x += w
        y += course
        row += 1


def windows(c, rng, x0, y0, x1, y1, cols, rows_count, color=INK):
    cw, rh = (x1 - x0) / cols, (y1 - y0) / rows_count
    for i in range(cols):
        for j in range(rows_count):
            wx, wy = x0 + i * cw + cw * 0.25, y0 + j * rh + rh * 0.2
            ww, wh = cw * 0.5, rh * 0.6
            c.rect(wx, wy, wx + ww, wy + wh, color)
            c.rect(wx + ww / 2 - 0.8, wy, wx + ww / 2 + 0.8, wy + wh, (236, 224, 198, 255))
            c.rect(wx, wy + wh / 2 - 0.8, wx + ww, wy + wh / 2 + 0.8, (236, 224, 198, 255))
            if rng.random() < 0.5:
                c.circle(wx + ww / 2, wy, ww / 2, color)


def cobbles(c, rng, x0, y0, x1, y1, color=SEPIA):
    for _ in range(int((x1 - x0) * (y1 - y0) / 90)):
        c.circle(rng.uniform(x0, x1), rng.uniform(y0, y1), rng.uniform(1.5, 3.2), color)


def targets():
    def orloj():
        rng = random.Random(101)
        c = paper(rng)
        frame(c, rng)
        c.rect(200, 40, 440, 410, (214, 198, 168, 255))
        stonework(c, rng, 200, 40, 440, 410)
        for r, col in ((118, INK), (112, GOLD), (96, INK), (90, (236, 224, 198, 255)), (62, SEPIA), (56, (220, 208, 180, 255))):
            c.circle(320, 170, r, col)
        for k in range(24):
            a = k * math.pi / 12
            r0, r1 = (70, 88) if k % 2 else (64, 88)
            line(c, 320 + r0 * math.cos(a), 170 + r0 * math.sin(a), 320 + r1 * math.cos(a), 170 + r1 * math.sin(a),
                 2.4 if k % 6 == 0 else 1.3, INK)
        for k in range(12):
            a = k * math.pi / 6 + 0.26
            c.circle(320 + 104 * math.cos(a), 170 + 104 * math.sin(a), 4, INK)
        line(c, 320, 170, 320 + 50 * math.cos(-1.1), 170 + 50 * math.sin(-1.1), 3, INK)
        line(c, 320, 170, 320 + 34 * math.cos(0.5), 170 + 34 * math.sin(0.5), 4, INK)
        c.circle(320, 170, 6, GOLD)
        c.rect(250, 310, 390, 380, INK)
        for i in range(6):
            c.circle(268 + i * 21, 345, 7, GOLD)
            c.rect(265 + i * 21, 352, 271 + i * 21, 372, (236, 224, 198, 255))
        hatch(c, 32, 40, 196, 410, 7, SEPIA)
        hatch(c, 444, 40, 608, 410, 7, SEPIA, slope=-1.0 if False else 1.6)
        lettering(c, rng, 40, 436, 600, 1, size=10)
        return c

    def night_watchman():
        rng = random.Random(202)
        c = paper(rng, tint=(226, 218, 204))
        frame(c, rng)
        house_rng = random.Random(7)
        for i, x in enumerate(range(30, 610, 70)):
            top = 120 + house_rng.randint(-30, 40)
            c.rect(x, top, x + 64, 380, (200, 188, 168, 255))
            c.polygon([(x - 4, top), (x + 32, top - 40), (x + 68, top)], SEPIA)
            windows(c, rng, x + 6, top + 10, x + 58, 360, 2, 4)
        c.circle(500, 80, 30, GOLD)
        c.circle(512, 72, 26, (226, 218, 204, 255))
        # The watchman: cloak, hat, lantern and halberd.
        c.polygon([(280, 400), (300, 230), (340, 230), (362, 400)], INK)
        c.circle(320, 212, 20, (210, 180, 150, 255))
        c.polygon([(288, 200), (352, 200), (336, 176), (304, 176)], INK)
        line(c, 372, 120, 372, 410, 4, INK)
        c.polygon([(362, 120), (372, 96), (382, 120)], INK)
        c.rect(380, 300, 396, 322, GOLD)
        line(c, 376, 296, 392, 296, 2, INK)
        cobbles(c, rng, 24, 384, 616, 424)
        lettering(c, rng, 40, 448, 600, 1, size=10)
        return c

    def old_town_square():
        rng = random.Random(303)
        c = paper(rng)
        frame(c, rng)
        hatch(c, 24, 24, 616, 140, 9, (170, 150, 120, 255), slope=0.4)
        x = 30
        while x < 610:
            w = rng.randint(56, 84)
            top = rng.randint(110, 170)
            c.rect(x, top, x + w, 360, (210, 196, 170, 255))
            stonework(c, rng, x, top, x + w, 360, course=12)
            c.polygon([(x - 3, top), (x + w / 2, top - rng.randint(30, 50)), (x + w + 3, top)], ROOF)
            windows(c, rng, x + 4, top + 12, x + w - 4, 320, 3, 3)
            c.rect(x + w / 2 - 8, 330, x + w / 2 + 8, 360, INK)
            x += w + 4
        cobbles(c, rng, 24, 362, 616, 420)
        c.rect(300, 300, 340, 362, SEPIA)
        c.circle(320, 290, 16, SEPIA)
        lettering(c, rng, 40, 440, 600, 2, size=8)
        return c

    def upper_gate_window():
        rng = random.Random(404)
        c = paper(rng, tint=(232, 226, 210))
        frame(c, rng)
        c.rect(120, 60, 520, 420, (206, 192, 166, 255))
        stonework(c, rng, 120, 60, 520, 420, course=16)
        c.circle(320, 200, 130, INK)
        c.rect(190, 200, 450, 400, INK)
        c.circle(320, 200, 120, (180, 200, 214, 255))
        c.rect(200, 200, 440, 392, (180, 200, 214, 255))
        hatch(c, 200, 250, 440, 392, 6, (120, 140, 160, 255), slope=0.8)
        for gx in range(216, 440, 24):
            line(c, gx, 90, gx, 392, 2.2, INK)
        for gy in range(110, 392, 28):
            line(c, 200, gy, 440, gy, 2.2, INK)
        for k in range(9):
            a = math.pi + k * math.pi / 8
            c.circle(320 + 125 * math.cos(a), 200 + 125 * math.sin(a), 6, GOLD)
        lettering(c, rng, 40, 446, 600, 1, size=10)
        return c

    def vintage_car():
        rng = random.Random(505)
        c = paper(rng)
        frame(c, rng)
        hatch(c, 24, 24, 616, 300, 11, (190, 176, 150, 255), slope=2.0)
        c.polygon([(90, 300), (120, 230), (230, 220), (280, 150), (430, 150), (470, 220), (560, 235), (570, 300)], (120, 30, 30, 255))
        c.polygon([(295, 160), (420, 160), (450, 220), (280, 220)], (200, 215, 225, 255))
        line(c, 360, 160, 360, 220, 3, INK)
        for cx in (185, 470):
            c.circle(cx, 305, 48, INK)
            c.circle(cx, 305, 34, (200, 200, 196, 255))
            for k in range(12):
                a = k * math.pi / 6
                line(c, cx, 305, cx + 32 * math.cos(a), 305 + 32 * math.sin(a), 2, INK)
            c.circle(cx, 305, 8, GOLD)
        c.rect(96, 262, 130, 280, GOLD)
        c.circle(548, 258, 12, GOLD)
        for x in range(140, 560, 14):
            c.rect(x, 286, x + 8, 290, INK)
        cobbles(c, rng, 24, 355, 616, 420)
        lettering(c, rng, 40, 444, 600, 1, size=10)
        return c

    def city_map():
        rng = random.Random(606)
        c = paper(rng, w=640, h=448, tint=(234, 228, 206))
        frame(c, rng)
        river = [(24, 300), (140, 260), (260, 290), (380, 230), (500, 250), (616, 200)]
        for (xa, ya), (xb, yb) in zip(river, river[1:]):
            line(c, xa, ya, xb, yb, 26, WATER)
        for _ in range(110):
            x, y = rng.uniform(40, 600), rng.uniform(40, 400)
            w, h = rng.uniform(14, 40), rng.uniform(10, 30)
            c.rect(x, y, min(616, x + w), min(420, y + h), (206, 186, 150, 255) if rng.random() < 0.6 else SEPIA)
        for k in range(9):
            line(c, 24, 40 + k * 45, 616, 60 + k * 40, 3, (236, 228, 206, 255))
            line(c, 50 + k * 66, 24, 80 + k * 62, 420, 3, (236, 228, 206, 255))
        for cx, cy in ((180, 140), (420, 330), (520, 110)):
            c.circle(cx, cy, 22, GREEN)
            c.circle(cx, cy, 6, INK)
        line(c, 300, 255, 330, 270, 10, STONE)
        lettering(c, rng, 40, 60, 250, 1, size=9)
        # compass rose
        c.circle(570, 370, 26, INK)
        c.circle(570, 370, 22, (234, 228, 206, 255))
        c.polygon([(570, 346), (576, 370), (570, 394), (564, 370)], INK)
        c.polygon([(546, 370), (570, 364), (594, 370), (570, 376)], SEPIA)
        return c

    return {
        "orloj": orloj,
        "night-watchman": night_watchman,
        "old-town-square": old_town_square,
        "upper-gate-window": upper_gate_window,
        "vintage-car": vintage_car,
        "city-map": city_map,
    }


def old_paper():
    """The default background of a document: aged paper with soft stains, darker toward the edges."""
    rng = random.Random(1887)
    w, h = 360, 780
    tint = (232, 218, 186)
    c = paper(rng, w, h, tint)
    for _ in range(25):
        shade = rng.randint(-24, -8)
        col = tuple(max(0, min(255, v + shade)) for v in (214, 196, 160)) + (255,)
        c.circle(rng.uniform(0, w), rng.uniform(0, h), rng.uniform(3, 12), col)
    for y in range(h):
        row = c.rows[y]
        for x in range(w):
            edge = min(x, w - 1 - x, y, h - 1 - y)
            if edge < 36:
                k = 1.0 - 0.22 * (1.0 - edge / 36.0) ** 2
                i = x * c.c
                for ch in range(3):
                    row[i + ch] = int(row[i + ch] * k)
    return c


def main():
    os.makedirs(OUT, exist_ok=True)
    for group in (places(), categories(), documents()):
        for name, draw in group.items():
            draw().png(os.path.join(OUT, name + ".png"))
            print("wrote", name + ".png")
    os.makedirs(TARGETS_OUT, exist_ok=True)
    for name, draw in targets().items():
        draw().png(os.path.join(TARGETS_OUT, name + ".png"))
        print("wrote", "targets/" + name + ".png")
    os.makedirs(SHARED_OUT, exist_ok=True)
    old_paper().png(os.path.join(SHARED_OUT, "old_paper.png"))
    print("wrote", "shared/pictures/old_paper.png")


if __name__ == "__main__":
    main()

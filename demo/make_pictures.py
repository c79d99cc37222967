#!/usr/bin/env python3
"""Draws the demo pictures (places, categories, documents) as PNG files into demo/images.

Run from anywhere: python3 demo/make_pictures.py. Uses only the standard library, so the
pictures can be redrawn on any machine; the output is deterministic.
"""
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "images")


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


def main():
    os.makedirs(OUT, exist_ok=True)
    for group in (places(), categories(), documents()):
        for name, draw in group.items():
            draw().png(os.path.join(OUT, name + ".png"))
            print("wrote", name + ".png")


if __name__ == "__main__":
    main()

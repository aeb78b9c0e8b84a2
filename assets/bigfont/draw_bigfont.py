#!/usr/bin/env python3
"""Draws the big letter sheet (bigfont.png): A..Z, 17 x 19 cells in one row.

The glyphs are a bold block face with 4-pixel stems and 3-pixel bars, built
from rectangles, diagonal bands and corner chamfers directly at 1x, where a
pixel font is best controlled.  Shading is a gradient down the rows with a
one-step bevel (lit top-left edges, dark bottom-right edges), in the greys
the letters are allowed.
Run: python3 assets/bigfont/draw_bigfont.py [--preview]
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import manifest  # noqa: E402
import vpng  # noqa: E402

_SHEET = manifest.load()["big_font"]
KEY = _SHEET["key"]
CELL = _SHEET["width"] // _SHEET["cells"]  # glyph box plus one key column
GW, GH = CELL - 1, _SHEET["height"]         # glyph box
ALLOWED = (6, 18, 20, 23, 246, 25, 245)


class Glyph:
    def __init__(self):
        self.px = [[0] * GW for _ in range(GH)]

    def put(self, x, y, v):
        if 0 <= x < GW and 0 <= y < GH:
            self.px[y][x] = v

    def rect(self, x0, y0, x1, y1, v=1):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, v)

    def clear(self, x0, y0, x1, y1):
        self.rect(x0, y0, x1, y1, 0)

    def band(self, xa, y0, xb, y1, width):
        """Diagonal band `width` pixels wide whose left edge runs from xa at
        row y0 to xb at row y1."""
        for y in range(y0, y1 + 1):
            t = (y - y0) / (y1 - y0) if y1 != y0 else 0
            left = int(round(xa + (xb - xa) * t))
            for x in range(left, left + width):
                self.put(x, y, 1)

    def cut(self, *corners, box=(0, 0, GW - 1, GH - 1)):
        """Chamfers outer corners of the box by two pixels."""
        x0, y0, x1, y1 = box
        for c in corners:
            x = x0 if c[1] == "l" else x1
            y = y0 if c[0] == "t" else y1
            dx = 1 if c[1] == "l" else -1
            dy = 1 if c[0] == "t" else -1
            for px, py in ((x, y), (x + dx, y), (x, y + dy)):
                self.put(px, py, 0)

    def fill(self, *points):
        for x, y in points:
            self.put(x, y, 1)

    def flip_v(self):
        self.px.reverse()


def make():
    g = {}

    a = g["A"] = Glyph()
    a.rect(0, 0, 15, 18); a.clear(4, 3, 11, 7); a.clear(4, 11, 11, 18)
    a.cut("tl", "tr"); a.fill((4, 3), (11, 3))

    b = g["B"] = Glyph()
    b.rect(0, 0, 15, 18); b.clear(4, 3, 11, 7); b.clear(4, 11, 11, 15)
    b.cut("tr", "br"); b.clear(15, 8, 15, 10); b.put(14, 9, 0)
    b.fill((11, 3), (11, 7), (11, 11), (11, 15))

    c = g["C"] = Glyph()
    c.rect(0, 0, 15, 18); c.clear(4, 3, 15, 15)
    c.cut("tl", "tr", "bl", "br"); c.fill((4, 3), (4, 15))

    d = g["D"] = Glyph()
    d.rect(0, 0, 15, 18); d.clear(4, 3, 11, 15)
    d.cut("tr", "br"); d.fill((11, 3), (11, 15))

    e = g["E"] = Glyph()
    e.rect(0, 0, 15, 18); e.clear(4, 3, 15, 7); e.clear(4, 11, 15, 15); e.clear(12, 8, 15, 10)

    f = g["F"] = Glyph()
    f.rect(0, 0, 15, 10); f.rect(0, 11, 3, 18); f.clear(4, 3, 15, 7); f.clear(12, 8, 15, 10)

    gg = g["G"] = Glyph()
    gg.rect(0, 0, 15, 18); gg.clear(4, 3, 15, 7); gg.clear(4, 8, 7, 10); gg.clear(4, 11, 11, 15)
    gg.cut("tl", "tr", "bl", "br"); gg.fill((4, 3), (4, 15), (11, 15))

    h = g["H"] = Glyph()
    h.rect(0, 0, 3, 18); h.rect(12, 0, 15, 18); h.rect(4, 8, 11, 10)

    i = g["I"] = Glyph()
    i.rect(2, 0, 13, 2); i.rect(6, 3, 9, 15); i.rect(2, 16, 13, 18)

    j = g["J"] = Glyph()
    j.rect(4, 0, 15, 2); j.rect(12, 3, 15, 18); j.rect(0, 12, 3, 18); j.rect(0, 16, 15, 18)
    j.cut("bl", "br"); j.fill((11, 15))

    k = g["K"] = Glyph()
    k.rect(0, 0, 3, 18); k.band(11, 0, 4, 8, 5); k.band(4, 10, 11, 18, 5); k.rect(4, 8, 7, 10)

    ll = g["L"] = Glyph()
    ll.rect(0, 0, 3, 18); ll.rect(0, 16, 15, 18)

    m = g["M"] = Glyph()
    m.rect(0, 0, 3, 18); m.rect(12, 0, 15, 18)
    m.band(3, 0, 6, 9, 4); m.band(9, 0, 6, 9, 4)

    n = g["N"] = Glyph()
    n.rect(0, 0, 3, 18); n.rect(12, 0, 15, 18); n.band(1, 0, 11, 18, 5)

    o = g["O"] = Glyph()
    o.rect(0, 0, 15, 18); o.clear(4, 3, 11, 15)
    o.cut("tl", "tr", "bl", "br"); o.fill((4, 3), (11, 3), (4, 15), (11, 15))

    p = g["P"] = Glyph()
    p.rect(0, 0, 15, 10); p.rect(0, 11, 3, 18); p.clear(4, 3, 11, 7)
    p.cut("tr"); p.cut("br", box=(0, 0, 15, 10)); p.fill((11, 3), (11, 7))

    q = g["Q"] = Glyph()
    q.rect(0, 0, 15, 18); q.clear(4, 3, 11, 15)
    q.cut("tl", "tr", "bl", "br"); q.fill((4, 3), (11, 3), (4, 15), (11, 15))
    # the tail cuts through the lower right corner, set off by a notch
    q.band(7, 11, 12, 18, 4); q.put(7, 15, 0); q.put(8, 16, 0); q.clear(9, 17, 9, 18)

    r = g["R"] = Glyph()
    r.rect(0, 0, 15, 10); r.rect(0, 11, 3, 18); r.clear(4, 3, 11, 7)
    r.cut("tr"); r.cut("br", box=(0, 0, 15, 10)); r.fill((11, 3), (11, 7))
    r.band(7, 11, 12, 18, 4)

    s = g["S"] = Glyph()
    s.rect(0, 0, 15, 18); s.clear(4, 3, 15, 7); s.clear(0, 11, 11, 15)
    s.cut("tl", "tr", "bl", "br"); s.put(15, 8, 0); s.put(0, 10, 0); s.fill((4, 3), (11, 15))

    t = g["T"] = Glyph()
    t.rect(0, 0, 15, 2); t.rect(6, 3, 9, 18)

    u = g["U"] = Glyph()
    u.rect(0, 0, 15, 18); u.clear(4, 0, 11, 15)
    u.cut("bl", "br"); u.fill((4, 15), (11, 15))

    v = g["V"] = Glyph()
    v.rect(0, 0, 3, 5); v.rect(12, 0, 15, 5)
    v.band(0, 6, 5, 18, 4); v.band(12, 6, 7, 18, 4)

    w = g["W"] = Glyph()
    w.rect(0, 0, 3, 18); w.rect(12, 0, 15, 18)
    w.band(3, 0, 6, 9, 4); w.band(9, 0, 6, 9, 4); w.flip_v()

    x = g["X"] = Glyph()
    x.band(0, 0, 11, 18, 5); x.band(11, 0, 0, 18, 5)

    y = g["Y"] = Glyph()
    y.band(0, 0, 5, 9, 5); y.band(11, 0, 6, 9, 5); y.rect(6, 9, 9, 18)

    z = g["Z"] = Glyph()
    z.rect(0, 0, 15, 2); z.rect(0, 16, 15, 18); z.band(11, 3, 0, 15, 5)
    return g


# Five greys from dark to light, and the step each row starts from: light at
# the top, dark at the foot, so a letter opened from its middle row grows
# outwards through an even gradient.
STEPS = [6, 18, 20, 23, 246]
ROW_STEP = [4, 4, 4, 3, 3, 3, 3, 3, 2, 2, 2, 2, 2, 1, 1, 1, 1, 0, 0]


def shade(gl):
    """Row gradient plus a one-step bevel: edges facing up or left lighten,
    edges facing down or right darken."""
    px = gl.px

    def ink(x, y):
        return 0 <= x < GW and 0 <= y < GH and px[y][x]

    out = [[KEY] * GW for _ in range(GH)]
    for y in range(GH):
        for x in range(GW):
            if not px[y][x]:
                continue
            t = ROW_STEP[y]
            if not ink(x, y - 1) or not ink(x - 1, y):
                t += 1
            if not ink(x, y + 1) or not ink(x + 1, y):
                t -= 1
            out[y][x] = STEPS[max(0, min(len(STEPS) - 1, t))]
            # Outer corners catch the light or the shade a little more: a
            # glint of 25 where the top and left edges meet, and 245 where a
            # mid-grey bottom and right edge meet.
            if not ink(x, y - 1) and not ink(x - 1, y) and out[y][x] == 246:
                out[y][x] = 25
            elif not ink(x, y + 1) and not ink(x + 1, y) and out[y][x] == 20:
                out[y][x] = 245
    return out


def sheet():
    glyphs = make()
    w = CELL * _SHEET["cells"]
    rows = [[KEY] * w for _ in range(GH)]
    for n, ch in enumerate("ABCDEFGHIJKLMNOPQRSTUVWXYZ"):
        img = shade(glyphs[ch])
        for y in range(GH):
            for x in range(GW):
                rows[y][CELL * n + x] = img[y][x]
    return rows


def preview_words(rows, path, words):
    adv = 18
    width = max(len(wd) for wd in words) * adv + 8
    height = len(words) * 24 + 4
    canvas = [[0] * width for _ in range(height)]
    for line, wd in enumerate(words):
        for n, ch in enumerate(wd):
            if ch == " ":
                continue
            col = CELL * (ord(ch) - 65)
            for y in range(GH):
                for x in range(GW):
                    v = rows[y][col + x]
                    if v != KEY:
                        canvas[4 + line * 24 + y][4 + n * adv + x] = v
    # index 0 is black in the palette, good enough for a background here
    vpng.preview(path, width, height, canvas, 4, key=None)


def main():
    rows = sheet()
    bad = {v for r in rows for v in r if v != KEY and v not in ALLOWED}
    assert not bad, f"colours outside the letter greys: {sorted(bad)}"
    assert all(r[CELL * n + GW] == KEY for r in rows for n in range(_SHEET["cells"]))
    vpng.write_indexed(os.path.join(HERE, "bigfont.png"), CELL * _SHEET["cells"], GH, rows)
    if "--preview" in sys.argv:
        preview_words(rows, "/tmp/bigfont_words_4x.png",
                      ["DEMO TEAM", "PRESENTS", "FIRST INTRO", "CALLED", "VORKA",
                       "PREPARE FOR", "UNFORGETABLE", "EXPERIENCE"])
        preview_words(rows, "/tmp/bigfont_abc_4x.png", ["ABCDEFGHIJKLM", "NOPQRSTUVWXYZ"])
        preview_words(rows, "/tmp/bigfont_diag.png", ["KMNQ", "VWXY", "ZSGR"])


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Draws the desktop icon, vorka-16.png to vorka-256.png: the intro's hen sitting
in her nest, as in the opening picture, in the colours of the intro's palette.

Each size is drawn for itself:
- 16 and 32 are pixel art placed by hand (HAND, one character a pixel);
- 48 and 64 are pixel art from the shapes: the shapes are drawn in a 256-unit
  box lit from the upper left, every pixel is sampled 8x8 and goes to the part
  that covers most of it, shaded along the palette's ramps, with a one-pixel
  outline; the eye and, at 48, the beak and a lobe of the comb are retouched by
  hand (RETOUCH);
- 128 and 256 are the same shapes with smooth edges: pixels that an edge or an
  outline crosses are sampled 8x8 and area averaged into colour and alpha.

Standard library only and deterministic: running it again writes the same bytes.
Run: python3 assets/icon/draw_icon.py [--preview SHEET.png]
  --preview also writes a sheet of all six sizes on a light and a dark desktop.
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
from sdf import sd_poly as poly, smooth_union  # noqa: E402
import vpng  # noqa: E402

SHOWN = [vpng.shown(c) for c in vpng.load_palette()]
SIZES = (16, 32, 48, 64, 128, 256)

_L = (-0.55, -0.62, 0.56)
_n = math.sqrt(sum(c * c for c in _L))
LIGHT = tuple(c / _n for c in _L)

# ramps, dark to light (palette indices)
WHITE = [252, 6, 18, 20, 22, 24, 26, 27, 28, 29, 30, 31]
RED = [165, 147, 123, 93, 68, 50, 38]
BEAK = [148, 125, 70, 71, 52]
STRAW = [176, 166, 149, 126, 202, 71, 52, 40]
CAVITY = [176, 176, 182, 166]
EYE = [251, 242, 243]


# one character per pixel in the hand-placed pictures and retouches
LEGEND = {".": None, "K": 3, "k": 252, "d": 6, "g": 20, "h": 24, "l": 27, "w": 29, "W": 31,
          "X": 251, "M": 165, "m": 147, "r": 123, "R": 68, "P": 50, "B": 166, "b": 148,
          "o": 70, "y": 71, "Y": 52, "N": 176, "n": 166, "t": 149, "s": 126, "S": 202,
          "L": 40, "c": 182, "e": 243, "a": 18, "i": 22, "j": 26, "u": 28, "v": 30,
          "p": 38, "q": 93, "O": 125, "E": 242}


# ------------------------------------------------------------------ shapes --

def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ellipse(cx, cy, rx, ry, rot=0.0):
    c, s = math.cos(math.radians(rot)), math.sin(math.radians(rot))

    def f(x, y):
        dx, dy = x - cx, y - cy
        lx, ly = dx * c + dy * s, -dx * s + dy * c
        q = math.hypot(lx / rx, ly / ry)
        if q < 1e-9:
            return -min(rx, ry)
        g = math.hypot(lx / (rx * rx), ly / (ry * ry)) / q
        return (q - 1.0) / g
    return f


def vesica(ax, ay, bx, by, w):
    """A feather: pointed at both ends, from (ax, ay) to (bx, by), w wide at the middle."""
    half = math.hypot(bx - ax, by - ay) / 2
    r = (half * half + w * w / 4) / w          # radius of the two arcs
    mx, my = (ax + bx) / 2, (ay + by) / 2
    ux, uy = (bx - ax) / (2 * half), (by - ay) / (2 * half)
    off = r - w / 2
    c1 = circle(mx - uy * off, my + ux * off, r)
    c2 = circle(mx + uy * off, my - ux * off, r)
    return lambda x, y: max(c1(x, y), c2(x, y))


def cut(a, b):
    """a without b"""
    return lambda x, y: max(a(x, y), -b(x, y))


def below(a, y0):
    return lambda x, y: max(a(x, y), y0 - y)


class Part:
    """One shape of one material. `round` is how far in (design units) its
    surface keeps curving; `line` the ramp step taken off along its edge where
    it lies over another part; `tex` an optional texture (x, y) -> shade offset."""

    def __init__(self, name, ramp, field, round_, bias=0.0, line=2, outline=None, tex=None):
        self.name, self.ramp, self.field, self.round = name, ramp, field, round_
        self.bias, self.line, self.tex = bias, line, tex
        self.outline = ramp[0] if outline is None else outline

    def light(self, x, y):
        e = 0.75
        hx = (self._h(x + e, y) - self._h(x - e, y)) / (2 * e)
        hy = (self._h(x, y + e) - self._h(x, y - e)) / (2 * e)
        nx, ny, nz = -hx, -hy, 1.0
        ln = math.sqrt(nx * nx + ny * ny + nz * nz)
        d = (nx * LIGHT[0] + ny * LIGHT[1] + nz * LIGHT[2]) / ln
        v = 0.12 + 0.9 * max(0.0, d) + self.bias
        if self.tex:
            v += self.tex(x, y)
        return max(0.0, min(1.0, v))

    def _h(self, x, y):
        s = -self.field(x, y)
        if s <= 0:
            return 0.0
        t = min(s, self.round) / self.round
        return self.round * math.sqrt(1 - (1 - t) ** 2)


# ------------------------------------------------------------------- scene --

NCX, NCY = 128.0, 206.0          # nest centre
RIM_RX, RIM_RY = 122.0, 36.0
CAV_RX, CAV_RY = 88.0, 17.0
CAV_CY = 196.0


def _hash(*k):
    h = 2166136261
    for v in k:
        h = ((h ^ (v & 0xFFFFFFFF)) * 16777619) & 0xFFFFFFFF
    h ^= h >> 13
    h = (h * 1274126177) & 0xFFFFFFFF
    return (h >> 8) / float(1 << 24)


def straw_tex(bands, pieces):
    """Straws laid round the rim: bands across it, each cut into pieces of its own
    shade, every straw a little darker along its sides."""
    def f(x, y):
        a = math.atan2((y - NCY) / RIM_RY, (x - NCX) / RIM_RX)
        r = math.hypot((x - NCX) / RIM_RX, (y - NCY) / RIM_RY)
        s = r * bands + 0.25 * math.sin(a * 3.0 + 1.3)
        band = math.floor(s)
        fr = s - band
        seg = math.floor(a * pieces / math.pi + _hash(band) * 4.0)
        v = (_hash(band, seg) - 0.5) * 0.3
        return v - 0.22 * abs(fr - 0.5) ** 2 * 4.0
    return f


def scene(px_size):
    """Parts, back to front."""
    # strands across the rim and pieces along it: fewer where the pixels are big
    straw = straw_tex(*{48: (4, 5), 64: (5, 6), 128: (8, 8)}.get(px_size, (10, 10)))
    rim = ellipse(NCX, NCY, RIM_RX, RIM_RY)
    bowl = below(ellipse(NCX, NCY + 6, RIM_RX - 10, RIM_RY + 12), NCY)
    cavity = ellipse(NCX, CAV_CY, CAV_RX, CAV_RY)
    head = circle(98, 90, 52)
    neck = ellipse(124, 148, 44, 54, -18)
    body = ellipse(158, 196, 78, 52, -8)
    hen = smooth_union([head, neck, body], 20)
    tail = [vesica(210, 190, 250, 148, 23), vesica(204, 184, 240, 118, 27),
            vesica(196, 180, 212, 100, 30)]
    # the comb's lobes, back to front, each rooted in a common base on the head
    lobes = [circle(128, 31, 14), circle(104, 21, 17), circle(80, 28, 16), circle(62, 46, 14)]
    base = ellipse(98, 52, 40, 15)
    if px_size >= 128:
        # large: one fleshy crest with a scalloped top
        comb = [Part("comb", RED, smooth_union(lobes + [base], 7), 16, 0.05, outline=165)]
    else:
        # small: each lobe a shape of its own, so that the notches between them show
        comb = [Part("comb", RED, base, 8, 0.0, outline=165)] + [
            Part("comb%d" % i, RED, f, 10, 0.05, line=1, outline=165) for i, f in enumerate(lobes)]
    wattle = smooth_union([ellipse(54, 124, 8, 13), ellipse(65, 130, 12, 19)], 5)
    beak = poly([(58, 72), (38, 76), (22, 88), (14, 101), (30, 109), (56, 115)])
    t = max(2.2, 0.55 * 256.0 / px_size)      # the mouth stays a line one pixel thick
    mouth = poly([(58, 101 - t), (30, 102 - t), (19, 102), (30, 102 + t), (58, 101 + t)])
    eye = circle(80, 80, 10.0)
    glint = circle(76.5, 76, 3.4)
    parts = [
        Part("nest", STRAW, smooth_union([rim, bowl], 10), 22, 0.0, tex=straw),
        Part("cavity", CAVITY, cavity, 10, -0.3, line=0),
    ] + [Part("tail%d" % i, WHITE, f, 12, 0.0, outline=3) for i, f in enumerate(tail)] + comb + [
        Part("hen", WHITE, hen, 40, 0.12, outline=3),
        Part("wattle", RED, wattle, 9, 0.0, outline=165),
        Part("beak", BEAK, beak, 8, 0.05, line=0, outline=166),
        Part("mouth", [166], mouth, 1, 0.0, line=0, outline=166),
        Part("eye", EYE, eye, 4, 0.0, line=0, outline=251),
        Part("glint", [31], glint, 2, 0.0, line=0, outline=31),
        Part("nest", STRAW, cut(below(rim, CAV_CY), cavity), 20, 0.1, tex=straw),
        Part("bowl", STRAW, cut(below(bowl, NCY + 18), rim), 14, -0.1, tex=straw),
    ]
    return parts


# --------------------------------------------------------------- rendering --

# the drawing fills its 256-unit box; the icon shows it a little smaller and
# higher, so that it keeps a margin like the icons beside it in a menu
FIT, LIFT = 0.96, 4.0
OX = 128.0 - 128.0 / FIT
OY = 128.0 - (128.0 - LIFT) / FIT


def boxed(parts, step=2.0, pad=6.0):
    """Gives each part a bounding box, found on a fine grid and padded; outside
    it the part answers with the distance to the box (never more than the true
    distance), which spares most of the costly shape tests."""
    n = int(256 / step) + 9
    for p in parts:
        f = p.field
        xs, ys = [], []
        for j in range(n):
            y = (j - 4) * step
            for i in range(n):
                x = (i - 4) * step
                if f(x, y) < 0:
                    xs.append(x)
                    ys.append(y)
        x0, x1 = min(xs) - pad, max(xs) + pad
        y0, y1 = min(ys) - pad, max(ys) + pad

        def g(x, y, f=f, x0=x0, y0=y0, x1=x1, y1=y1):
            if x0 <= x <= x1 and y0 <= y <= y1:
                return f(x, y)
            return max(x0 - x, x - x1, y0 - y, y - y1)
        p.field = g
    return parts


def sample(parts, x, y, ow, iw, lit):
    """Colour index at a design point, or None outside. lit(k) is part k's light
    at the centre of the pixel being sampled: the shading steps stay on whole
    pixels and only the edges are smoothed."""
    ds = [p.field(x, y) for p in parts]
    top = -1
    for k in range(len(parts) - 1, -1, -1):
        if ds[k] < 0:
            top = k
            break
    if top < 0:
        return None
    p = parts[top]
    if min(ds) > -ow:
        return p.outline
    v = lit(top)
    r = p.ramp
    i = int(round(v * (len(r) - 1)))
    if p.line and ds[top] > -iw and any(ds[j] < 0 and parts[j].name != p.name for j in range(top)):
        i -= p.line
    return r[max(0, min(len(r) - 1, i))]


def render(size, ow_px, iw_px, ss=8):
    parts = boxed(scene(size))
    unit = 256.0 / size / FIT
    ow, iw = ow_px * unit, iw_px * unit
    margin = 0.75 * unit
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            cx, cy = (px + 0.5) * unit + OX, (py + 0.5) * unit + OY
            ds = [p.field(cx, cy) for p in parts]
            u = min(ds)
            near = any(abs(d) < margin or abs(d + iw) < margin for d in ds) or abs(u + ow) < margin
            cache = {}

            def lit(k):
                if k not in cache:
                    cache[k] = parts[k].light(cx, cy)
                return cache[k]
            if not near:
                c = sample(parts, cx, cy, ow, iw, lit)
                row.append((0, 0, 0, 0) if c is None else SHOWN[c] + (255,))
                continue
            acc = [0, 0, 0, 0]
            for j in range(ss):
                for i in range(ss):
                    sx, sy = (px + (i + 0.5) / ss) * unit + OX, (py + (j + 0.5) / ss) * unit + OY
                    c = sample(parts, sx, sy, ow, iw, lit)
                    if c is not None:
                        r, g, b = SHOWN[c]
                        acc[0] += r
                        acc[1] += g
                        acc[2] += b
                        acc[3] += 1
            n = acc[3]
            if n == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((round(acc[0] / n), round(acc[1] / n), round(acc[2] / n),
                            round(255 * n / (ss * ss))))
        rows.append(row)
    return rows


def render_crisp(size, ss=8):
    """Pixel art from the shapes: each pixel belongs to the part that covers most
    of it (if the shapes cover half of it), shaded at its centre; a one-pixel
    outline round the silhouette, a darker step where a part lies over another.
    Returns (index rows with None for empty, owner rows)."""
    parts = boxed(scene(size))
    unit = 256.0 / size / FIT
    owner = [[-1] * size for _ in range(size)]
    margin = 0.75 * unit
    for py in range(size):
        for px in range(size):
            ds = [p.field((px + 0.5) * unit + OX, (py + 0.5) * unit + OY) for p in parts]
            if all(abs(d) > margin for d in ds):
                # no edge crosses the pixel: the top part at its centre owns it
                owner[py][px] = max([k for k, d in enumerate(ds) if d < 0], default=-1)
                continue
            counts = {}
            for j in range(ss):
                for i in range(ss):
                    x, y = (px + (i + 0.5) / ss) * unit + OX, (py + (j + 0.5) / ss) * unit + OY
                    top = -1
                    for k in range(len(parts) - 1, -1, -1):
                        if parts[k].field(x, y) < 0:
                            top = k
                            break
                    counts[top] = counts.get(top, 0) + 1
            if counts.get(-1, 0) * 2 > ss * ss:
                continue
            counts.pop(-1, None)
            owner[py][px] = max(counts, key=lambda q: (counts[q], q))

    def own(x, y):
        return owner[y][x] if 0 <= x < size and 0 <= y < size else -1

    img = [[None] * size for _ in range(size)]
    for py in range(size):
        for px in range(size):
            k = owner[py][px]
            if k < 0:
                continue
            p = parts[k]
            nb = [own(px + dx, py + dy) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))]
            if min(nb) < 0:
                img[py][px] = p.outline
                continue
            v = p.light((px + 0.5) * unit + OX, (py + 0.5) * unit + OY)
            i = int(round(v * (len(p.ramp) - 1)))
            if p.line and any(0 <= o < k and parts[o].name != p.name for o in nb):
                i -= p.line
            img[py][px] = p.ramp[max(0, min(len(p.ramp) - 1, i))]
    return despeckle(img, owner, parts, ("nest", "bowl")), owner


def despeckle(img, owner, parts, names):
    """A lone pixel of the named parts whose four neighbours share one colour
    takes that colour: the straw texture leaves such specks."""
    size = len(img)
    out = [row[:] for row in img]
    for y in range(1, size - 1):
        for x in range(1, size - 1):
            k = owner[y][x]
            if k < 0 or parts[k].name not in names:
                continue
            nb = {img[y + dy][x + dx] for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))}
            if len(nb) == 1 and None not in nb and img[y][x] not in nb:
                out[y][x] = nb.pop()
    return out


def stamp(img, x0, y0, rows):
    for j, row in enumerate(rows):
        for i, ch in enumerate(row):
            if ch != " ":
                img[y0 + j][x0 + i] = LEGEND[ch]


def to_rgba(img):
    return [[(0, 0, 0, 0) if c is None else SHOWN[c] + (255,) for c in row] for row in img]


# 16 and 32 are placed by hand, one character a pixel (LEGEND)
HAND = {
    16: [
        ".....MM.M.......",
        "....MPRMRM......",
        "...MRRRRRrM.....",
        "...KWWWWWWK.....",
        "..KWWXWWwlK.....",
        ".ByyWWWWwlK.....",
        "..BoWWWWwlK.K...",
        "...MRWWWwlhKWK..",
        "...MrKWWwllKWlK.",
        "....MKWWWlhhKlhK",
        ".....KWWWwllWlhK",
        "..NNNKWWwwwlllhK",
        ".NSYScKWwwwllhgN",
        "NSYYSSYLYYSYYSYN",
        ".NtSSsStSSsSStN.",
        "..NNNNNNNNNNNN..",
    ],
    32: [
        "................................",
        "............MM..................",
        "........MM.MPRM.MM..............",
        ".......MPRMPRRrMPRM.............",
        "......MMRRrMRRrMRRrM............",
        "......MPRrrMrrrMRrM.............",
        "......MRrMWWWWWMMK..............",
        ".......KWWWWWWWwlK..............",
        "......KWWWWwwwlllK..............",
        ".....BoWWXXwllllhgK.............",
        "...BYyoWWXXlllllhgK.............",
        "..ByyyowwwllllllggK.............",
        "...BboowwwlllllhggK.............",
        ".....BbllllllllllhK......K......",
        "......MRrlllllllllhK....KWK.....",
        "......MPRMlllwwwlllK....KWlK.K..",
        "......MRRMlwwwwllllgK...KWlKKWK.",
        ".......MMKlwwwlllllhhK.KwWlKWlK.",
        "..........KwwwlllllllwKKwWlhWlK.",
        "..........KwwwwlllllwwwwwWlhWlK.",
        "..........KwwllllllwwwwwwwlhwhK.",
        "..........KwwwwlllwwwwwwwllllhK.",
        "......NNNNKWWwwwwwwwwllwwllhgK..",
        "....NNSYSSKWWWwwlllllllllllggK..",
        "..NNSYYSNNKWWwwlllllllllllgNNN..",
        ".NSYYSNcccKwwwwllllllllllhNSYSN.",
        ".NLYYNccccKwwwwllllllllllNSYYSN.",
        "..NLYYSYYLLYYSlllllllSYYLYYSSN..",
        "...NSSsSSYSSsSSYYSSsYSSSsSSsN...",
        "....NstssnsstssnsstssnstsstN....",
        "......NNnttnnttnnttnnttnnNN.....",
        "........NNNNNNNNNNNNNNNNN.......",
    ],
}


# by hand over the shapes at 48 and 64: the eye with its glint; at 48 also the
# beak, whose mouth line and lower half are too thin to come out of the shapes,
# and a rounder top to the second lobe of the comb
RETOUCH = {
    48: [(13, 2, [" MM ",
                  "MPPM"]),
         (13, 12, [" XX ",
                   "XWXX",
                   "XXXX",
                   " XX "]),
         (3, 13, ["    BBYy",
                  "  BBYyyo",
                  " BYyyyoo",
                  "ByyyyooO",
                  "BbbbbbbO",
                  " BOoooOO",
                  "   BBBOO"])],
    64: [(18, 17, [" XXX ",
                   "XWWXX",
                   "XWXXX",
                   "XXXXX",
                   " XXX "])],
}


# ----------------------------------------------------------------- preview --

def preview_sheet(path, icons):
    """All six at 1x above 16 to 64 at 4x, on a light and on a dark desktop."""
    gap = 16
    big = [(n, 4) for n in (16, 32, 48, 64)]
    pw = gap + sum(n * z + gap for n, z in big)
    ph = gap + 256 + gap + 64 * 4 + gap
    canvas = []
    for y in range(ph):
        canvas.append([(240, 240, 240)] * pw + [(45, 45, 52)] * pw)

    def put(rows, x0, y0, z):
        for y, row in enumerate(rows):
            for x, (r, g, b, a) in enumerate(row):
                if a == 0:
                    continue
                for j in range(z):
                    line = canvas[y0 + y * z + j]
                    for i in range(z):
                        bg = line[x0 + x * z + i]
                        line[x0 + x * z + i] = tuple((c * a + k * (255 - a) + 127) // 255
                                                     for c, k in zip((r, g, b), bg))
    for panel in (0, pw):
        x = panel + gap
        for n in SIZES:
            put(icons[n], x, gap + 256 - n, 1)
            x += n + gap
        x = panel + gap
        for n, z in big:
            put(icons[n], x, gap + 256 + gap + 64 * 4 - n * z, z)
            x += n * z + gap
    vpng.write_rgb(path, 2 * pw, ph, canvas)


def main():
    args = sys.argv[1:]
    sheet = args[args.index("--preview") + 1] if "--preview" in args else None
    icons = {}
    for size in SIZES:
        if size in HAND:
            rows = to_rgba([[LEGEND[ch] for ch in row] for row in HAND[size]])
        elif size <= 64:
            img = render_crisp(size)[0]
            for x, y, patch in RETOUCH.get(size, []):
                stamp(img, x, y, patch)
            rows = to_rgba(img)
        else:
            # outline and inner line widths in pixels
            rows = render(size, *{128: (2.5, 1.5), 256: (4.5, 2.5)}[size])
        icons[size] = rows
        vpng.write_rgba(os.path.join(HERE, "vorka-%d.png" % size), size, size, rows)
    if sheet:
        preview_sheet(sheet, icons)


if __name__ == "__main__":
    main()

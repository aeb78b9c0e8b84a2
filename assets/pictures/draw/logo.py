#!/usr/bin/env python3
"""Draws the VORKA logo (logo.png, 251 x 33) as bevelled chrome capitals.

The letters are polygons rasterised at 8x.  A distance field gives the bevel,
its slope is lit from the upper left, and the flat faces reflect a chrome
"sky over ground" gradient with its horizon low enough to stay in view when
the nest picture covers the top middle of the logo.  The result is area
averaged to 1x, mapped onto the grey-lavender ramp 1..12 and outlined in 1.
Run: python3 assets/pictures/draw/logo.py [--preview]
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
import manifest  # noqa: E402
import vpng  # noqa: E402

W, H, KEY = manifest.size("logo")
S = 8
OUTLINE = 1
PAL = vpng.load_palette()
RAMP = list(range(1, 13))

TOP, BOT = 1.0, 32.0          # letter body rows 1..31, outline rows 0 and 32
HORIZON = 18.0                # the reflected horizon, below the nest's 15 rows
BEVEL = 2.6                   # bevel width in 1x pixels


def rounded_rect(x0, y0, x1, y1, r, corners="tl tr br bl"):
    """Polygon of a rectangle with the named corners rounded by r."""
    pts = []
    steps = 10

    def arc(cx, cy, a0, a1):
        for i in range(steps + 1):
            a = a0 + (a1 - a0) * i / steps
            pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))

    if "tl" in corners:
        arc(x0 + r, y0 + r, math.pi, 1.5 * math.pi)
    else:
        pts.append((x0, y0))
    if "tr" in corners:
        arc(x1 - r, y0 + r, 1.5 * math.pi, 2 * math.pi)
    else:
        pts.append((x1, y0))
    if "br" in corners:
        arc(x1 - r, y1 - r, 0, 0.5 * math.pi)
    else:
        pts.append((x1, y1))
    if "bl" in corners:
        arc(x0 + r, y1 - r, 0.5 * math.pi, math.pi)
    else:
        pts.append((x0, y1))
    return pts


def rect(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def r_outer():
    # one outline for stem, bowl and leg, so the leg grows out of the bowl's
    # chamfered corner without leaving a notch
    pts = [(102, TOP), (136, TOP)]
    for i in range(1, 11):
        a = 1.5 * math.pi + 0.5 * math.pi * i / 10
        pts.append((136 + 10 * math.cos(a), 11 + 10 * math.sin(a)))
    pts += [(146, 17), (141.5, 22.5), (149, BOT), (136.5, BOT), (128, 25),
            (111, 25), (111, BOT), (102, BOT)]
    return pts


R_OUTER = r_outer()

# Each letter: list of (polygon, +1 add / -1 cut), applied in order.
T, B = TOP, BOT
LETTERS = [
    # V: two thick diagonals meeting in a flat foot
    [([(1, T), (12.5, T), (24.5, 23.5), (36.5, T), (48, T), (31, B), (18, B)], 1)],
    # O: a rounded ring
    [(rounded_rect(51, T, 98, B, 11), 1),
     (rounded_rect(60.5, 9, 88.5, 24, 4.5), -1)],
    # R: stem, bowl reaching low so its counter still shows under the nest,
    # and a leg kicking out to the lower right
    [(R_OUTER, 1),
     (rounded_rect(111, 8.5, 136.5, 17.5, 4, "tr br"), -1)],
    # K: stem and a chevron
    [(rect(152, T, 161, B), 1),
     ([(160, 11), (183, T), (197.5, T), (172.5, 16.5), (197.5, B), (183, B), (160, 22)], 1)],
    # A: a flat-topped triangle, with counter and a gap between the legs
    [([(201.5, B), (216, T), (235, T), (249.5, B)], 1),
     ([(222, 9), (229, 9), (232.5, 18.5), (218.5, 18.5)], -1),
     ([(215, B + 1), (220, 25), (231, 25), (236, B + 1)], -1)],
]


def spans(poly, y):
    """x crossings of the polygon edges at height y, sorted."""
    xs = []
    n = len(poly)
    for i in range(n):
        (x0, y0), (x1, y1) = poly[i], poly[(i + 1) % n]
        if (y0 <= y < y1) or (y1 <= y < y0):
            xs.append(x0 + (y - y0) * (x1 - x0) / (y1 - y0))
    xs.sort()
    return xs


def raster():
    """Mask at S x: 1 inside a letter, 0 outside."""
    w, h = W * S, H * S
    mask = [bytearray(w) for _ in range(h)]
    for sy in range(h):
        y = (sy + 0.5) / S
        row = mask[sy]
        for letter in LETTERS:
            for poly, sign in letter:
                xs = spans(poly, y)
                for a, b in zip(xs[0::2], xs[1::2]):
                    xa = max(0, int(math.ceil(a * S - 0.5)))
                    xb = min(w, int(math.ceil(b * S - 0.5)))
                    if xb > xa:
                        row[xa:xb] = (b"\x01" if sign > 0 else b"\x00") * (xb - xa)
    return mask


def distance(mask):
    """Chamfer distance (in S x pixels) from each inside sample to the outside."""
    w, h = len(mask[0]), len(mask)
    big = 1 << 20
    d = [[0 if not mask[y][x] else big for x in range(w)] for y in range(h)]
    a, b = 3, 4
    for y in range(h):
        row, up = d[y], d[y - 1] if y else None
        for x in range(w):
            v = row[x]
            if v == 0:
                continue
            if x:
                v = min(v, row[x - 1] + a)
            if up is not None:
                v = min(v, up[x] + a)
                if x:
                    v = min(v, up[x - 1] + b)
                if x + 1 < w:
                    v = min(v, up[x + 1] + b)
            else:
                v = min(v, a)  # the picture edge counts as outside
            row[x] = v
    for y in range(h - 1, -1, -1):
        row, dn = d[y], d[y + 1] if y + 1 < h else None
        for x in range(w - 1, -1, -1):
            v = row[x]
            if v == 0:
                continue
            if x + 1 < w:
                v = min(v, row[x + 1] + a)
            if dn is not None:
                v = min(v, dn[x] + a)
                if x + 1 < w:
                    v = min(v, dn[x + 1] + b)
                if x:
                    v = min(v, dn[x - 1] + b)
            row[x] = v
    return [[v / 3.0 for v in row] for row in d]


def sky_ground(y):
    """Chrome reflection on a flat face, by 1x row: a sky brightening down to
    the horizon, then dark ground brightening towards the bottom."""
    if y < HORIZON:
        t = (y - TOP) / (HORIZON - TOP)
        return 0.40 + 0.45 * t ** 1.2
    t = (y - HORIZON) / (BOT - HORIZON)
    return 0.16 + 0.42 * t ** 0.9


def shade(mask, dist):
    w, h = W * S, H * S
    bw = BEVEL * S
    L = (-0.62, -0.62, 0.48)
    n = math.sqrt(sum(c * c for c in L))
    L = tuple(c / n for c in L)
    val = [[0.0] * w for _ in range(h)]
    for y in range(h):
        for x in range(w):
            if not mask[y][x]:
                continue
            dv = dist[y][x]
            if dv >= bw:
                val[y][x] = sky_ground(y / S)
                continue
            # slope of the bevel from the distance field
            gx = dist[y][min(w - 1, x + 2)] - dist[y][max(0, x - 2)]
            gy = dist[min(h - 1, y + 2)][x] - dist[max(0, y - 2)][x]
            g = math.hypot(gx, gy) or 1.0
            gx, gy = gx / g, gy / g
            # normal leans outward, i.e. against the distance gradient
            nx, ny, nz = -gx * 0.8, -gy * 0.8, 0.6
            lit = nx * L[0] + ny * L[1] + nz * L[2]
            v = 0.48 + 0.8 * (lit - 0.29) / 0.71
            val[y][x] = max(0.0, min(1.0, v))
    return val


def reduce(mask, val):
    cells = []
    for py in range(H):
        row = []
        for px in range(W):
            cov, tot = 0, 0.0
            for sy in range(py * S, py * S + S):
                mr, vr = mask[sy], val[sy]
                for sx in range(px * S, px * S + S):
                    if mr[sx]:
                        cov += 1
                        tot += vr[sx]
            row.append((tot / cov if cov else 0.0, cov / (S * S)))
        cells.append(row)
    return cells


def to_index(v):
    # spread 0..1 over the ramp, 1 kept for the outline
    return max(2, min(12, 2 + int(round(v * 10))))


def build():
    mask = raster()
    dist = distance(mask)
    val = shade(mask, dist)
    cells = reduce(mask, val)
    img = [[KEY] * W for _ in range(H)]
    for y in range(H):
        for x in range(W):
            v, cov = cells[y][x]
            if cov >= 0.5:
                img[y][x] = to_index(v)
    # outline: key pixels sharing an edge with a letter pixel, which keeps
    # the line one pixel thin on the diagonals
    out = []
    for y in range(H):
        for x in range(W):
            if img[y][x] != KEY:
                continue
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                nx, ny = x + dx, y + dy
                if 0 <= nx < W and 0 <= ny < H and img[ny][nx] not in (KEY, OUTLINE):
                    out.append((x, y))
                    break
    for x, y in out:
        img[y][x] = OUTLINE
    apply_fixes(img)
    return img


FIXES = []


def apply_fixes(img):
    for x, y, v in FIXES:
        img[y][x] = v


def main():
    img = build()
    bad = {v for r in img for v in r if v != KEY and v not in RAMP}
    assert not bad, f"colours outside 1..12: {sorted(bad)}"
    vpng.write_indexed(os.path.join(HERE, "..", "logo.png"), W, H, img)
    if "--preview" in sys.argv:
        vpng.preview("/tmp/logo_4x.png", W, H, img, 4, KEY)
        # with the nest's rows blanked, to judge what stays readable
        cut = [[(KEY if (79 <= x <= 155 and y < 15) else v) for x, v in enumerate(r)] for y, r in enumerate(img)]
        vpng.preview("/tmp/logo_cut_4x.png", W, H, cut, 4, KEY, background=(0, 0, 0))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Draws the flying egg (egg.png) and the fried egg it becomes (fried_egg.png).

Both are rendered at 8x with a light from the upper left, area-averaged down,
mapped onto short palette ramps and then cleaned up by hand at 1x.
Run: python3 assets/pictures/draw/eggs.py [--preview]
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
import manifest  # noqa: E402
import vpng  # noqa: E402

PICTURES = os.path.join(HERE, "..")
SS = 8
EGG_W, EGG_H, KEY = manifest.size("egg")
BIG_W, BIG_H, _ = manifest.size("fried_egg")
PAL = vpng.load_palette()

# Light from the upper left and a little in front of the picture.
LIGHT = (-0.55, -0.62, 0.56)
_n = math.sqrt(sum(c * c for c in LIGHT))
LIGHT = tuple(c / _n for c in LIGHT)


def lum(i):
    return vpng.shown(PAL[i])[0]


def render(w, h, shade):
    """shade(x, y) -> (value, inside) at sub-pixel positions; returns per-pixel
    (average value over covered samples, coverage)."""
    out = []
    for py in range(h):
        row = []
        for px in range(w):
            tot, cnt = None, 0
            for sy in range(SS):
                for sx in range(SS):
                    v = shade(px + (sx + 0.5) / SS, py + (sy + 0.5) / SS)
                    if v is None:
                        continue
                    cnt += 1
                    if tot is None:
                        tot = list(v) if isinstance(v, tuple) else [v]
                    else:
                        vv = v if isinstance(v, tuple) else (v,)
                        for k in range(len(tot)):
                            tot[k] += vv[k]
            cov = cnt / (SS * SS)
            row.append((tuple(t / cnt for t in tot) if cnt else None, cov))
        out.append(row)
    return out


def neighbours4(img, x, y, w, h):
    for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
        nx, ny = x + dx, y + dy
        yield (img[ny][nx] if 0 <= nx < w and 0 <= ny < h else KEY), dx, dy


def drop_strays(img, w, h):
    """Removes lone pixels that hang on by a corner or a single edge."""
    changed = True
    while changed:
        changed = False
        for y in range(h):
            for x in range(w):
                if img[y][x] == KEY:
                    continue
                filled = sum(1 for v, _, _ in neighbours4(img, x, y, w, h) if v != KEY)
                if filled <= 1:
                    img[y][x] = KEY
                    changed = True


def apply(img, fixes):
    for x, y, v in fixes:
        img[y][x] = v


# ---------------------------------------------------------------- the egg

# Greys from dark to white, one palette step apart.
EGG_RAMP = [2, 3, 252, 244, 6, 18, 20, 22, 24, 26, 28, 30, 247]
EGG_RIM_LIGHT = 245   # rim on the lit side: still reads against a white egg behind
EGG_RIM_DARK = 252      # rim on the shadow side


def egg_halfwidth(t):
    """t in -1 (top) .. 1 (bottom); the egg is fuller below its middle."""
    if abs(t) >= 1:
        return 0.0
    return math.sqrt(1 - t * t) * (1 + 0.2 * t)


def draw_egg():
    cx, cy = 8.0, 9.5
    ry = 9.45
    rx = 7.2

    def shade(x, y):
        t = (y - cy) / ry
        hw = egg_halfwidth(t) * rx
        if hw <= 0 or abs(x - cx) > hw:
            return None
        u = (x - cx) / hw  # -1..1 across the egg at this height
        nx = u * math.sqrt(max(0.0, 1 - t * t)) * 0.95
        ny = t * 0.95 + 0.1 * (1 - abs(u))
        nz2 = 1 - nx * nx - ny * ny
        nz = math.sqrt(nz2) if nz2 > 0 else 0.0
        nl = max(0.0, nx * LIGHT[0] + ny * LIGHT[1] + nz * LIGHT[2])
        # reflect for a soft specular spot
        rz = 2 * nl * nz - LIGHT[2]
        specular = max(0.0, rz) ** 10
        v = 0.20 + 0.72 * nl + 0.25 * specular
        # bounce light from below keeps the shadow side from going flat
        v += 0.08 * max(0.0, ny) * max(0.0, nx)
        return min(1.0, v)

    cells = render(EGG_W, EGG_H, shade)
    img = [[KEY] * EGG_W for _ in range(EGG_H)]
    for y in range(EGG_H):
        for x in range(EGG_W):
            v, cov = cells[y][x]
            if cov < 0.42:
                continue
            target = 85 + v[0] * 170
            img[y][x] = min(EGG_RAMP[4:], key=lambda i: abs(lum(i) - target))
    drop_strays(img, EGG_W, EGG_H)
    # Rim: every edge pixel darkens, more so on the side away from the light.
    rim = []
    for y in range(EGG_H):
        for x in range(EGG_W):
            if img[y][x] == KEY:
                continue
            out = [(dx, dy) for v, dx, dy in neighbours4(img, x, y, EGG_W, EGG_H) if v == KEY]
            if not out:
                continue
            facing = sum(dx * LIGHT[0] + dy * LIGHT[1] for dx, dy in out)
            rim.append((x, y, EGG_RIM_LIGHT if facing > 0.1 else (244 if facing > -0.6 else EGG_RIM_DARK)))
    apply(img, rim)
    return img


# ---------------------------------------------------------------- the fried egg

WHITE_RAMP = [252, 6, 18, 20, 22, 24, 26, 28, 30, 31]
YOLK_RAMP = [149, 126, 97, 98, 53, 40, 33]


LOBES = [(0.06, 2, 0.5), (0.07, 3, 4.0), (0.03, 5, 1.0)]


def draw_fried_egg():
    cx, cy = 14.3, 12.8
    # albumen outline: a lumpy circle, squashed a little for the viewing angle
    lobes = LOBES

    def white_r(a):
        return 13.2 * (1 + sum(k * math.sin(n * a + p) for k, n, p in lobes))

    yx, yy, yr = 12.7, 10.9, 5.7      # yolk sits off centre, towards the light
    squash = 0.9

    def shade(x, y):
        dx, dy = x - cx, (y - cy) / squash
        a = math.atan2(dy, dx)
        d = math.hypot(dx, dy)
        R = white_r(a) - 0.4
        ex, ey = x - yx, (y - yy) / 0.94
        ed = math.hypot(ex, ey)
        if ed < yr:
            # the yolk: a glossy dome
            nx, ny = ex / yr, ey / yr
            nz = math.sqrt(max(0.0, 1 - nx * nx - ny * ny))
            nl = max(0.0, nx * LIGHT[0] + ny * LIGHT[1] + nz * LIGHT[2])
            rz = 2 * nl * nz - LIGHT[2]
            specular = max(0.0, rz) ** 30
            return ("y", 0.2 + 0.64 * nl + 0.6 * specular)
        if d > R:
            return None
        # albumen: flat and white, swelling up around the yolk, thin and
        # greyer towards its frilly edge
        edge = (R - d) / 3.0
        v = 0.72 + 0.2 * min(1.0, edge)
        swell = max(0.0, 1 - (ed - yr) / 3.5)
        # the swell catches light on the upper-left and shades lower-right
        if ed > 0:
            facing = -(ex * LIGHT[0] + ey * LIGHT[1]) / ed
            v += 0.22 * swell * (-facing)
        # yolk casts a soft shadow down and to the right
        sx, sy = x - (yx + 1.6), (y - (yy + 1.9)) / 0.94
        if math.hypot(sx, sy) < yr + 0.3:
            v -= 0.22
        # rim shading: lit on the upper-left of the blob, darker lower-right
        if d > 0:
            f = (dx * LIGHT[0] + dy * LIGHT[1]) / d
            if edge < 1:
                v -= (1 - edge) * (0.25 - 0.2 * f)
        return ("w", max(0.0, min(1.0, v)))

    # render keeping yolk and albumen apart
    img = [[KEY] * BIG_W for _ in range(BIG_H)]
    for py in range(BIG_H):
        for px in range(BIG_W):
            parts = {"y": [], "w": []}
            for sy in range(SS):
                for sx in range(SS):
                    r = shade(px + (sx + 0.5) / SS, py + (sy + 0.5) / SS)
                    if r:
                        parts[r[0]].append(r[1])
            ny, nw = len(parts["y"]), len(parts["w"])
            if ny + nw < 0.45 * SS * SS:
                continue
            if ny >= nw:
                v = sum(parts["y"]) / ny
                img[py][px] = YOLK_RAMP[min(len(YOLK_RAMP) - 1, int(v * len(YOLK_RAMP)))]
            else:
                v = sum(parts["w"]) / nw
                target = 70 + v * 185
                img[py][px] = min(WHITE_RAMP, key=lambda i: abs(lum(i) - target))
    drop_strays(img, BIG_W, BIG_H)
    # dark rim round the albumen so it sits on black with a crisp edge
    rim = []
    for y in range(BIG_H):
        for x in range(BIG_W):
            if img[y][x] == KEY or img[y][x] in YOLK_RAMP:
                continue
            out = [(dx, dy) for v, dx, dy in neighbours4(img, x, y, BIG_W, BIG_H) if v == KEY]
            if out:
                facing = sum(dx * LIGHT[0] + dy * LIGHT[1] for dx, dy in out)
                rim.append((x, y, 18 if facing > 0.1 else (6 if facing > -0.6 else 252)))
    # yolk edge facing away from the light sinks one step so the dome rounds off
    for y in range(BIG_H):
        for x in range(BIG_W):
            v = img[y][x]
            if v not in YOLK_RAMP:
                continue
            if any(n not in YOLK_RAMP and dx + dy > 0 for n, dx, dy in neighbours4(img, x, y, BIG_W, BIG_H)):
                rim.append((x, y, YOLK_RAMP[max(0, YOLK_RAMP.index(v) - 1)]))
    apply(img, rim)
    return img


def check(img, w, h, key, allowed):
    assert len(img) == h and all(len(r) == w for r in img)
    bad = {v for r in img for v in r if v != key and v not in allowed}
    assert not bad, f"colours outside the allowed set: {sorted(bad)}"


def main():
    prev = "--preview" in sys.argv
    egg = draw_egg()
    check(egg, EGG_W, EGG_H, KEY, set([2, 3, 6, 9, 252] + list(range(16, 31)) + list(range(243, 248))))
    vpng.write_indexed(os.path.join(PICTURES, "egg.png"), EGG_W, EGG_H, egg)
    big = draw_fried_egg()
    check(big, BIG_W, BIG_H, KEY, set([2, 3, 6, 7, 8, 9, 251, 252, 253, 254] + list(range(16, 32))
                                      + list(range(242, 248)) + YOLK_RAMP))
    vpng.write_indexed(os.path.join(PICTURES, "fried_egg.png"), BIG_W, BIG_H, big)
    if prev:
        vpng.preview("/tmp/egg_4x.png", EGG_W, EGG_H, egg, 8, KEY)
        vpng.preview("/tmp/fried_egg_4x.png", BIG_W, BIG_H, big, 8, KEY)
        for row in egg:
            print(" ".join("  ." if v == KEY else f"{v:3d}" for v in row))


if __name__ == "__main__":
    main()

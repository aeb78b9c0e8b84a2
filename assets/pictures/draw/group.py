"""Draws the opening group: the nest (nest.png), the straw tuft that goes over
the hen's feet (tuft.png) and the hen in two frames (hen1.png, hen2.png).

The three are designed together in the nest's coordinates: the tuft is cut out of
the nest's own front rim, so where no hen is in front of it, it is invisible, and
where the hen stands in the nest it hides her belly and feet behind the rim.

Run: python3 assets/pictures/draw/group.py [--preview DIR]
"""
import math
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PICTURES = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(PICTURES, "..", "tools"))
import manifest  # noqa: E402
from sdf import sd_poly, smooth_union  # noqa: E402
import vpng  # noqa: E402

PAL = vpng.load_palette()

NEST_W, NEST_H, NEST_KEY = manifest.size("nest")
TUFT_W, TUFT_H, TUFT_KEY = manifest.size("tuft")
TUFT_AT = (18, 19)          # tuft's top-left inside the nest
HEN_W, HEN_H, HEN_KEY = manifest.size("hen")
HEN_AT = (8, -16)           # hen's top-left relative to the nest in the opening picture

# Light comes from the upper left and a little from the front.
_L = (-0.55, -0.62, 0.56)
_n = math.sqrt(sum(c * c for c in _L))
LIGHT = tuple(c / _n for c in _L)


def ramp_pick(ramp, v):
    """v in 0..1 -> an entry of the ramp (dark to light)."""
    i = int(round(v * (len(ramp) - 1)))
    return ramp[max(0, min(len(ramp) - 1, i))]


# ---------------------------------------------------------------- the nest --

# dark -> light; straw is golden, twigs browner, the inside of the bowl dark
STRAW = [176, 166, 149, 202, 52, 40]
TWIG = [251, 176, 166, 189, 219]
CAVITY = [251, 176, 166, 182]
THREAD = [147, 147, 68, 68, 67]  # a red thread the bird wove in
ORANGE = [176, 148, 125, 70, 70]

NCX = 38.5          # nest centre (continuous coordinates)
RIM_CY, RIM_RX, RIM_RY = 12.5, 37.0, 9.0
CAV_CY, CAV_RX, CAV_RY = 13.2, 27.5, 6.6
BOWL_CY, BOWL_RX, BOWL_RY = 12.5, 37.0, 21.5


def _ell(x, y, cx, cy, rx, ry):
    return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2


def _bowl(px, py):
    # a bowl that is a little flatter at the bottom than an ellipse
    u = (px - NCX) / BOWL_RX
    v = (py - BOWL_CY) / BOWL_RY
    return abs(u) ** 2.2 + abs(v) ** 2.4


def nest_region(x, y):
    """'out', 'cavity', 'rim' (front or back roll of the rim) or 'bowl'."""
    px, py = x + 0.5, y + 0.5
    if _ell(px, py, NCX, CAV_CY, CAV_RX, CAV_RY) < 1.0:
        return "cavity"
    if _ell(px, py, NCX, RIM_CY, RIM_RX, RIM_RY) < 1.0:
        return "rim"
    if py > BOWL_CY and _bowl(px, py) < 1.0:
        return "bowl"
    return "out"


def rim_across(px, py):
    """0 at the cavity's edge .. 1 at the rim's outside."""
    e_in = math.sqrt(_ell(px, py, NCX, CAV_CY, CAV_RX, CAV_RY))
    e_out = math.sqrt(_ell(px, py, NCX, RIM_CY, RIM_RX, RIM_RY))
    return (e_in - 1.0) / max(0.05, (e_in - 1.0) + (1.0 - e_out))


def nest_light(x, y, region):
    px, py = x + 0.5, y + 0.5
    u = (px - NCX) / RIM_RX
    if region == "bowl":
        v = (py - BOWL_CY) / BOWL_RY
        # brightest just under the rim on the left, darker to the bottom and right
        return max(0.0, min(1.0, 0.78 - 0.30 * u - 0.45 * v * v))
    if region == "rim":
        t = rim_across(px, py)
        crest = 1.0 - abs(t - 0.35) * 1.6
        front = 0.08 if py > CAV_CY else -0.08
        return max(0.0, min(1.0, 0.40 + 0.45 * crest - 0.28 * u + front))
    if region == "cavity":
        cu = (px - NCX) / CAV_RX
        cv = (py - CAV_CY) / CAV_RY
        # the inner right wall faces the light; the front part lies in the rim's shadow
        return max(0.0, min(1.0, 0.30 + 0.40 * cu - 0.40 * cv))
    return 0.0



def rim_strand(a, t0, count, dt, da):
    """Points of one strand laid round the rim, from the cavity's edge
    outwards (t) while turning round the nest (a)."""
    pts = []
    for k in range(count):
        t = t0 + k * dt
        rx_c = CAV_RX + (RIM_RX - CAV_RX) * t
        ry_c = CAV_RY + (RIM_RY - CAV_RY) * t
        cy_c = CAV_CY + (RIM_CY - CAV_CY) * t
        aa = a + k * da
        pts.append((NCX + rx_c * math.cos(aa), cy_c + ry_c * math.sin(aa)))
    return pts

def draw_nest():
    rnd = random.Random(11)
    reg = [[nest_region(x, y) for x in range(NEST_W)] for y in range(NEST_H)]
    img = [[NEST_KEY] * NEST_W for _ in range(NEST_H)]
    # the gaps between straws: dark
    val = [[None] * NEST_W for _ in range(NEST_H)]
    mat = [[None] * NEST_W for _ in range(NEST_H)]
    for y in range(NEST_H):
        for x in range(NEST_W):
            r = reg[y][x]
            if r != "out":
                mat[y][x] = "cav" if r == "cavity" else "gap"
                val[y][x] = nest_light(x, y, r)

    def put(x, y, m, bias, regions):
        if 0 <= x < NEST_W and 0 <= y < NEST_H and reg[y][x] in regions:
            mat[y][x] = m
            val[y][x] = max(0.0, min(1.0, nest_light(x, y, reg[y][x]) + bias))

    def poly(points, m, bias, regions):
        last = None
        n = len(points)
        for i, (x, y) in enumerate(points):
            p = (int(math.floor(x)), int(math.floor(y)))
            if p != last:
                end = min(i, n - 1 - i)
                put(p[0], p[1], m, bias - (0.12 if end == 0 else 0.0), regions)
                last = p

    # bowl: straws along its contours; seen from a little above each contour is
    # the lower half of an ellipse, so the straws smile
    for k in range(17):
        d = 0.28 + 0.72 * k / 16.0
        yc = BOWL_CY + d * (BOWL_RY - 1.5) - 2.5
        hw = BOWL_RX * max(0.05, 1 - d ** 2.4) ** (1 / 2.2) + 1.0
        sag = 2.5 + 2.0 * (1 - d)
        x = NCX - hw - 1 + rnd.uniform(0, 5)
        while x < NCX + hw + 1:
            length = rnd.uniform(6, 15)
            tilt = rnd.uniform(-0.12, 0.12)
            pts = []
            for j in range(int(length * 3)):
                xx = x + j / 3.0
                uu = max(-1.0, min(1.0, (xx - NCX) / hw))
                yy = yc + sag * math.sqrt(1 - uu * uu) + tilt * (xx - x - length / 2)
                pts.append((xx, yy))
            m = "straw" if rnd.random() < 0.72 else "twig"
            poly(pts, m, rnd.choice([-0.14, -0.04, 0.04, 0.1, 0.18]), ("bowl",))
            x += length + rnd.uniform(1.0, 3.5)
    # the rim: a twisted roll, short straws all slanting the same way round it
    for i in range(150):
        a = 2 * math.pi * i / 150 + rnd.uniform(-0.01, 0.01)
        t0 = rnd.uniform(-0.05, 0.15)
        pts = rim_strand(a, t0, 14, 0.075, 0.022)
        if i % 2:
            continue
        m = "straw" if rnd.random() < 0.8 else "twig"
        poly(pts, m, rnd.choice([-0.08, 0.0, 0.08, 0.14]), ("rim",))

    # a few orange straws on the front rim
    for i in range(5):
        a = math.radians(50 + 80 * i / 4 + rnd.uniform(-4, 4))
        t0 = rnd.uniform(0.0, 0.2)
        pts = rim_strand(a, t0, 9, 0.08, 0.02)
        poly(pts, "orange", 0.05, ("rim",))
    # a red thread woven round the bowl, in and out of the straw
    for j in range(8, 52):
        xx = NCX - 29 + j
        uu = (xx - NCX) / 33.0
        yy = 26.0 + 3.0 * math.sqrt(max(0.0, 1 - uu * uu)) + 0.6 * math.sin(j * 0.9)
        if (j // 5) % 3 == 2:
            continue
        p = (int(xx), int(yy))
        if reg[p[1]][p[0]] == "bowl":
            mat[p[1]][p[0]] = "thread"
            val[p[1]][p[0]] = nest_light(p[0], p[1], "bowl") + 0.15
            # a glint where the thread comes out over the straw
            if j % 15 == 6 and 20 < xx < 56:
                val[p[1]][p[0]] = 1.0

    # straws sticking out of the outline (outward from the nest's middle)
    strays = [(-0.5, 30, 5, -1), (-0.35, 33, 4, 1), (0.3, 33, 5, 0), (0.55, 30, 4, 1),
              (0.95, 20, 5, 0), (-0.97, 18, 5, 0), (-0.8, 26, 4, -1), (0.8, 26, 5, 1),
              (-0.2, 34, 3, 1), (-0.55, 4, 4, 1), (0.6, 5, 3, -1)]
    for uu, yy, ln, lean in strays:
        x0 = NCX + uu * RIM_RX
        dx = 1 if uu > 0 else -1
        for j in range(-2, ln):
            if yy < 10:     # from the top of the back rim: sticking up
                px, py = int(x0 + lean * j * 0.6), int(yy + 2 - j)
            else:
                px, py = int(x0 + dx * j * 0.9), int(yy + lean * j * 0.4 + (j * 0.5 if yy > 28 else 0))
            if 0 <= px < NEST_W and 0 <= py < NEST_H and reg[py][px] != "cavity":
                if reg[py][px] == "out":
                    reg[py][px] = "stray"
                mat[py][px] = "straw"
                val[py][px] = 0.62 - 0.25 * uu - 0.04 * max(0, j)

    # straw ends that only touch the nest at a corner read as specks: drop them
    for _ in range(2):
        for y in range(NEST_H):
            for x in range(NEST_W):
                if reg[y][x] == "stray" and not any(
                        0 <= x + dx < NEST_W and 0 <= y + dy < NEST_H and reg[y + dy][x + dx] != "out"
                        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))):
                    reg[y][x] = "out"
                    mat[y][x] = None

    def region(x, y):
        if 0 <= x < NEST_W and 0 <= y < NEST_H:
            return reg[y][x]
        return "out"

    for y in range(NEST_H):
        for x in range(NEST_W):
            m = mat[y][x]
            if m is None:
                continue
            v = val[y][x]
            r = reg[y][x]
            if r == "bowl" and region(x, y - 1) == "rim":
                # the front roll of the rim throws a shadow on the bowl
                m, v = "gap", v * 0.4
            if r in ("bowl", "rim") and any(region(x + dx, y + dy) == "out"
                                            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))):
                lit = (x - NCX) < -10 and y < 16
                v = v - (0.12 if lit else 0.45)
            if m == "gap":
                img[y][x] = ramp_pick(TWIG, v * 0.6)
            elif m == "cav":
                img[y][x] = ramp_pick(CAVITY, v)
            elif m == "thread":
                img[y][x] = ramp_pick(THREAD, v)
            elif m == "orange":
                img[y][x] = ramp_pick(ORANGE, v)
            else:
                img[y][x] = ramp_pick(STRAW if m == "straw" else TWIG, v)
    return img, reg


def draw_tuft(nest, reg):
    """The nest's front rim and bowl inside the tuft's box, cut out of the nest
    itself so that it fits over it seamlessly; a few straws poke up over the hen."""
    tx, ty = TUFT_AT
    img = [[TUFT_KEY] * TUFT_W for _ in range(TUFT_H)]
    for y in range(TUFT_H):
        for x in range(TUFT_W):
            r = reg[ty + y][tx + x]
            if r in ("rim", "bowl", "stray"):
                img[y][x] = nest[ty + y][tx + x]
    return img


# ----------------------------------------------------------------- the hen --

WHITE = [3, 252, 6, 19, 23, 27, 29, 31]
COMB = [249, 123, 68, 68, 68]
BEAK = [148, 125, 70, 71]
LEGS = [148, 125, 70, 70, 71]
MOUTH = [249, 248]
RAMPS = {"white": WHITE, "comb": COMB, "beak": BEAK, "legs": LEGS, "mouth": MOUTH}


def sd_ellipse(cx, cy, rx, ry, rot=0.0):
    c, s = math.cos(math.radians(rot)), math.sin(math.radians(rot))

    def f(x, y):
        dx, dy = x - cx, y - cy
        lx, ly = dx * c + dy * s, -dx * s + dy * c
        q = math.hypot(lx / rx, ly / ry)
        return (q - 1.0) * min(rx, ry)
    return f


def sd_segment(ax, ay, bx, by, r):
    def f(x, y):
        ex, ey = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * ex + (y - ay) * ey) / (ex * ex + ey * ey)))
        return math.hypot(x - ax - t * ex, y - ay - t * ey) - r
    return f


class Part:
    """One shape of one material; `round` is how far in its surface keeps curving."""

    def __init__(self, name, ramp, field, round_=5.0, bias=0.0, edge=2):
        self.name, self.ramp, self.field = name, ramp, field
        self.round, self.bias, self.edge = round_, bias, edge

    def height(self, x, y):
        s = -self.field(x, y)
        if s <= 0:
            return 0.0
        t = min(s, self.round) / self.round
        return self.round * math.sqrt(1 - (1 - t) ** 2)

    def light(self, x, y):
        e = 0.5
        hx = (self.height(x + e, y) - self.height(x - e, y)) / (2 * e)
        hy = (self.height(x, y + e) - self.height(x, y - e)) / (2 * e)
        n = (-hx, -hy, 1.0)
        ln = math.sqrt(sum(c * c for c in n))
        d = sum(a * b for a, b in zip(n, LIGHT)) / ln
        return max(0.0, min(1.0, 0.18 + 0.85 * max(0.0, d) + self.bias))


def render(parts, w, h, key, ss=8):
    """Supersamples the parts (later ones on top) and shades each pixel of the part
    that covers most of it. Returns (image, part-index map)."""
    img = [[key] * w for _ in range(h)]
    owner = [[-1] * w for _ in range(h)]
    for y in range(h):
        for x in range(w):
            counts = {}
            for j in range(ss):
                for i in range(ss):
                    sx, sy = x + (i + 0.5) / ss, y + (j + 0.5) / ss
                    top = -1
                    for k in range(len(parts) - 1, -1, -1):
                        if parts[k].field(sx, sy) < 0:
                            top = k
                            break
                    counts[top] = counts.get(top, 0) + 1
            filled = ss * ss - counts.get(-1, 0)
            if filled * 2 < ss * ss:
                continue
            counts.pop(-1, None)
            k = max(counts, key=lambda q: (counts[q], q))
            owner[y][x] = k
    levels = [[0.0] * w for _ in range(h)]
    for y in range(h):
        for x in range(w):
            k = owner[y][x]
            if k >= 0:
                levels[y][x] = parts[k].light(x + 0.5, y + 0.5)
    for y in range(h):
        for x in range(w):
            k = owner[y][x]
            if k < 0:
                continue
            p = parts[k]
            step = 0
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                nx, ny = x + dx, y + dy
                o = owner[ny][nx] if 0 <= nx < w and 0 <= ny < h else -1
                if o < 0:
                    step = max(step, p.edge)
                elif o < k and parts[o].name != p.name:
                    step = max(step, 1)
            r = p.ramp
            i = int(round(levels[y][x] * (len(r) - 1))) - step
            img[y][x] = r[max(0, min(len(r) - 1, i))]
    return img, owner


def hen_parts(flap):
    head = sd_ellipse(15.5, 10.2, 5.6, 5.4)
    neck = sd_ellipse(18.5, 17.5, 6.2, 8.0, -25)
    breast = sd_ellipse(22.5, 26.5, 10.5, 10.5)
    belly = sd_ellipse(31.5, 28.0, 15.5, 10.5, -8)
    rump = sd_ellipse(41.0, 22.5, 8.0, 6.5, -20)
    body = smooth_union([head, neck, breast, belly, rump], 4.0)
    parts = [
        Part("legs", LEGS, sd_segment(27.5, 36.0, 27.0, 41.0, 1.1), 1.5, 0.1, 1),
        Part("legs", LEGS, sd_segment(34.5, 36.0, 35.0, 41.0, 1.1), 1.5, -0.1, 1),
    ]
    tail = [((45.5, 12.0, 2.9, 9.0, 12), 0.0), ((49.0, 11.5, 3.0, 9.5, 28), 0.05),
            ((52.0, 14.5, 3.0, 8.5, 45), 0.0), ((53.5, 19.5, 2.8, 6.5, 65), -0.05)]
    for (cx, cy, rx, ry, rot), b in tail:
        parts.append(Part("tail", WHITE, sd_ellipse(cx, cy, rx, ry, rot), 2.5, b))
    comb = smooth_union([sd_ellipse(11.6, 4.4, 1.9, 2.2), sd_ellipse(14.4, 2.6, 2.0, 2.5),
                         sd_ellipse(17.5, 2.5, 1.9, 2.4), sd_ellipse(20.2, 4.4, 1.7, 2.0),
                         sd_ellipse(16.0, 6.0, 5.6, 2.0)], 0.8)
    parts.append(Part("comb", COMB, comb, 2.0, 0.05, 1))
    if flap:
        parts.append(Part("farwing", WHITE, smooth_union([
            sd_ellipse(25.5, 10.5, 3.6, 8.5, -12), sd_ellipse(23.5, 5.0, 2.0, 5.0, -25)], 2.0),
            3.0, -0.3))
    parts.append(Part("body", WHITE, body, 7.0, 0.05))
    parts.append(Part("wattle", COMB, smooth_union([sd_ellipse(11.2, 15.2, 2.0, 3.0),
                                                   sd_ellipse(13.2, 15.6, 1.6, 2.4)], 1.0), 2.0, 0.0, 1))
    if flap:
        parts.append(Part("mouth", MOUTH, sd_poly([(11.2, 10.0), (6.0, 11.0), (11.2, 12.2)]), 1.0, 0.2, 0))
        parts.append(Part("beak", BEAK, sd_poly([(11.3, 7.9), (7.0, 8.6), (4.6, 10.2), (11.3, 10.6)]), 1.5, 0.1, 1))
        parts.append(Part("beak", BEAK, sd_poly([(11.3, 11.6), (7.5, 12.3), (11.0, 13.2)]), 1.5, -0.1, 1))
    else:
        parts.append(Part("beak", BEAK, sd_poly([(11.3, 7.9), (7.0, 8.6), (4.6, 10.4), (11.3, 10.9)]), 1.5, 0.1, 1))
        parts.append(Part("beak", BEAK, sd_poly([(11.3, 10.9), (6.0, 11.0), (11.0, 12.4)]), 1.5, -0.1, 1))
    if not flap:
        wing = [((40.0, 28.5, 8.5, 3.6, -14), -0.1), ((35.5, 27.0, 9.5, 5.2, -8), -0.05),
                ((30.5, 24.5, 8.0, 5.4, -4), 0.05)]
        for (cx, cy, rx, ry, rot), b in wing:
            parts.append(Part("wing", WHITE, sd_ellipse(cx, cy, rx, ry, rot), 3.0, b))
    return parts


# the raised near wing, seen from below, as a fan round the shoulder: each
# feather is (centre angle from upright, leaning back, degrees; half width; length)
WING_AT = (31.0, 20.0)
WING_FEATHERS = [(-2, 11.0, 17.5), (20, 11.0, 17.0), (42, 11.0, 15.0), (62, 9.0, 12.5)]
COVERT = (5.5, 7.0)         # radius of the coverts over the feathers' roots: back, front


def wing_hit(x, y):
    """-1 outside the wing, 0 on the coverts, i + 1 on feather i; with the
    position across the feather (-1 front edge .. 1 back edge)."""
    dx, dy = x - WING_AT[0], y - WING_AT[1]
    r = math.hypot(dx, dy)
    th = math.degrees(math.atan2(dx, -dy))
    # the shoulder: a round base that sinks into the body
    if math.hypot(dx / 4.6, (dy + 2.0) / 4.2) < 1.0:
        return 0, 0.0
    for i, (c, hw, ln) in enumerate(WING_FEATHERS):
        u = (th - c) / hw
        if -1.0 <= u < 1.0 and dy < 1.0:
            f = (th - WING_FEATHERS[0][0]) / (WING_FEATHERS[-1][0] - WING_FEATHERS[0][0])
            cov = COVERT[1] + (COVERT[0] - COVERT[1]) * f
            # coverts end in small round tips too
            if r < cov + 1.3 * (1 - u * u):
                return 0, u
            if r < ln - 2.2 * u * u:
                return i + 1, u
    return -1, 0.0


def paint_raised_wing(img, owner, parts):
    """Paints the raised near wing over the rendered hen. It would be as white as
    the body and the tail behind it, so it is shaded as its underside: light
    coverts, grey feathers each with a lit front edge and a shadow where the one
    in front overlaps it, a dark outline behind and a shadow on the body under it."""
    w, h, ss = HEN_W, HEN_H, 4
    hit = [[-1] * w for _ in range(h)]
    across = [[0.0] * w for _ in range(h)]
    for y in range(h):
        for x in range(w):
            n = sum(wing_hit(x + (i + 0.5) / ss, y + (j + 0.5) / ss)[0] >= 0
                    for j in range(ss) for i in range(ss))
            if n * 2 >= ss * ss:
                k, u = wing_hit(x + 0.5, y + 0.5)
                if k < 0:       # the centre just misses: take the nearest part
                    k, u = max((wing_hit(x + (i + 0.5) / ss, y + (j + 0.5) / ss)
                                for j in range(ss) for i in range(ss)), key=lambda q: q[0])
                hit[y][x], across[y][x] = k, u

    def at(x, y):
        return hit[y][x] if 0 <= x < w and 0 <= y < h else -1

    def body(x, y):
        return 0 <= x < w and 0 <= y < h and owner[y][x] >= 0 and \
            parts[owner[y][x]].name in ("body", "tail")

    out = [row[:] for row in img]
    for y in range(h):
        for x in range(w):
            k = hit[y][x]
            if k < 0:
                continue
            if k == 0:
                lv = 5 if at(x - 1, y) >= 0 and at(x, y - 1) >= 0 else 6
            else:
                # across the feather: shadowed by the one in front, a lit shaft, darker behind
                u = across[y][x]
                lv = (4 if k <= 2 else 3) + (1 if -0.5 < u < -0.05 else 0) - (1 if u > 0.6 and k <= 2 else 0)
                if at(x, y - 1) < 0 or at(x - 1, y) < 0:
                    lv += 1                                 # the lit tip and front edge
                if 0 < at(x - 1, y) < k or (k > 2 and 0 < at(x, y - 1) < k):
                    lv = 2                                  # in the shadow of the feather in front
                if at(x, y - 1) == 0:
                    lv = 2                                  # under the coverts
            if at(x + 1, y) < 0 or at(x, y + 1) < 0:
                lv = min(lv, 1 if not body(x, y + 1) else 2)  # the outline behind
            out[y][x] = WHITE[lv]
    # the wing's shadow on the body under it
    for y in range(h):
        for x in range(w):
            if hit[y][x] < 0 and body(x, y) and (at(x, y - 1) >= 0 or at(x - 1, y) >= 0):
                i = WHITE.index(img[y][x]) if img[y][x] in WHITE else 5
                out[y][x] = WHITE[max(1, i - 3)]
    return out


def draw_hen(flap):
    parts = hen_parts(flap)
    img, owner = render(parts, HEN_W, HEN_H, HEN_KEY)
    if flap:
        img = paint_raised_wing(img, owner, parts)
    comb = {(x, y) for y in range(HEN_H) for x in range(HEN_W)
            if owner[y][x] >= 0 and parts[owner[y][x]].name == "comb"}
    # the comb's lobes are too small to come out of the shapes: placed by hand
    for x, y in comb:
        img[y][x] = HEN_KEY
    shape = ["..hmm.hmm...",
             ".hmmmrmmmr..",
             "hmmmmmmmmmhm",
             "mmmmmmmmmmmr",
             "rmmmmmmmmmrd",
             ".rmmmmmmmrd.",
             "..rrrrrrrd.."]
    for j, row in enumerate(shape):
        for i, ch in enumerate(row):
            x, y = 10 + i, j
            if ch != "." and (img[y][x] == HEN_KEY or (x, y) in comb):
                img[y][x] = {"h": 67, "m": 68, "r": 123, "d": 249}[ch]
    # the beak is too small to come out of its shapes well: placed by hand, orange
    # with a highlight on the ridge, a dark line where it closes (or an open mouth)
    for y in range(HEN_H):
        for x in range(HEN_W):
            if owner[y][x] >= 0 and parts[owner[y][x]].name in ("beak", "mouth"):
                img[y][x] = HEN_KEY
    beak = [".....ho",
            "...hhoo",
            ".oooood"]
    beak += ([".ssdsss",
              "...ddds"] if not flap else
             ["..smmMM",
              "...smMM",
              "...ddds"])
    for j, row in enumerate(beak):
        for i, ch in enumerate(row):
            if ch != ".":
                img[7 + j][4 + i] = {"h": 71, "o": 70, "d": 125, "s": 148, "m": 248, "M": 249}[ch]
    # eye: a black pupil with a glint, placed by hand
    for x, y, c in [(13, 8, 251), (13, 9, 251), (14, 8, 31), (14, 9, 251)]:
        img[y][x] = c
    # toes, three forward and one back on each foot
    for fx, dark in ((26, False), (34, True)):
        toes = [(fx - 2, 41, 70), (fx - 1, 41, 70), (fx, 41, 70), (fx + 1, 41, 125), (fx + 2, 41, 125),
                (fx - 3, 42, 125), (fx - 2, 42, 148), (fx + 0, 42, 125)]
        for x, y, c in toes:
            img[y][x] = {70: 125, 125: 148, 148: 148}[c] if dark else c
    return img


def write(name, w, h, img):
    vpng.write_indexed(os.path.join(PICTURES, name), w, h, img)


def main():
    args = sys.argv[1:]
    prev = args[args.index("--preview") + 1] if "--preview" in args else None
    nest, reg = draw_nest()
    write("nest.png", NEST_W, NEST_H, nest)
    tuft = draw_tuft(nest, reg)
    write("tuft.png", TUFT_W, TUFT_H, tuft)
    if prev:
        vpng.preview(os.path.join(prev, "nest.png"), NEST_W, NEST_H, nest, 6, NEST_KEY)
    for n, flap in ((1, False), (2, True)):
        hen = draw_hen(flap)
        write("hen%d.png" % n, HEN_W, HEN_H, hen)
        if prev:
            vpng.preview(os.path.join(prev, "hen%d.png" % n), HEN_W, HEN_H, hen, 6, HEN_KEY)


if __name__ == "__main__":
    main()

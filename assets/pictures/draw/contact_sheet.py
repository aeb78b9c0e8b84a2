"""Makes docs/contact-sheet.png: every picture of the intro at 4x on black with its
name, then the opening picture and the end scroller's group at 2x, composed the way
the intro draws them and in the colours the display shows.

Run: python3 assets/pictures/draw/contact_sheet.py [--scenes DIR]
(--scenes also writes each composite at 4x into DIR, for looking at details.)
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PICTURES = os.path.dirname(HERE)
ASSETS = os.path.dirname(PICTURES)
ROOT = os.path.dirname(ASSETS)
sys.path.insert(0, os.path.join(ASSETS, "tools"))
import vpng  # noqa: E402

PAL = vpng.load_palette()
SHOWN = [vpng.shown(c) for c in PAL]

SHEET = [  # (label, path relative to assets)
    ("logo.png", "pictures/logo.png"),
    ("nest.png", "pictures/nest.png"),
    ("tuft.png", "pictures/tuft.png"),
    ("hen1.png", "pictures/hen1.png"),
    ("hen2.png", "pictures/hen2.png"),
    ("egg.png", "pictures/egg.png"),
    ("fried_egg.png", "pictures/fried_egg.png"),
    ("bigfont.png", "bigfont/bigfont.png"),
]
KEYS = (15, 103)

# 3x5 letters for the labels
GLYPHS = {
    "A": "010101111101101", "B": "110101110101110", "C": "011100100100011", "D": "110101101101110",
    "E": "111100110100111", "F": "111100110100100", "G": "011100101101011", "H": "101101111101101",
    "I": "111010010010111", "J": "001001001101010", "K": "101101110101101", "L": "100100100100111",
    "M": "101111111101101", "N": "110101101101101", "O": "010101101101010", "P": "110101110100100",
    "Q": "010101101110011", "R": "110101110101101", "S": "011100010001110", "T": "111010010010010",
    "U": "101101101101111", "V": "101101101101010", "W": "101101111111101", "X": "101101010101101",
    "Y": "101101010010010", "Z": "111001010100111", "0": "111101101101111", "1": "010110010010111",
    "2": "110001010100111", "3": "110001010001110", "4": "101101111001001", "5": "111100110001110",
    "6": "011100111101111", "7": "111001010010010", "8": "111101111101111", "9": "111101111001110",
    ".": "000000000000010", ",": "000000000010100", "(": "010100100100010", ")": "010001001001010",
    "-": "000000111000000", ":": "000010000010000", "/": "001001010100100", "=": "000111000111000",
    "+": "000010111010000", " ": "000000000000000",
}


class Canvas:
    def __init__(self, w, h, bg=(0, 0, 0)):
        self.w, self.h = w, h
        self.px = [[bg] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def text(self, x, y, s, scale=2, colour=(200, 200, 210)):
        for ch in s.upper():
            g = GLYPHS.get(ch, GLYPHS[" "])
            for i, bit in enumerate(g):
                if bit == "1":
                    for dy in range(scale):
                        for dx in range(scale):
                            self.set(x + (i % 3) * scale + dx, y + (i // 3) * scale + dy, colour)
            x += 4 * scale

    def blit(self, x0, y0, src, scale):
        for y, row in enumerate(src.px):
            for x, c in enumerate(row):
                for dy in range(scale):
                    for dx in range(scale):
                        self.set(x0 + x * scale + dx, y0 + y * scale + dy, c)


def load(rel):
    path = os.path.join(ASSETS, rel)
    if not os.path.exists(path):
        return None
    w, h, flat, _ = vpng.read_indexed(path)
    used = set(flat)
    key = next((k for k in KEYS if k in used), None)
    return w, h, flat, key


def placeholder_logo():
    # a grey bevelled box the size of the logo, until the logo is drawn
    w, h = 251, 33
    flat = []
    for y in range(h):
        for x in range(w):
            edge = min(x, y, w - 1 - x, h - 1 - y)
            if edge == 0:
                flat.append(2)
            elif edge < 3:
                flat.append(11 if x + y < w - x + h - y else 4)
            else:
                flat.append(7)
    return w, h, flat, None


class Screen:
    """A 320x200 screen of palette indices, shown through a palette at the end."""

    def __init__(self):
        self.idx = [[0] * 320 for _ in range(200)]

    def draw(self, pic, x0, y0):
        w, h, flat, key = pic
        for y in range(h):
            for x in range(w):
                v = flat[y * w + x]
                if v != key and 0 <= x0 + x < 320 and 0 <= y0 + y < 200:
                    self.idx[y0 + y][x0 + x] = v

    def hline(self, y, v):
        self.idx[y] = [v] * 320

    def canvas(self, shown):
        c = Canvas(320, 200)
        c.px = [[shown[v] for v in row] for row in self.idx]
        return c


def six_bit(rgb):
    return tuple((v * 255 + 31) // 63 for v in rgb)


# the end scroller's level bars: green to red, two rows a colour
END_SHOWN = list(SHOWN)
for i, rgb in enumerate([(0, 63, 0), (8, 63, 0), (16, 63, 0), (24, 63, 0), (32, 63, 0), (39, 63, 0),
                         (47, 63, 0), (55, 63, 0), (63, 55, 0), (63, 47, 0), (63, 39, 0), (63, 32, 0),
                         (63, 24, 0), (63, 16, 0), (63, 8, 0), (63, 0, 0)]):
    END_SHOWN[55 + i] = six_bit(rgb)
BAR_COLUMNS = [30, 40, 50, 60, 254, 264, 274, 284]


def opening(pics):
    s = Screen()
    s.draw(pics["logo"], 35, 99)
    s.draw(pics["nest"], 114, 73)
    s.draw(pics["hen1"], 122, 57)
    s.draw(pics["tuft"], 132, 92)
    if pics.get("fried_egg"):
        for x, y in ((240, 140), (160, 20), (20, 60)):
            s.draw(pics["fried_egg"], x, y)
    return s.canvas(SHOWN)


def end_scroller(pics, hen_y, frame, heights):
    s = Screen()
    s.draw(pics["logo"], 35, 60)
    for y, v in ((53, 6), (54, 5), (55, 4), (96, 4), (97, 5), (98, 6)):
        s.hline(y, v)
    s.draw(pics["nest"], 114, 34)
    for x0, h in zip(BAR_COLUMNS, heights):
        for k in range(h):
            for x in range(x0, x0 + 6):
                s.idx[50 - k][x] = 55 + k // 2
    s.draw(pics[frame], 122, hen_y)
    s.draw(pics["tuft"], 132, 53)
    return s.canvas(END_SHOWN)


def main():
    args = sys.argv[1:]
    scenes_dir = args[args.index("--scenes") + 1] if "--scenes" in args else None
    pics = {}
    tiles = []
    for label, rel in SHEET:
        pic = load(rel)
        name = os.path.splitext(os.path.basename(rel))[0]
        if pic is None:
            continue
        pics[name] = pic
        w, h, flat, key = pic
        c = Canvas(w, h)
        for y in range(h):
            for x in range(w):
                v = flat[y * w + x]
                if v != key:
                    c.px[y][x] = SHOWN[v]
        tiles.append(("%s %dx%d" % (label, w, h), c))
    if "logo" not in pics:
        pics["logo"] = placeholder_logo()
    needed = ("nest", "tuft", "hen1", "hen2")
    scenes = []
    if all(n in pics for n in needed):
        scenes = [
            ("opening picture", opening(pics)),
            ("end scroller, hen resting (y 26)", end_scroller(pics, 26, "hen1", [6, 14, 24, 32, 28, 18, 10, 4])),
            ("end scroller, hen at the top (y 11)", end_scroller(pics, 11, "hen2", [32, 26, 12, 8, 20, 30, 16, 2])),
        ]
    if scenes_dir:
        for i, (label, c) in enumerate(scenes):
            big = Canvas(1280, 800)
            big.blit(0, 0, c, 4)
            vpng.write_rgb(os.path.join(scenes_dir, "scene%d.png" % (i + 1)), 1280, 800, big.px)

    # lay the pictures out in rows, 4x, each with its label above
    width, gap, label_h = 2064, 24, 18
    placed, x, y, row_h = [], gap, gap, 0
    for label, c in tiles:
        tw = max(c.w * 4, len(label) * 8)
        if x + tw > width - gap and x > gap:
            x, y = gap, y + row_h + gap
            row_h = 0
        placed.append((x, y, label, c))
        x += tw + gap
        row_h = max(row_h, label_h + c.h * 4)
    y += row_h + 2 * gap
    scene_y = y
    height = scene_y + (label_h + 400 + gap if scenes else 0) + gap
    sheet = Canvas(width, height, (0, 0, 0))
    for x, y, label, c in placed:
        sheet.text(x, y, label)
        sheet.blit(x, y + label_h, c, 4)
    for i, (label, c) in enumerate(scenes):
        x = gap + i * (640 + gap)
        sheet.text(x, scene_y, label + " - 2x")
        sheet.blit(x, scene_y + label_h, c, 2)
    out = os.path.join(ROOT, "docs", "contact-sheet.png")
    vpng.write_rgb(out, width, height, sheet.px)
    print("wrote", out, "with", ", ".join(os.path.basename(r) for _, r in SHEET
                                          if os.path.splitext(os.path.basename(r))[0] in pics))


if __name__ == "__main__":
    main()

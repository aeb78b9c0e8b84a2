#!/usr/bin/env python3
"""Reads smallfont.txt the way the intro's build tool is meant to, checks the
rules the end scroller depends on, and can draw all 256 glyphs into a PNG.

Usage: python3 check_font.py [smallfont.txt] [--png out.png] [--scale N]
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))

HEADER = re.compile(r"glyph 0x([0-9A-Fa-f]{2})(?: .*)?$")
ROW = re.compile(r"[#.]{8}$")


def parse(path):
    """Returns 256 glyphs, each 16 strings of 8 '#'/'.'; raises ValueError on a bad file."""
    glyphs, current = [], None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if line.endswith("\r"):
                line = line[:-1]
            where = f"{path}:{number}"
            if line.startswith(";") or line.strip() == "":
                continue
            m = HEADER.match(line)
            if m:
                if current is not None and len(current) != 16:
                    raise ValueError(f"{where}: previous glyph has {len(current)} rows, not 16")
                code = int(m.group(1), 16)
                if code != len(glyphs):
                    raise ValueError(f"{where}: glyph 0x{code:02X} out of order, expected 0x{len(glyphs):02X}")
                current = []
                glyphs.append(current)
            elif ROW.match(line):
                if current is None:
                    raise ValueError(f"{where}: pixel row before the first header")
                if len(current) == 16:
                    raise ValueError(f"{where}: glyph 0x{len(glyphs) - 1:02X} has more than 16 rows")
                current.append(line)
            else:
                raise ValueError(f"{where}: neither header, comment nor 8-pixel row: {line!r}")
    if len(glyphs) != 256:
        raise ValueError(f"{path}: {len(glyphs)} glyphs, expected 256")
    if len(glyphs[-1]) != 16:
        raise ValueError(f"{path}: last glyph has {len(glyphs[-1])} rows, not 16")
    return glyphs


def problems(glyphs):
    found = []
    for code in (0x00, 0x20, 0xFF):
        if any("#" in row for row in glyphs[code]):
            found.append(f"0x{code:02X} must be blank")
    for code in list(range(0x21, 0x7F)) + list(range(0x80, 0xA6)):
        if "#" in glyphs[code][15]:
            found.append(f"0x{code:02X} uses the bottom row")
        if not any("#" in row for row in glyphs[code]):
            found.append(f"0x{code:02X} is empty")
    for code in (0xB0, 0xB1, 0xB2, 0xDB):
        if "#" not in glyphs[code][15]:
            found.append(f"0x{code:02X} must reach the bottom row")
    for code in list(range(0x01, 0x20)) + [0x7F] + list(range(0xA6, 0xFF)):
        if not any("#" in row for row in glyphs[code]):
            found.append(f"0x{code:02X} is empty")
    return found


def write_png(glyphs, path, scale):
    import vpng
    cols, cell = 16, 8 * scale + 2 * scale  # a little gap shows where cells end
    width, height = cols * cell, 16 * (16 * scale + 2 * scale)
    ink, paper, gap = (255, 255, 255), (24, 24, 48), (70, 0, 0)
    rows = []
    for gy in range(16):
        for y in range(16 * scale + 2 * scale):
            row = []
            for gx in range(cols):
                glyph = glyphs[gy * 16 + gx]
                for x in range(cell):
                    if y >= 16 * scale or x >= 8 * scale:
                        row.append(gap)
                    else:
                        row.append(ink if glyph[y // scale][x // scale] == "#" else paper)
            rows.append(row)
    vpng.write_rgb(path, width, height, rows)


def main(argv):
    path, png, scale = os.path.join(HERE, "smallfont.txt"), None, 4
    args = list(argv)
    while args:
        a = args.pop(0)
        if a == "--png":
            png = args.pop(0)
        elif a == "--scale":
            scale = int(args.pop(0))
        else:
            path = a
    try:
        glyphs = parse(path)
    except ValueError as e:
        print(e)
        return 1
    found = problems(glyphs)
    for p in found:
        print(p)
    if png:
        write_png(glyphs, png, scale)
        print(f"drew {png}")
    print(f"{path}: 256 glyphs, {'OK' if not found else f'{len(found)} problem(s)'}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

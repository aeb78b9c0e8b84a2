#!/usr/bin/env python3
"""Builds smallfont.txt (Vorka Bold 8x16, code page 437) from the bold 8x16
Terminus Font console files shipped by Debian's console-setup-linux.

Usage: python3 from_terminus.py [output]     (default: smallfont.txt beside this file)

Python 3 standard library only.  Reads PSF1/PSF2 files through gzip and looks
each code page 437 character up in their Unicode tables.
"""
import gzip
import os
import struct
import sys
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
FONT_DIR = "/usr/share/consolefonts"

# The 512-glyph "Full" sets carry the real double-line box drawings and solid
# triangles; the 256-glyph sets fold those onto single-line look-alikes, so
# they only fill the few accented letters the Full sets lack.  The non-VGA
# cut keeps the rightmost column free on wide letters (M, W, m, w), which the
# scroller wants because its cells sit edge to edge.
SOURCES = [
    "FullGreek-TerminusBold16.psf.gz",
    "FullCyrSlav-TerminusBold16.psf.gz",
    "FullCyrAsia-TerminusBold16.psf.gz",
    "Lat15-TerminusBold16.psf.gz",
    "Uni2-TerminusBold16.psf.gz",
    "Lat2-TerminusBold16.psf.gz",
    "Lat38-TerminusBold16.psf.gz",
]

# Pictures the PC shows for the control codes 1..31.
CONTROL_PICTURES = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"

# Characters no bold 8x16 Terminus file has; drawn here in the same weight.
HAND_DRAWN = {
    "►": [
        "........", "........", "........", "........",
        "#.......", "###.....", "#####...", "#######.",
        "#####...", "###.....", "#.......", "........",
        "........", "........", "........", "........",
    ],
    "◄": [
        "........", "........", "........", "........",
        ".......#", ".....###", "...#####", ".#######",
        "...#####", ".....###", ".......#", "........",
        "........", "........", "........", "........",
    ],
}

BLANK_CODES = (0x00, 0x20, 0xFF)
# Letters, digits, punctuation and the accented letters: the scroller relies
# on their bottom row being empty so lines never touch.
TEXT_CODES = list(range(0x21, 0x7F)) + list(range(0x80, 0xA6))


def cp437_char(code):
    if code == 0:
        return None
    if code < 32:
        return CONTROL_PICTURES[code - 1]
    if code == 127:
        return "⌂"
    return bytes([code]).decode("cp437")


def read_psf(path):
    """Returns (list of glyphs as 16 row bytes, {unicode char: glyph index})."""
    data = gzip.open(path).read()
    if data[:2] == b"\x36\x04":
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        glyphs = [data[4 + i * height:4 + (i + 1) * height] for i in range(count)]
        table = {}
        if mode & 6:
            pos = 4 + count * height
            for i in range(count):
                in_sequence = False
                while True:
                    (u,) = struct.unpack_from("<H", data, pos)
                    pos += 2
                    if u == 0xFFFF:
                        break
                    if u == 0xFFFE:
                        in_sequence = True
                    elif not in_sequence:
                        table.setdefault(chr(u), i)
        return glyphs, table, 8, height
    magic, _, header, flags, count, size, height, width = struct.unpack_from("<8I", data)
    if magic != 0x864AB572:
        raise ValueError(f"{path}: not a PSF file")
    glyphs = [data[header + i * size:header + (i + 1) * size] for i in range(count)]
    table = {}
    if flags & 1:
        pos = header + count * size
        for i in range(count):
            end = data.index(b"\xff", pos)
            singles = data[pos:end].split(b"\xfe")[0].decode("utf-8")
            for ch in singles:
                table.setdefault(ch, i)
            pos = end + 1
    return glyphs, table, width, height


def to_rows(glyph):
    return ["".join("#" if (byte >> (7 - x)) & 1 else "." for x in range(8)) for byte in glyph]


def blank():
    return ["." * 8 for _ in range(16)]


def fit_bottom_row(code, rows):
    """Moves a text glyph up one row when it reaches the bottom row."""
    if "#" not in rows[15]:
        return rows, None
    if "#" in rows[0]:
        raise SystemExit(f"glyph 0x{code:02X} fills both the top and the bottom row; redraw it")
    return rows[1:] + [rows[0]], "moved up one row to free the bottom row"


def build():
    fonts = []
    for name in SOURCES:
        path = os.path.join(FONT_DIR, name)
        glyphs, table, width, height = read_psf(path)
        if (width, height) != (8, 16):
            raise SystemExit(f"{path}: expected 8x16, found {width}x{height}")
        fonts.append((name, glyphs, table))

    out = []
    for code in range(256):
        ch = cp437_char(code)
        note = None
        if code in BLANK_CODES:
            rows, origin = blank(), "blank"
        elif ch in HAND_DRAWN:
            rows, origin = list(HAND_DRAWN[ch]), "drawn for Vorka"
        else:
            for name, glyphs, table in fonts:
                if ch in table:
                    rows, origin = to_rows(glyphs[table[ch]]), name.split(".")[0]
                    break
            else:
                raise SystemExit(f"U+{ord(ch):04X} for 0x{code:02X} is in no source file and not drawn")
        if code in TEXT_CODES:
            rows, note = fit_bottom_row(code, rows)
        out.append((code, ch, rows, origin, note))
    return out


def describe(code, ch):
    if ch is None:
        return "NULL"
    name = unicodedata.name(ch, "")
    if code == 0x20:
        return "U+0020 SPACE"
    if 0x21 <= code <= 0x7E:
        return f"{ch} U+{ord(ch):04X} {name}"
    return f"U+{ord(ch):04X} {name}"


def write(path, glyphs):
    lines = [
        "; Vorka Bold 8x16 -- code page 437, 256 glyphs in code order.",
        "; Derived from the bold 8x16 Terminus Font (console-setup-linux PSF files);",
        "; Copyright (c) 2010 Dimitar Toshkov Zhekov, SIL Open Font License 1.1 (see OFL.txt).",
        "; Format: see README.md.  '#' = set pixel, '.' = clear; row 1 is the top.",
        "; Regenerate with from_terminus.py; edits by hand are fine afterwards.",
        "",
    ]
    for code, ch, rows, origin, note in glyphs:
        lines.append(f"glyph 0x{code:02X} {describe(code, ch)}")
        if origin.startswith("drawn"):
            lines.append(f"; {origin}")
        if note:
            lines.append(f"; {note}")
        lines.extend(rows)
        lines.append("")
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines))


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "smallfont.txt")
    glyphs = build()
    write(path, glyphs)
    used = sorted({g[3] for g in glyphs})
    print(f"wrote {path}: 256 glyphs from {', '.join(used)}")


if __name__ == "__main__":
    main()

"""Indexed PNG reading and writing on the intro's palette (Python standard library only).

The drawing programs under assets/ use this to write their pictures as 8-bit
indexed PNGs that carry the intro's palette (assets/palette.gpl), and to make
enlarged RGB previews for judging them by eye; the desktop icon is written as RGBA.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
PALETTE_FILE = os.path.join(HERE, "..", "palette.gpl")


def load_palette(path=PALETTE_FILE):
    """The 256 stored (r, g, b) colours, 8-bit, in index order."""
    colours = []
    with open(path, encoding="ascii") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 3 and all(p.isdigit() for p in parts[:3]):
                colours.append(tuple(int(p) for p in parts[:3]))
    if len(colours) != 256:
        raise ValueError(f"{path}: expected 256 colours, found {len(colours)}")
    return colours


def shown(colour):
    """The colour as the display shows it: 8-bit stored -> 6-bit -> 8-bit."""
    return tuple((c // 4 * 255 + 31) // 63 for c in colour)


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_indexed(path, width, height, pixels, palette=None):
    """pixels: list of rows (lists of indices) or a flat list, row-major."""
    palette = palette or load_palette()
    flat = _flatten(pixels, width, height)
    raw = b"".join(b"\x00" + bytes(flat[y * width:(y + 1) * width]) for y in range(height))
    png = b"\x89PNG\r\n\x1a\n"
    png += _chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0))
    png += _chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    png += _chunk(b"IDAT", zlib.compress(raw, 9))
    png += _chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def write_rgb(path, width, height, rgb_rows):
    """rgb_rows: list of rows of (r, g, b) tuples."""
    raw = b"".join(b"\x00" + b"".join(bytes(px) for px in row) for row in rgb_rows)
    png = b"\x89PNG\r\n\x1a\n"
    png += _chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += _chunk(b"IDAT", zlib.compress(raw, 6))
    png += _chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def write_rgba(path, width, height, rgba_rows):
    """rgba_rows: list of rows of (r, g, b, a) tuples; straight (not premultiplied) alpha."""
    raw = b"".join(b"\x00" + b"".join(bytes(px) for px in row) for row in rgba_rows)
    png = b"\x89PNG\r\n\x1a\n"
    png += _chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += _chunk(b"IDAT", zlib.compress(raw, 9))
    png += _chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def read_indexed(path):
    """Returns (width, height, flat pixel list, palette) of an 8-bit indexed PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    pos, idat, plte, width, height = 8, b"", [], 0, 0
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or ctype != 3 or interlace:
                raise ValueError(f"{path}: not an 8-bit non-interlaced indexed PNG")
        elif kind == b"PLTE":
            plte = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    flat, prev, stride = [], bytearray(width), width + 1
    for y in range(height):
        ftype, line = raw[y * stride], bytearray(raw[y * stride + 1:(y + 1) * stride])
        for x in range(width):
            a = line[x - 1] if x else 0
            b, c = prev[x], (prev[x - 1] if x else 0)
            if ftype == 1:
                line[x] = (line[x] + a) & 255
            elif ftype == 2:
                line[x] = (line[x] + b) & 255
            elif ftype == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif ftype == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        flat.extend(line)
        prev = line
    return width, height, flat, plte


def nearest_index(rgb, allowed, palette=None):
    """The allowed index whose shown colour is closest to rgb (weighted RGB distance)."""
    palette = palette or load_palette()
    best, best_d = None, None
    for i in allowed:
        c = shown(palette[i])
        d = 3 * (c[0] - rgb[0]) ** 2 + 4 * (c[1] - rgb[1]) ** 2 + 2 * (c[2] - rgb[2]) ** 2
        if best_d is None or d < best_d:
            best, best_d = i, d
    return best


def preview(path, width, height, pixels, scale=4, key=None, background=(0, 0, 0), palette=None):
    """Writes an enlarged RGB preview; pixels of `key` show the background."""
    palette = palette or load_palette()
    flat = _flatten(pixels, width, height)
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            v = flat[y * width + x]
            px = background if v == key else shown(palette[v])
            row.extend([px] * scale)
        rows.extend([row] * scale)
    write_rgb(path, width * scale, height * scale, rows)


def _flatten(pixels, width, height):
    if pixels and isinstance(pixels[0], (list, tuple)):
        flat = [v for row in pixels for v in row]
    else:
        flat = list(pixels)
    if len(flat) != width * height:
        raise ValueError(f"expected {width * height} pixels, got {len(flat)}")
    return flat

#!/usr/bin/env python3
"""Level-bar statistics of the end scroller, read from captured pictures.

Usage:
    build/vorka-capture --frames DIR --first 6957 --last 7973 --seed 1
    python3 assets/music/bar_stats.py DIR

Pictures 6957 to 7973 are the end scroller's 1017 frames (its first frame is
seen at 99.26 s). For each channel the bar's height is counted in pixels on
its left copy (columns 10n + 20 to 10n + 25, growing up from row 50) and
checked against its mirrored copy on the right. A bar is 1 to 32 pixels high
(the level block's 0..63 halved, plus the foot row); "lower half" means at
most 16 pixels. Standard library only.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import vpng  # noqa: E402

BAR_FIRST, BAR_LAST = 55, 70  # the green-to-red bar colours
FOOT, TOP = 50, 18            # bars grow up from row 50; row 18 is never reached


def bar_height(rows, x):
    h = 0
    for y in range(FOOT, TOP, -1):
        if BAR_FIRST <= rows[y][x] <= BAR_LAST:
            h += 1
        else:
            break
    return h


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 64
    folder = argv[1]
    names = sorted(n for n in os.listdir(folder) if n.endswith(".png"))
    if not names:
        print(f"bar_stats: no pictures in {folder}", file=sys.stderr)
        return 1
    heights = [[] for _ in range(4)]
    for name in names:
        width, height, flat, _ = vpng.read_indexed(os.path.join(folder, name))
        rows = [flat[y * width:(y + 1) * width] for y in range(height)]
        for n in range(1, 5):
            left, right = bar_height(rows, 10 * n + 22), bar_height(rows, 297 - 10 * n)
            if left != right or left == 0:
                print(f"bar_stats: {name}: channel {n} bars read {left} and {right} pixels",
                      file=sys.stderr)
                return 1
            heights[n - 1].append(left)
    frames = len(names)
    print(f"{frames} frames ({names[0]} to {names[-1]})")
    print("| channel | lower half (<= 16 px) | distinct heights | lowest | highest | mean |")
    print("|---|---|---|---|---|---|")
    roles = ["1 drums", "2 bass", "3 chords", "4 lead"]
    for n in range(4):
        h = heights[n]
        low = sum(1 for v in h if v <= 16)
        print(f"| {roles[n]} | {100.0 * low / frames:.1f} % | {len(set(h))} | {min(h)} | {max(h)} "
              f"| {sum(h) / frames:.1f} |")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""Checks credits.txt: 52 lines of exactly 30 code page 437 characters, each
ended by LF, laid out the way the end scroller expects.

Usage: python3 check_credits.py [credits.txt]      exit status 0 = all good
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import manifest  # noqa: E402

_CREDITS = manifest.load()["credits"]
WIDTH, COUNT = _CREDITS["width"], _CREDITS["lines"]

# What the PC shows for codes 1..31 and 127; the cp437 codec leaves those as
# control characters, which have no business in a text file.
PICTURES = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def cp437_code(ch):
    """The code page 437 byte for ch, or None if it has none."""
    if ch in PICTURES:
        return PICTURES.index(ch) + 1
    if ch == "⌂":
        return 0x7F
    try:
        b = ch.encode("cp437")
    except UnicodeEncodeError:
        return None
    return b[0] if len(b) == 1 and 0x20 <= b[0] != 0x7F else None


def centred(s):
    text = s.strip(" ")
    pad = WIDTH - len(text)
    return bool(text) and s == " " * (pad // 2) + text + " " * (pad - pad // 2)


CREDIT = re.compile(r"^(Code|Music|Design|Graphics) \.+ \S(.*\S)?$")
BY = re.compile(r"^- by (\S(.*\S)?):$")
EMAIL = re.compile(r"^[a-z0-9._-]+@([a-z0-9-]+\.)+invalid$")
WEB = re.compile(r"^www\.([a-z0-9-]+\.)*invalid(/\S*)?$")

BLANK = {3, 8, 18, 32, 42, 50}
CENTRED = {1, 2, 9, 33, 34, 35, 43, 51, 52} | set(range(11, 18)) | set(range(20, 32)) \
    | set(range(36, 42)) | set(range(44, 50))


def layout_problems(lines):
    found = []

    def bad(n, why):
        found.append(f"line {n}: {why}: {lines[n - 1]!r}")

    for n in BLANK:
        if lines[n - 1].strip(" "):
            bad(n, "should be blank")
    for n in CENTRED:
        if not centred(lines[n - 1]):
            bad(n, "not centred (odd padding goes right)")
    if not re.fullmatch(r"\* \* \*  \S( \S)*  \* \* \*", lines[0].strip()):
        bad(1, "title should be '* * *  L E T T E R S  * * *'")
    for n, role in zip(range(4, 8), ("Code", "Music", "Design", "Graphics")):
        m = CREDIT.match(lines[n - 1])
        if not m or m.group(1) != role:
            bad(n, f"expected '{role} .... name' reaching column {WIDTH}")
    if lines[8].strip() != "GREETINGS":
        bad(9, "expected GREETINGS")
    if lines[32].strip() != "CONTACT INFO":
        bad(33, "expected CONTACT INFO")
    if lines[33].strip() != "-=" * 6 + "-":
        bad(34, "expected a 13-character -=-= rule")
    members = []
    for n in (10, 19):
        m = BY.match(lines[n - 1].rstrip(" "))
        if not m:
            bad(n, "expected '- by Name:' at the left")
        members.append(m.group(1) if m else None)
    for n, member in zip((35, 43), members):
        if lines[n - 1].strip() != f"░▒▓ {member} ▓▒░":
            bad(n, f"expected the label '░▒▓ {member} ▓▒░'")
        if lines[n].strip() != member:
            bad(n + 1, f"expected the credited name {member}")
        if not EMAIL.match(lines[n + 4].strip()):
            bad(n + 5, "expected an e-mail address under .invalid")
        if not WEB.match(lines[n + 5].strip()):
            bad(n + 6, "expected a web address under .invalid")
    if "2026" not in lines[50] + lines[51]:
        bad(51, "rights notice should carry the year 2026")
    return found


def check(path):
    with open(path, "rb") as f:
        raw = f.read()
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as e:
        return [f"not UTF-8: {e}"]
    if not text.endswith("\n"):
        return ["last line has no line feed"]
    lines = text[:-1].split("\n")
    found = []
    if len(lines) != COUNT:
        found.append(f"{len(lines)} lines, expected {COUNT}")
    for n, line in enumerate(lines, 1):
        if len(line) != WIDTH:
            found.append(f"line {n}: {len(line)} characters, expected {WIDTH}: {line!r}")
        for col, ch in enumerate(line, 1):
            if cp437_code(ch) is None:
                found.append(f"line {n} column {col}: U+{ord(ch):04X} is not a code page 437 character")
    if not found:
        found = layout_problems(lines)
    return found


def main(argv):
    path = argv[0] if argv else os.path.join(HERE, "credits.txt")
    found = check(path)
    for p in found:
        print(p)
    print(f"{path}: {'OK' if not found else f'{len(found)} problem(s)'}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

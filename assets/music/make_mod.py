#!/usr/bin/env python3
"""Build vorka.mod from score.txt: synthesise the eight samples, pack the
patterns, write a 31-sample ProTracker module (M.K.).

Usage: python3 make_mod.py [score.txt] [vorka.mod]

Standard library only and deterministic: the noise generator is a fixed-seed
LCG, so the same score always gives the same bytes.
"""
import math
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# ProTracker periods, finetune 0, C-1 .. B-3.
PERIODS = [
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
]
NOTE_NAMES = ["C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"]

# The intro's asset step checks these, from the asset manifest; a score that
# breaks them is an error here rather than a refused build later.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import manifest  # noqa: E402

_LAYOUT = manifest.load()["music"]
MODULE_BYTES = _LAYOUT["bytes"]
SAMPLE_BYTES = _LAYOUT["sample_bytes"]
SONG_LENGTH = _LAYOUT["positions"]
RESTART = _LAYOUT["restart"]
PATTERNS = _LAYOUT["patterns"]
SAMPLES = _LAYOUT["samples"]
ALLOWED_EFFECTS = {0x0, 0xC, 0xF}


COMMENT = re.compile(r"(^|\s)#.*$")


class ScoreError(Exception):
    pass


def period_of(name):
    """'C-1' .. 'B-3' -> period; '---' -> 0."""
    if name == "---":
        return 0
    if len(name) != 3 or name[:2] not in NOTE_NAMES or name[2] not in "123":
        raise ScoreError(f"bad note {name!r}")
    return PERIODS[(int(name[2]) - 1) * 12 + NOTE_NAMES.index(name[:2])]


# ---------------------------------------------------------------- synthesis

class Lcg:
    """Small fixed-seed noise source; its output never depends on Python's
    random module, so the samples stay byte-identical everywhere."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return ((self.state >> 8) & 0xFFFF) / 32768.0 - 1.0


def _drum(n, p, tone_gain, noise_gain, seed):
    """Sine sweeping from f0 down to f1 plus decaying noise."""
    rate, f0, f1 = p["rate"], p["f0"], p["f1"]
    sweep, decay = p["sweep"], p["decay"]
    ndecay = p.get("ndecay", decay)
    drive = p.get("drive", 1.0)
    rng = Lcg(seed)
    out, phase = [], 0.0
    for i in range(n):
        t = i / rate
        f = f1 + (f0 - f1) * math.exp(-t / sweep)
        phase += 2 * math.pi * f / rate
        tone = math.sin(phase) * math.exp(-t / decay)
        noise = rng.next() * math.exp(-t / ndecay)
        v = tone_gain * tone + noise_gain * noise
        out.append(math.tanh(drive * v) / math.tanh(drive) if drive != 1.0 else v)
    return out


def synth(p, n):
    wave = p["wave"]
    amp = p.get("amp", 1.0)
    seed = int(p.get("seed", 1))
    if wave == "kick":
        s = _drum(n, p, 1.0, p.get("noise", 0.0), seed)
    elif wave == "snare":
        s = _drum(n, p, p.get("tone", 0.5), p.get("noise", 0.8), seed)
    elif wave == "tom":
        s = _drum(n, p, 1.0, p.get("noise", 0.1), seed)
    elif wave == "hat":
        rng = Lcg(seed)
        prev, s = 0.0, []
        for i in range(n):
            x = rng.next()
            # first difference: pushes the noise up into the hiss band
            s.append(0.5 * (x - prev) * math.exp(-i / p["rate"] / p["decay"]))
            prev = x
    elif wave == "pulse":
        duty = p.get("duty", 0.5)
        s = [1.0 if i < duty * n else -1.0 for i in range(n)]
    elif wave == "saw":
        s = [1.0 - 2.0 * (i + 0.5) / n for i in range(n)]
    elif wave == "tri":
        s = [1.0 - 4.0 * abs((i + 0.5) / n - 0.5) for i in range(n)]
    elif wave == "bass":
        # saw plus a pulse: the saw gives the body, the pulse the bite
        duty, mix = p.get("duty", 0.5), p.get("mix", 0.5)
        s = [(1 - mix) * (1.0 - 2.0 * (i + 0.5) / n) + mix * (1.0 if i < duty * n else -1.0)
             for i in range(n)]
    else:
        raise ScoreError(f"unknown wave {wave!r}")
    if p.get("loop", "no") != "no":
        # a looped cycle carries no DC: a narrow pulse would otherwise thump
        # every time a note starts or is silenced
        mean = sum(s) / n
        s = [v - mean for v in s]
        peak = max(abs(v) for v in s)
        s = [v / peak for v in s]
    if p.get("fade", 0):
        f = int(p["fade"])
        for i in range(f):
            s[n - 1 - i] *= i / f
    data = bytearray()
    for v in s:
        q = int(round(max(-1.0, min(1.0, v * amp)) * 127))
        data.append(q & 0xFF)
    if p.get("loop", "no") == "no":
        # ProTracker replays the first word after a one-shot ends: keep it silent
        data[0] = data[1] = 0
    return bytes(data)


# ---------------------------------------------------------------- parsing

def parse_cell(text, where):
    parts = text.split()
    if len(parts) != 3:
        raise ScoreError(f"{where}: cell {text!r} needs note, sample, effect")
    note, smp, fx = parts
    period = period_of(note)
    sample = 0 if smp == ".." else int(smp, 10)
    if not 0 <= sample <= SAMPLES:
        raise ScoreError(f"{where}: sample {smp} out of range")
    if fx == "...":
        eff, par = 0, 0
    else:
        if len(fx) != 3:
            raise ScoreError(f"{where}: bad effect {fx!r}")
        eff, par = int(fx[0], 16), int(fx[1:], 16)
        if eff not in ALLOWED_EFFECTS:
            raise ScoreError(f"{where}: effect {fx} is not allowed")
        if eff == 0xC and par > 0x40:
            raise ScoreError(f"{where}: volume {fx} above 40")
        if eff == 0xF and not 0 < par < 0x20:
            raise ScoreError(f"{where}: {fx} would change the tempo")
    return period, sample, eff, par


def parse_score(path):
    title, order, restart = None, None, None
    samples, patterns = {}, {}
    current = None
    with open(path, encoding="ascii") as f:
        for lineno, raw in enumerate(f, 1):
            # '#' opens a comment only at a word start, so note names like G#3 survive
            line = COMMENT.sub("", raw).rstrip()
            if not line.strip():
                continue
            where = f"{path}:{lineno}"
            head = line.split()[0]
            if head == "TITLE":
                title = line.split(None, 1)[1].strip()
            elif head == "RESTART":
                restart = int(line.split()[1])
            elif head == "ORDER":
                order = [int(x) for x in line.split()[1:]]
            elif head == "SAMPLE":
                parts = line.split()
                slot, name = int(parts[1]), parts[2]
                params = {}
                for kv in parts[3:]:
                    k, v = kv.split("=", 1)
                    try:
                        params[k] = float(v)
                    except ValueError:
                        params[k] = v
                samples[slot] = (name, params)
            elif head == "PATTERN":
                current = int(line.split()[1])
                patterns[current] = []
            elif head.isdigit() and "|" in line:
                if current is None:
                    raise ScoreError(f"{where}: row outside a pattern")
                fields = line.split("|")
                if int(fields[0]) != len(patterns[current]):
                    raise ScoreError(f"{where}: row {fields[0].strip()} out of sequence")
                if len(fields) != 5:
                    raise ScoreError(f"{where}: a row needs four channels")
                patterns[current].append([parse_cell(c, where) for c in fields[1:]])
            else:
                raise ScoreError(f"{where}: cannot read {line.strip()!r}")
    return title, order, restart, samples, patterns


# ---------------------------------------------------------------- packing

def check_arpeggios(order, patterns):
    """An arpeggio must not climb past B-3: ProTracker has no period for it."""
    last = [None] * 4
    for pos, n in enumerate(order):
        for r, row in enumerate(patterns[n]):
            for ch, (period, _, eff, par) in enumerate(row):
                if period:
                    last[ch] = PERIODS.index(period)
                if eff == 0 and par:
                    top = max(par >> 4, par & 15)
                    if last[ch] is None or last[ch] + top >= len(PERIODS):
                        raise ScoreError(f"pattern {n} row {r} channel {ch + 1}: "
                                         f"arpeggio {par:02X} leaves the period table")


def build(score_path):
    title, order, restart, samples, patterns = parse_score(score_path)
    if title is None or order is None or restart is None:
        raise ScoreError("score needs TITLE, ORDER and RESTART")
    if len(order) != SONG_LENGTH or restart != RESTART:
        raise ScoreError(f"song length {len(order)} / restart {restart}")
    if sorted(patterns) != list(range(PATTERNS)):
        raise ScoreError(f"patterns must be 0..{PATTERNS - 1}")
    if set(order) != set(range(PATTERNS)):
        raise ScoreError("every pattern appears in the order list, and only those")
    for n, rows in patterns.items():
        if len(rows) != 64:
            raise ScoreError(f"pattern {n} has {len(rows)} rows")
    if not any(eff == 0xF and par == 4 for (_, _, eff, par) in patterns[order[0]][0]):
        raise ScoreError("the first row must set speed 4")
    check_arpeggios(order, patterns)
    if sorted(samples) != list(range(1, SAMPLES + 1)):
        raise ScoreError("samples must be slots 1..8")

    out = bytearray()
    out += title.encode("ascii")[:20].ljust(20, b"\0")
    bodies = []
    for slot in range(1, 32):
        if slot in samples:
            name, p = samples[slot]
            n = int(p["len"])
            if n % 2:
                raise ScoreError(f"sample {slot} has odd length")
            body = synth(p, n)
            looped = p.get("loop", "no") != "no"
            hdr = name.encode("ascii")[:22].ljust(22, b"\0")
            hdr += (n // 2).to_bytes(2, "big")
            hdr += bytes([0, int(p["vol"])])
            hdr += (0).to_bytes(2, "big")
            hdr += (n // 2 if looped else 1).to_bytes(2, "big")
            bodies.append(body)
        else:
            hdr = bytes(22) + bytes([0, 0, 0, 0, 0, 0, 0, 1])
        out += hdr
    out += bytes([len(order), restart])
    out += bytes(order).ljust(128, b"\0")
    out += b"M.K."
    for n in range(PATTERNS):
        for row in patterns[n]:
            for period, sample, eff, par in row:
                out += bytes([(sample & 0xF0) | (period >> 8), period & 0xFF,
                              ((sample & 0x0F) << 4) | eff, par])
    data = b"".join(bodies)
    if len(data) != SAMPLE_BYTES:
        raise ScoreError(f"sample data is {len(data)} bytes, not {SAMPLE_BYTES}")
    out += data
    if len(out) != MODULE_BYTES:
        raise ScoreError(f"module is {len(out)} bytes, not {MODULE_BYTES}")
    return bytes(out)


def main(argv):
    score = argv[1] if len(argv) > 1 else os.path.join(HERE, "score.txt")
    target = argv[2] if len(argv) > 2 else os.path.join(HERE, "vorka.mod")
    try:
        mod = build(score)
    except ScoreError as e:
        print(f"make_mod: {e}", file=sys.stderr)
        return 1
    with open(target, "wb") as f:
        f.write(mod)
    print(f"wrote {target} ({len(mod)} bytes)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

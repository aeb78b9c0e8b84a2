#!/usr/bin/env python3
"""Loudness figures of the music as the show plays it, for README.md.

Usage:
    build/vorka-capture --wav show.wav --seed 1
    python3 assets/music/measure.py show.wav [vorka.mod]

Prints: the peak and the number of clipped samples; the arc (the quietest
and the loudest 10 s window); the RMS of each scene in dBFS; the drop's
before/after figures; the share of the power above 4 kHz and between 2 and
6 kHz. With a module file it also renders that module in openmpt123 and in
xmp, reports their warnings, compares their loudness envelopes (RMS of 0.5 s
windows over the show's 117.765 s) with the show's and prints their scene
RMS beside it, and gives each channel's RMS from openmpt123 renders of the
module with the other three channels emptied (also over the climax, and the
drums over the build's first bars).

Needs sox, and openmpt123 and xmp for the module's part; otherwise standard
library only.
"""
import array
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import wave

ROW = 0.08          # speed 4 at tempo 125
PATTERN = 64 * ROW  # 5.12 s
FPS = 70.086
SCROLLER = (6957 / FPS, 7973 / FPS)   # the end scroller's 1017 frames, 99.264 to 113.760 s
FADE = 116.485                        # StopMusic starts its 1.28 s fade here
END = 117.765                         # the last fade step: silence
OPENING = (0.0, 19.8)
WINDOW = 10.0                         # the arc's window
INNER = (5.0, 113.0)                  # no window inside this span may be very quiet


def at(position, row=0.0):
    return position * PATTERN + row * ROW


# name, first picture; a scene lasts until the next one begins
SCENES = [
    ("opening", 0),
    ("palette morph", 1384),
    ("star field with the title words", 1700),
    ("star field fades, big letters", 3002),
    ("curtain", 3386),
    ("globe", 4381),
    ("sine dots", 4954),
    ("ring of eggs", 6456),
    ("end scroller", 6957),
    ("end scroller fades to black", 7973),
    ("cadence, music fading", None),
]


CLIMAX = (at(21), at(22, 8))  # the stop and the B minor climax: the lead must not ride over the band
BUILD_FIRST_HALF = [(at(p), at(p, 28)) for p in (3, 9, 18)]  # the build's first bars: the hats must be heard


def scene_spans():
    starts = [FADE if p is None else p / FPS for _, p in SCENES] + [END]
    return [(name, starts[i], starts[i + 1]) for i, (name, _) in enumerate(SCENES)]


def sox_stat(path, start, length, *effects):
    out = subprocess.run(["sox", path, "-n", "trim", "%.4f" % start, "%.4f" % length, *effects, "stat"],
                         capture_output=True, text=True, check=True).stderr
    stat = {}
    for line in out.splitlines():
        m = re.match(r"^(.+?):\s+(-?[\d.]+)$", line.strip())
        if m:
            stat[m.group(1).strip()] = float(m.group(2))
    return stat


def db(amplitude):
    return 20 * math.log10(amplitude) if amplitude > 0 else float("-inf")


def rms_db(path, start, end, *effects):
    return db(sox_stat(path, start, end - start, *effects)["RMS     amplitude"])


def samples(path):
    with wave.open(path) as w:
        if w.getsampwidth() != 2:
            raise ValueError(f"{path}: not 16-bit")
        rate, frames = w.getframerate(), w.readframes(w.getnframes())
    a = array.array("h")
    a.frombytes(frames)
    if sys.byteorder == "big":
        a.byteswap()
    return rate, a


def clipped_samples(a):
    """Samples at full scale (+32767 or -32768)."""
    return sum(1 for v in a if v >= 32767 or v <= -32768)


def block_power(rate, a, block=0.1):
    """Mean square of each 0.1 s block of a stereo recording, full scale 1."""
    n = int(rate * block) * 2
    return [sum(v * v for v in a[i:i + n]) / n / 32768.0 ** 2 for i in range(0, len(a) - n + 1, n)]


def arc(power, block=0.1):
    """(start, dBFS) of every 10 s window from 0 to END, in 0.1 s steps."""
    k = int(round(WINDOW / block))
    last = int(round((END - WINDOW) / block))
    return [(i * block, 10 * math.log10(sum(power[i:i + k]) / k)) for i in range(last + 1)]


def envelope(path, step=0.5, end=END):
    return [rms_db(path, t, t + step) for t in [k * step for k in range(int(end / step))]]


def correlation(a, b):
    pairs = [(x, y) for x, y in zip(a, b) if x > -90 and y > -90]
    n = len(pairs)
    mx = sum(x for x, _ in pairs) / n
    my = sum(y for _, y in pairs) / n
    sxy = sum((x - mx) * (y - my) for x, y in pairs)
    sxx = sum((x - mx) ** 2 for x, _ in pairs)
    syy = sum((y - my) ** 2 for _, y in pairs)
    return sxy / math.sqrt(sxx * syy)


def solo(mod, channel):
    """The module with every channel but `channel` emptied (the speed kept)."""
    out = bytearray(mod)
    for p in range(max(mod[952:952 + mod[950]]) + 1):
        for k in range(256):
            if k % 4 == channel:
                continue
            at_ = 1084 + 1024 * p + 4 * k
            effect = out[at_ + 2] & 0x0F
            out[at_:at_ + 4] = bytes([0, 0, effect if effect == 0xF else 0, out[at_ + 3] if effect == 0xF else 0])
    return bytes(out)


def warnings(run):
    log = (run.stdout + run.stderr).lower()
    return [line.strip() for line in log.splitlines() if "warn" in line or "error" in line]


def openmpt(mod_path):
    run = subprocess.run(["openmpt123", "--render", "--samplerate", "44100", "--no-float", "--force", mod_path],
                         capture_output=True, text=True)
    return run, mod_path + ".wav"


def xmp(mod_path):
    out = mod_path + ".xmp.wav"
    run = subprocess.run(["xmp", "--norc", "-o", out, mod_path], capture_output=True, text=True)
    return run, out


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 64
    wav = argv[1]
    rate, a = samples(wav)
    power = block_power(rate, a)
    whole = 10 * math.log10(sum(power[:int(END / 0.1)]) / int(END / 0.1))
    peak = max(max(a), -min(a)) / 32768.0
    print(f"peak {peak:.3f} ({db(peak):.2f} dBFS), clipped samples {clipped_samples(a)}, "
          f"RMS over the show {whole:.2f} dBFS")

    windows = arc(power)
    quiet, loud = min(windows, key=lambda w: w[1]), max(windows, key=lambda w: w[1])
    inner = [w for w in windows if w[0] >= INNER[0] and w[0] + WINDOW <= INNER[1]]
    inner_quiet = min(inner, key=lambda w: w[1])
    opening, scroller = rms_db(wav, *OPENING), rms_db(wav, *SCROLLER)
    print()
    print(f"arc (10 s windows, 0 to {END} s): quietest {quiet[1]:.1f} dBFS from {quiet[0]:.1f} s, "
          f"loudest {loud[1]:.1f} dBFS from {loud[0]:.1f} s: {loud[1] - quiet[1]:.1f} dB")
    print(f"quietest window inside {INNER[0]:.0f} to {INNER[1]:.0f} s: {inner_quiet[1]:.1f} dBFS "
          f"from {inner_quiet[0]:.1f} s")
    print(f"opening (0 to 19.8 s) {opening:.1f} dBFS, end scroller ({SCROLLER[0]:.2f} to {SCROLLER[1]:.2f} s) "
          f"{scroller:.1f} dBFS: the opening is {scroller - opening:.1f} dB below")

    renders = []
    if len(argv) == 3:
        tmp = tempfile.mkdtemp()
        try:
            with open(argv[2], "rb") as f:
                mod = f.read()
            path = os.path.join(tmp, "vorka.mod")
            with open(path, "wb") as f:
                f.write(mod)
            for player, render in (("openmpt123", openmpt), ("xmp", xmp)):
                run, out = render(path)
                said = warnings(run)
                print(f"{player} exit {run.returncode}, warning or error lines: {len(said)}")
                for line in said:
                    print("  " + line)
                renders.append((player, out))
            print()
            print("| scene | from (s) | to (s) | RMS (dBFS) |" + "".join(f" {p} (dBFS) |" for p, _ in renders))
            print("|---|---|---|---|" + "---|" * len(renders))
            for name, start, end in scene_spans():
                print(f"| {name} | {start:.2f} | {end:.2f} | {rms_db(wav, start, end):.1f} |"
                      + "".join(f" {rms_db(out, start, end):.1f} |" for _, out in renders))
            print()
            print("channel RMS (openmpt123, the other channels emptied), over the show and over the end scroller:")
            for ch, role in enumerate(["drums", "bass", "chords", "lead"]):
                path = os.path.join(tmp, f"solo{ch + 1}.mod")
                with open(path, "wb") as f:
                    f.write(solo(mod, ch))
                _, out = openmpt(path)
                print(f"  {ch + 1} {role}: {rms_db(out, 0, END):.1f} dBFS, end scroller {rms_db(out, *SCROLLER):.1f}, "
                      f"climax ({CLIMAX[0]:.2f} to {CLIMAX[1]:.2f} s) {rms_db(out, *CLIMAX):.1f}")
                if ch == 0:
                    for start, end in BUILD_FIRST_HALF:
                        print(f"    the build's first bars ({start:.2f} to {end:.2f} s): {rms_db(out, start, end):.1f} dBFS, "
                              f"above 4 kHz {rms_db(out, start, end, 'sinc', '4000'):.1f}")
            own = envelope(wav)
            for player, out in renders:
                print(f"loudness envelope (0.5 s windows, 0 to {END} s) against {player}: "
                      f"correlation {correlation(own, envelope(out)):.3f}")
        finally:
            shutil.rmtree(tmp)
    else:
        print()
        print("| scene | from (s) | to (s) | RMS (dBFS) |")
        print("|---|---|---|---|")
        for name, start, end in scene_spans():
            print(f"| {name} | {start:.2f} | {end:.2f} | {rms_db(wav, start, end):.1f} |")

    drop = at(19, 24)
    before = rms_db(wav, SCROLLER[0] - 1, SCROLLER[0])
    after = rms_db(wav, SCROLLER[0], SCROLLER[0] + 2)
    print()
    print(f"drop at {drop:.2f} s; 1 s before the end scroller's first frame {before:.1f} dBFS, "
          f"2 s after it {after:.1f} dBFS: {after - before:+.1f} dB")
    before_drop = rms_db(wav, drop - 1, drop)
    after_drop = rms_db(wav, drop, drop + 2)
    print(f"around the drop itself: 1 s before {before_drop:.1f}, 2 s after {after_drop:.1f}: "
          f"{after_drop - before_drop:+.1f} dB")

    total = rms_db(wav, 0, END)
    for name, effect in (("above 4 kHz", ["sinc", "4000"]), ("between 2 and 6 kHz", ["sinc", "2000-6000"])):
        share = 10 ** ((rms_db(wav, 0, END, *effect) - total) / 10)
        print(f"power {name}: {100 * share:.1f} % of the whole")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

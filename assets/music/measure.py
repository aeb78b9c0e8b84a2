#!/usr/bin/env python3
"""Loudness figures of the music as the show plays it, for README.md.

Usage:
    build/vorka-capture --wav show.wav --seed 1
    python3 assets/music/measure.py show.wav [vorka.mod]

Prints, from sox: the RMS of each section in dBFS, the peak and the number
of clipped samples, the drop's before/after figures and the share of the
power between 2 and 6 kHz. With a module file it also renders that module in
openmpt123 and compares its loudness envelope (RMS of 0.5 s windows over the
show's 117.765 s) with the show's, and the section RMS side by side.

Needs sox, and openmpt123 for the comparison; otherwise standard library only.
"""
import math
import os
import re
import subprocess
import sys
import tempfile

ROW = 0.08          # speed 4 at tempo 125
PATTERN = 64 * ROW  # 5.12 s
SCROLLER = (99.264, 113.760)   # pictures 6957 to 7973, the end scroller's 1017 frames
FADE = 116.485                 # StopMusic starts its 1.28 s fade here
END = 117.765                  # the last fade step: silence


def at(position, row=0.0):
    return position * PATTERN + row * ROW


SECTIONS = [  # name, positions, start, end (s)
    ("intro", "0-3", at(0), at(4)),
    ("main theme", "4-7", at(4), at(8)),
    ("breakdown", "8", at(8), at(9)),
    ("swell", "9", at(9), at(10)),
    ("hook again", "10-11", at(10), at(12)),
    ("drive (globe)", "12-13", at(12), at(14)),
    ("second melody, climb", "14-15", at(14), at(16)),
    ("drive", "16-17", at(16), at(18)),
    ("swell (ring of eggs)", "18", at(18), at(19)),
    ("push and silent half bar", "19/0-19/23", at(19), at(19, 24)),
    ("end scroller (full)", "19/24.8-22/13.5", SCROLLER[0], SCROLLER[1]),
    ("end scroller fades to black", "22/13.5-22/48", SCROLLER[1], FADE),
    ("cadence, music fading", "22/48-23/0", FADE, END),
]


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


def clipped_samples(path):
    """Samples at full scale (+32767 or -32768) in a 16-bit WAV."""
    import wave
    with wave.open(path) as w:
        if w.getsampwidth() != 2:
            raise ValueError(f"{path}: not 16-bit")
        frames = w.readframes(w.getnframes())
    count = 0
    for i in range(0, len(frames), 2):
        v = int.from_bytes(frames[i:i + 2], "little", signed=True)
        if v >= 32767 or v <= -32768:
            count += 1
    return count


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


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 64
    wav = argv[1]
    whole = sox_stat(wav, 0, END)
    peak = max(whole["Maximum amplitude"], -whole["Minimum amplitude"])
    print(f"peak {peak:.3f} ({db(peak):.2f} dBFS), clipped samples {clipped_samples(wav)}, "
          f"RMS over the show {db(whole['RMS     amplitude']):.2f} dBFS")

    other = None
    if len(argv) == 3:
        tmp = tempfile.mkdtemp()
        mod = os.path.join(tmp, "vorka.mod")
        with open(argv[2], "rb") as src, open(mod, "wb") as dst:
            dst.write(src.read())
        run = subprocess.run(["openmpt123", "--render", "--samplerate", "44100", "--no-float", "--force", mod],
                             capture_output=True, text=True)
        log = (run.stdout + run.stderr).lower()
        warned = [line for line in log.splitlines() if "warn" in line or "error" in line]
        print(f"openmpt123 exit {run.returncode}, warning or error lines: {len(warned)}")
        for line in warned:
            print("  " + line.strip())
        other = mod + ".wav"

    print()
    print("| section | positions | from (s) | to (s) | RMS (dBFS) |" + (" openmpt123 (dBFS) |" if other else ""))
    print("|---|---|---|---|---|" + ("---|" if other else ""))
    for name, positions, start, end in SECTIONS:
        line = f"| {name} | {positions} | {start:.2f} | {end:.2f} | {rms_db(wav, start, end):.1f} |"
        if other:
            line += f" {rms_db(other, start, end):.1f} |"
        print(line)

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
    scroller = rms_db(wav, *SCROLLER)
    breakdown = rms_db(wav, at(8), at(9))
    print(f"breakdown {breakdown:.1f} dBFS is {scroller - breakdown:.1f} dB below the end scroller's {scroller:.1f}")

    band = db(sox_stat(wav, 0, END, "sinc", "2000-6000")["RMS     amplitude"])
    share = 10 ** ((band - db(whole["RMS     amplitude"])) / 10)
    print(f"power between 2 and 6 kHz: {100 * share:.1f} % of the whole")

    if other:
        a, b = envelope(wav), envelope(other)
        print(f"loudness envelope (0.5 s windows, 0 to {END} s) against openmpt123: "
              f"correlation {correlation(a, b):.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

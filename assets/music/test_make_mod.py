#!/usr/bin/env python3
"""Checks for make_mod.py: the committed module matches the score, it keeps
the layout the intro's loader relies on, scores that would break it are
refused, and the score keeps its appointments with the show's scenes.

Run: python3 test_make_mod.py
"""
import os
import re
import tempfile
import unittest

import make_mod

HERE = os.path.dirname(os.path.abspath(__file__))
SCORE = os.path.join(HERE, "score.txt")


class CommittedModule(unittest.TestCase):
    def test_module_is_built_from_the_score(self):
        built = make_mod.build(SCORE)
        self.assertEqual(built, make_mod.build(SCORE), "two builds differ")
        with open(os.path.join(HERE, "vorka.mod"), "rb") as f:
            self.assertEqual(built, f.read(), "vorka.mod is stale: run make_mod.py")

    def test_layout(self):
        mod = make_mod.build(SCORE)
        self.assertEqual(len(mod), 19894)
        self.assertEqual(mod[1080:1084], b"M.K.")
        self.assertEqual((mod[950], mod[951]), (44, 4))
        self.assertEqual(set(mod[952:952 + 44]), set(range(16)), "16 patterns, every one of them played")
        self.assertEqual(mod[952 + 44:1080], bytes(128 - 44))
        lengths = [int.from_bytes(mod[42 + 30 * i:44 + 30 * i], "big") for i in range(31)]
        self.assertEqual(sum(1 for n in lengths if n), 8)
        self.assertEqual(2 * sum(lengths), 2426)
        for i, n in enumerate(lengths):
            replen = int.from_bytes(mod[48 + 30 * i:50 + 30 * i], "big")
            self.assertLessEqual(replen, max(n, 1), f"slot {i + 1} loops past its end")
        speed = set()
        for p in range(16):
            for k in range(256):
                cell = mod[1084 + 1024 * p + 4 * k:1084 + 1024 * p + 4 * k + 4]
                effect, param = cell[2] & 0x0F, cell[3]
                where = f"pattern {p} row {k // 4} channel {k % 4 + 1}"
                self.assertIn(effect, (0x0, 0xC, 0xF), where)
                if effect == 0xC:
                    self.assertLessEqual(param, 0x40, where)
                if effect == 0xF:
                    speed.add((p, k // 4, param))
        self.assertEqual(speed, {(0, 0, 4)}, "speed 4 is set once, on the first row, and never changed")


class RefusedScores(unittest.TestCase):
    # (what is wrong, regex on score.txt, replacement)
    CASES = [
        ("portamento effect", r"(\n04 \|[^\n]*\| )--- \.\. \.\.\.\n", r"\g<1>--- .. 301\n"),
        ("volume above 40", r"(\| \S+ \d\d )C40", r"\g<1>C41"),
        ("tempo change", r"(\| \S+ \S+ )F04", r"\g<1>F7D"),
        ("arpeggio past B-3", r"(\| [A-G][-#]3 07 )C[0-9A-F]{2}", r"\g<1>0C0"),
        ("missing row", r"\n63 \|[^\n]*", ""),
        ("wrong restart", r"RESTART 4", "RESTART 0"),
        ("odd sample length", r"(SAMPLE 1 +\S+ +len=\d*)0\b", r"\g<1>1"),
        ("bad note", r"A-1 05", "A-4 05"),
    ]

    def test_broken_scores_are_refused(self):
        with open(SCORE, encoding="ascii") as f:
            good = f.read()
        for what, pattern, repl in self.CASES:
            with self.subTest(what):
                bad, n = re.subn(pattern, repl, good, count=1)
                self.assertEqual(n, 1, f"case {what!r} did not apply")
                with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as tmp:
                    tmp.write(bad)
                try:
                    with self.assertRaises(make_mod.ScoreError):
                        make_mod.build(tmp.name)
                finally:
                    os.unlink(tmp.name)


class SceneTiming(unittest.TestCase):
    """The score against the show's clock: music time 0 is the first picture's
    start, a row lasts 80 ms (speed 4, tempo 125), 64 rows a pattern."""

    ROW = 0.08
    BEAT = 4  # rows
    # The end scroller's first frame is picture 6957 of the 70.086 Hz timeline;
    # StopMusic begins its fade when the display returns to text, 116.485 s in.
    SCROLLER_FIRST_FRAME = 6957 / 70.086
    MUSIC_FADE = 116.485461

    @classmethod
    def setUpClass(cls):
        _, order, _, samples, patterns = make_mod.parse_score(SCORE)
        cls.default_volume = {slot: int(params["vol"]) for slot, (_, params) in samples.items()}
        # the song as one list of rows, each four (period, sample, effect, param) cells
        cls.rows = [row for n in order for row in patterns[n]]

    def row_at(self, seconds):
        return int(seconds / self.ROW)

    def sounds(self, r, ch):
        """Whether a note starts on row r of channel ch with a nonzero volume."""
        period, _, effect, param = self.rows[r][ch]
        return period != 0 and not (effect == 0xC and param == 0)

    def silent_before(self, r, ch, rows):
        """Channel ch was silenced (C00) at least `rows` rows before row r and stayed so."""
        for k in range(r - 1, 0, -1):
            period, _, effect, param = self.rows[k][ch]
            if period or effect == 0xC:
                return effect == 0xC and param == 0 and k <= r - rows and not period
        return False

    def test_the_drop_lands_on_the_end_scrollers_first_frame(self):
        frame = self.row_at(self.SCROLLER_FIRST_FRAME)
        # within a beat of that frame every channel starts a note, after the
        # bass and the chords kept silent for at least the last two beats
        drops = [r for r in range(frame - self.BEAT, frame + self.BEAT + 1)
                 if all(self.sounds(r, ch) for ch in range(4))
                 and all(self.silent_before(r, ch, 2 * self.BEAT) for ch in (1, 2))]
        self.assertTrue(drops, f"no drop within a beat of row {frame} ({self.SCROLLER_FIRST_FRAME:.2f} s)")

    def test_every_new_part_of_the_show_is_met_by_the_music(self):
        # first pictures of the parts a viewer sees as new (after the opening)
        parts = [("the opening's last picture stands", 1384), ("the star field's title words", 1700),
                 ("the star field fades", 3002), ("the big letters", 3193), ("the curtain", 3386),
                 ("the globe", 4381), ("the sine dots", 4954), ("the ring of eggs", 6456)]
        for what, picture in parts:
            with self.subTest(what):
                r = round(picture / 70.086 / self.ROW)
                starting = [ch + 1 for ch in range(4) if self.sounds(r, ch)]
                self.assertGreaterEqual(len(starting), 2, f"row {r} ({r * self.ROW:.2f} s): only channels "
                                                          f"{starting} start a note")

    def test_full_volume_of_bass_and_lead_is_kept_for_the_end_scroller(self):
        scroller = self.row_at(self.SCROLLER_FIRST_FRAME) - 1
        volume = {}
        for r, row in enumerate(self.rows[:scroller]):
            for ch in (1, 3):
                period, sample, effect, param = row[ch]
                if sample:
                    volume[ch] = self.default_volume[sample]
                if effect == 0xC:
                    volume[ch] = param
                if period or effect == 0xC:
                    self.assertLessEqual(volume.get(ch, 0), 0x37, f"row {r} channel {ch + 1}")

    def test_the_music_fades_out_on_the_tonic(self):
        r = self.row_at(self.MUSIC_FADE)
        a = make_mod.period_of("A-1")
        # the last note of bass and chords at the fade's start, and the chord's arpeggio
        bass = next(self.rows[k][1] for k in range(r, 0, -1) if self.rows[k][1][0])
        chord = next(k for k in range(r, 0, -1) if self.rows[k][2][0])
        arpeggio = next(c[3] for c in (self.rows[k][2] for k in range(chord, r + 4)) if c[2] == 0 and c[3])
        self.assertEqual(bass[0], a, "the bass holds an A")
        self.assertEqual((self.rows[chord][2][0], arpeggio), (a, 0x37), "the chords play A minor")
        self.assertEqual(chord % 16, 0, "the cadence falls on a downbeat")


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
"""Checks for make_mod.py: the committed module matches the score, and scores
that would break the intro's loader are refused.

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
        self.assertEqual(mod[1080:1084], b"M.K.")
        self.assertEqual((mod[950], mod[951]), (44, 4))
        lengths = [int.from_bytes(mod[42 + 30 * i:44 + 30 * i], "big") for i in range(31)]
        self.assertEqual(sum(1 for n in lengths if n), 8)
        self.assertEqual(2 * sum(lengths), 2426)
        for i, n in enumerate(lengths):
            replen = int.from_bytes(mod[48 + 30 * i:50 + 30 * i], "big")
            self.assertLessEqual(replen, max(n, 1), f"slot {i + 1} loops past its end")


class RefusedScores(unittest.TestCase):
    # (what is wrong, regex on score.txt, replacement)
    CASES = [
        ("portamento effect", r"(\n04 \|[^\n]*\| )--- \.\. \.\.\.\n", r"\g<1>--- .. 301\n"),
        ("volume above 40", r"05 C40", "05 C41"),
        ("tempo change", r"(\| \S+ \S+ )F04", r"\g<1>F7D"),
        ("arpeggio past B-3", r"(\| [A-G][-#]3 07 )C[0-9A-F]{2}", r"\g<1>0C0"),
        ("missing row", r"\n63 \|[^\n]*", ""),
        ("wrong restart", r"RESTART 4", "RESTART 0"),
        ("odd sample length", r"len=840", "len=841"),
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


if __name__ == "__main__":
    unittest.main()

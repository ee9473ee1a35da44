#!/usr/bin/env python3
"""The benchmark's log input (write_log): whole lines of LINE bytes, the same bytes for the same
seed, and W9's pattern on exactly every LOG_MATCH_EVERY-th line but the first, as Python's
re and csplit's basic syntax read it alike.

  bench/inputs_test.py  (status 0 when every check holds)
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run  # noqa: E402


class Log(unittest.TestCase):
    # Over three of the generator's chunks, and not a whole number of lines.
    SIZE = 3 * run.CHUNK + 1234

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="hewcut-inputs-")
        cls.path = os.path.join(cls.dir, "w9.log")
        run.write_log(cls.path, cls.SIZE, 6, run.LOG_MATCH_EVERY)
        with open(cls.path, "rb") as f:
            cls.data = f.read()
        cls.lines = cls.data.split(b"\n")[:-1]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def test_whole_lines_of_the_line_length(self):
        self.assertEqual(len(self.data), self.SIZE - self.SIZE % run.LINE)
        self.assertTrue(self.data.endswith(b"\n"))
        self.assertEqual({len(line) + 1 for line in self.lines}, {run.LINE})
        self.assertTrue(all(re.match(rb"2026-\d\d-\d\d \d\d:\d\d:\d\d [A-Z ]{5} ", line) for line in self.lines))

    def test_the_pattern_is_on_every_thousandth_line_but_the_first(self):
        expected = list(range(run.LOG_MATCH_EVERY, len(self.lines), run.LOG_MATCH_EVERY))
        self.assertGreater(len(expected), 30)  # matches in every chunk, across their borders
        pattern = re.compile(run.W9_REGEX.encode())
        self.assertEqual([i for i, line in enumerate(self.lines) if pattern.search(line)], expected)
        # The other words of a matching line are on no other line either.
        self.assertEqual([i for i, line in enumerate(self.lines) if b"ERROR" in line], expected)

    def test_the_same_seed_gives_the_same_bytes(self):
        again = os.path.join(self.dir, "again.log")
        run.write_log(again, self.SIZE, 6, run.LOG_MATCH_EVERY)
        other = os.path.join(self.dir, "other.log")
        run.write_log(other, self.SIZE, 7, run.LOG_MATCH_EVERY)
        with open(again, "rb") as a, open(other, "rb") as o:
            self.assertEqual(a.read(), self.data)
            self.assertNotEqual(o.read(), self.data)

    @unittest.skipUnless(shutil.which("csplit"), "no csplit")
    def test_csplit_cuts_before_the_same_lines(self):
        out = os.path.join(self.dir, "csplit")
        os.mkdir(out)
        subprocess.run(["csplit", "-s", "-z", "-n", "5", "-f", "x", self.path, "/%s/" % run.W9_REGEX, "{*}"],
                       cwd=out, check=True)
        sizes = [os.path.getsize(os.path.join(out, n)) for n in sorted(os.listdir(out))]
        every = run.LOG_MATCH_EVERY * run.LINE
        self.assertEqual(sizes[:-1], [every] * (len(sizes) - 1))
        self.assertEqual(sum(sizes), len(self.data))
        self.assertEqual(len(sizes), -(-len(self.lines) // run.LOG_MATCH_EVERY))


if __name__ == "__main__":
    unittest.main()

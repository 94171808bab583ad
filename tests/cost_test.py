"""Counts the instructions of whole runs under callgrind and bounds them by a plain C dialogue.

Usage: cost_test.py VALGRIND MINIMAL_DIALOGUE PROGRAM
Every input below must cost PROGRAM at most 1.5 times what MINIMAL_DIALOGUE costs on "2 3".
"""

import re
import subprocess
import sys
import tempfile
import unittest

BOUND = 1.5
INPUTS = [b"2 3", b"3 2147483647", b"-2147483648 2147483647", b"2 31", b"x", b"", b"4294967297 -5"]


def instructions(program, stdin):
    with tempfile.NamedTemporaryFile() as profile:
        run = subprocess.run(
            [Cost.valgrind, "--tool=callgrind", f"--callgrind-out-file={profile.name}", program],
            input=stdin, capture_output=True, timeout=600, check=True)
    return int(re.search(rb"Collected : (\d+)", run.stderr).group(1))


class Cost(unittest.TestCase):
    valgrind = None
    minimal_dialogue = None
    program = None

    def test_every_input_stays_within_the_bound(self):
        budget = BOUND * instructions(self.minimal_dialogue, b"2 3")
        print(f"\nbudget: {budget:.0f} instructions", file=sys.stderr)
        for stdin in INPUTS:
            with self.subTest(stdin=stdin):
                count = instructions(self.program, stdin)
                print(f"{stdin!r}: {count} instructions", file=sys.stderr)
                self.assertLessEqual(count, budget)


if __name__ == "__main__":
    Cost.valgrind, Cost.minimal_dialogue, Cost.program = sys.argv[1:4]
    unittest.main(argv=sys.argv[:1], verbosity=2)

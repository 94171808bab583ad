"""Checks that an answer of any length is read in constant memory: the program must read a
hundred megabytes of digits in a few times the address space that the shortest dialogue needs.

Usage: memory_test.py PROGRAM
The address space is bounded with RLIMIT_AS, which a sanitizer's own reservations would exceed.
"""

import bisect
import resource
import subprocess
import sys
import unittest

SHORT = (b"2 3", b"\na= \nn= \na=2, n=3\n2^3=8\nizraz:24")
# 10^k is a multiple of 2^32 for k >= 32, so any long run of nines reads as -1.
LONG = (b"9" * (100 << 20), b"\na= \nn= \na=-1, n=0\n-1^0=1\nizraz:0")
# How many times the short dialogue's address space the long one may take.
ROOM = 3
# Far beyond what the short dialogue needs.
MOST_PAGES = 1 << 20


class Memory(unittest.TestCase):
    program = None

    def run_within(self, address_space, stdin):
        def bound_address_space():
            resource.setrlimit(resource.RLIMIT_AS, (address_space, address_space))

        return subprocess.run([self.program], input=stdin, capture_output=True, timeout=120,
                              preexec_fn=bound_address_space, check=False)

    def answers_within(self, address_space, dialogue):
        stdin, output = dialogue
        run = self.run_within(address_space, stdin)
        return run.returncode == 0 and run.stdout == output

    def test_a_hundred_megabytes_of_digits_take_no_more_memory_than_a_short_answer(self):
        page = resource.getpagesize()
        pages = bisect.bisect_left(range(MOST_PAGES), True,
                                   key=lambda pages: self.answers_within(pages * page, SHORT))
        self.assertLess(pages, MOST_PAGES, f"{SHORT[0]!r} needs more than {MOST_PAGES} pages")
        bound = ROOM * pages * page
        run = self.run_within(bound, LONG[0])
        message = (f"{len(LONG[0]) >> 20} MiB of digits do not fit in {bound >> 10} KiB of address"
                   f" space, {ROOM} times what {SHORT[0]!r} needs; {run.stderr[-500:]!r}")
        self.assertEqual(0, run.returncode, message)
        self.assertEqual(LONG[1], run.stdout, message)


if __name__ == "__main__":
    Memory.program = sys.argv[1]
    unittest.main(argv=sys.argv[:1], verbosity=2)

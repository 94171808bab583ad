"""Counts the instructions of the program's own work under callgrind, those of main and of what it
calls, and bounds them by those of a plain C dialogue. The start before main, where the C++
runtime is loaded and its symbols bound, and the exit after it are left out: they vary with the
compiler, the build type and the linker's flags, not with the program.

Both programs run as copies without their debugging information, which changes no instruction:
valgrind 3.19 cannot read that of clang 14, DWARF 5 with forms that it does not know.

Usage: cost_test.py VALGRIND OBJCOPY MINIMAL_DIALOGUE PROGRAM [--check]
Every short input below must cost PROGRAM at most 1.5 times what MINIMAL_DIALOGUE costs on "2 3",
and every long one at most 1.5 times what MINIMAL_DIALOGUE costs on the same input. Where valgrind
cannot run either program, as with an instruction that it does not know, the test is skipped with
the reason; where the environment variable CI is set, every measurement is required and it fails
instead. With --check, it only prints what ctest's name of the test adds: the reason why valgrind
cannot run the programs on "2 3", if any and if CI is not set.
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest

SKIP = 77
REQUIRED = bool(os.environ.get("CI"))
BOUND = 1.5
SHORT_INPUTS = [b"2 3", b"3 2147483647", b"-2147483648 2147483647", b"2 31", b"x", b"",
                b"4294967297 -5"]
# Long runs of digits, read in one go by scanf as by the program, with a small exponent, on which
# the yardstick's multiplications cost nothing.
DIGITS = 10_000
LONG_INPUTS = [b"0" * DIGITS + b"2 3", b"2" + b"0" * DIGITS + b" 3", b"-" + b"9" * DIGITS + b" 2"]
# VEX's report of an instruction that it cannot decode, on every processor, with its first bytes:
# it then ends the program with a SIGILL, as the program's own ud2 would, but without this report.
UNKNOWN_INSTRUCTION = re.compile(rb"unhandled instruction(?: bytes)?:? ((?:0x[0-9A-Fa-f]+ ?){1,6})")


def callgrind(program, stdin):
    with tempfile.NamedTemporaryFile() as profile:
        return subprocess.run(
            [Cost.valgrind, "--tool=callgrind", "--toggle-collect=main",
             f"--callgrind-out-file={profile.name}", program],
            input=stdin, capture_output=True, timeout=600, check=False)


def instructions(program, stdin):
    """The count of program's instructions on stdin; unittest.SkipTest where valgrind cannot run
    program, with the reason."""
    run = callgrind(program, stdin)
    unknown = UNKNOWN_INSTRUCTION.search(run.stderr)
    if unknown:
        version = re.search(rb"Using (Valgrind-\S+)", run.stderr)
        raise unittest.SkipTest(
            f"{(version.group(1) if version else b'valgrind').decode()} does not know an "
            f"instruction of {os.path.basename(program)}, {unknown.group(1).decode().strip()} ...: "
            "measure a build without -march=native")
    if run.returncode != 0:
        raise AssertionError(f"valgrind: exit status {run.returncode}\n{run.stderr.decode()}")
    return int(re.search(rb"Collected : (\d+)", run.stderr).group(1))


class Cost(unittest.TestCase):
    valgrind = None
    minimal_dialogue = None
    program = None

    def assert_within(self, stdin, budget):
        count = instructions(self.program, stdin)
        print(f"{stdin[:20]!r}, {len(stdin)} bytes: {count} instructions, budget {budget:.0f}",
              file=sys.stderr)
        self.assertLessEqual(count, budget)

    def test_every_short_input_stays_within_the_bound(self):
        budget = BOUND * instructions(self.minimal_dialogue, b"2 3")
        for stdin in SHORT_INPUTS:
            with self.subTest(stdin=stdin):
                self.assert_within(stdin, budget)

    def test_long_numbers_cost_no_more_per_digit_than_scanf(self):
        for stdin in LONG_INPUTS:
            with self.subTest(stdin=stdin[:20]):
                self.assert_within(stdin, BOUND * instructions(self.minimal_dialogue, stdin))


def why_valgrind_cannot_run_them():
    """None where valgrind runs both programs on "2 3", or else the reason it cannot."""
    try:
        for program in [Cost.minimal_dialogue, Cost.program]:
            instructions(program, b"2 3")
    except unittest.SkipTest as reason:
        return str(reason)
    except AssertionError:
        pass
    return None


def main(check, objcopy, minimal_dialogue, program):
    with tempfile.TemporaryDirectory(prefix="power-cost-") as folder:
        Cost.minimal_dialogue, Cost.program = [os.path.join(folder, name)
                                               for name in ["minimal_dialogue", "power"]]
        for original, copy in [(minimal_dialogue, Cost.minimal_dialogue), (program, Cost.program)]:
            subprocess.run([objcopy, "--strip-debug", original, copy], check=True)
        if check:
            reason = None if REQUIRED else why_valgrind_cannot_run_them()
            print(f" (skipped: {reason})" if reason else "")
            return 0
        tests = unittest.main(argv=sys.argv[:1], verbosity=2, exit=False)
        if not tests.result.wasSuccessful():
            return 1
        reasons = sorted({reason for _, reason in tests.result.skipped})
        if reasons:
            print(f"cost {'required in CI' if REQUIRED else 'skipped'}: {'; '.join(reasons)}")
            return 1 if REQUIRED else SKIP
        return 0


if __name__ == "__main__":
    Cost.valgrind = sys.argv[1]
    sys.exit(main(sys.argv[5:] == ["--check"], *sys.argv[2:5]))

"""Checks that the cost test tells valgrind's limits from faults: a program with an instruction
that valgrind does not know, in the place of the program or of the yardstick, skips it with the
reason, which the name that ctest shows carries too, and fails it where CI is set; a program that
ends by a SIGILL of its own fails it.

Usage: cost_skip_test.py COST_TEST VALGRIND OBJCOPY MINIMAL_DIALOGUE PROGRAM UNKNOWN TRAP
UNKNOWN starts with an AVX-512 instruction, TRAP with __builtin_trap's. Where valgrind runs UNKNOWN,
it knows that instruction and this test has nothing to show: it is skipped, or fails under CI.
"""

import os
import subprocess
import sys
import unittest

SKIP = 77
REQUIRED = bool(os.environ.get("CI"))
FAILURE = 1
LIMIT = "does not know an instruction of {}, 0x62 "
HOW_TO_MEASURE = "measure a build without -march=native"


class CostSkip(unittest.TestCase):
    cost_test = valgrind = objcopy = minimal_dialogue = program = unknown = trap = None

    def cost(self, yardstick, program, ci, *check):
        environment = {name: value for name, value in os.environ.items() if name != "CI"}
        environment.update({"CI": "true"} if ci else {})
        return subprocess.run(
            [sys.executable, "-B", self.cost_test, self.valgrind, self.objcopy, yardstick, program,
             *check], env=environment, capture_output=True, text=True, timeout=600, check=False)

    def test_an_unknown_instruction_skips_unless_ci_and_a_trap_fails(self):
        # The yardstick, the program, whether CI is set, the status, how its standard output starts,
        # and the program that valgrind cannot run, if any.
        cases = [
            (self.minimal_dialogue, self.unknown, False, SKIP, "cost skipped: ", "power"),
            (self.unknown, self.program, False, SKIP, "cost skipped: ", "minimal_dialogue"),
            (self.minimal_dialogue, self.unknown, True, FAILURE, "cost required in CI: ", "power"),
            (self.minimal_dialogue, self.trap, False, FAILURE, "", None),
        ]
        for yardstick, program, ci, status, verdict, culprit in cases:
            with self.subTest(yardstick=yardstick, program=program, ci=ci):
                run = self.cost(yardstick, program, ci)
                report = f"{run.stdout}{run.stderr[-2000:]}"
                self.assertEqual(status, run.returncode, report)
                self.assertTrue(run.stdout.startswith(verdict), report)
                if culprit:
                    self.assertIn(LIMIT.format(culprit), run.stdout)
                    self.assertIn(HOW_TO_MEASURE, run.stdout)
                else:
                    self.assertEqual("", run.stdout)
                    self.assertIn("SIGILL", run.stderr)

    def test_the_name_carries_the_reason_unless_ci(self):
        for ci, expected in [(False, " (skipped: "), (True, "")]:
            with self.subTest(ci=ci):
                run = self.cost(self.minimal_dialogue, self.unknown, ci, "--check")
                self.assertEqual(0, run.returncode, run.stderr)
                self.assertTrue(run.stdout.startswith(expected), run.stdout)
                self.assertEqual(bool(expected), LIMIT.format("power") in run.stdout, run.stdout)


def valgrind_knows_the_unknown_instruction():
    run = subprocess.run([CostSkip.valgrind, "--tool=none", CostSkip.unknown],
                         capture_output=True, timeout=60, check=False)
    return b"unhandled instruction" not in run.stderr


if __name__ == "__main__":
    (CostSkip.cost_test, CostSkip.valgrind, CostSkip.objcopy, CostSkip.minimal_dialogue,
     CostSkip.program, CostSkip.unknown, CostSkip.trap) = sys.argv[1:8]
    if valgrind_knows_the_unknown_instruction():
        print(f"cost_skip {'required in CI' if REQUIRED else 'skipped'}: {CostSkip.valgrind} "
              "knows the probe's AVX-512 instruction: the test needs one that it does not know")
        sys.exit(FAILURE if REQUIRED else SKIP)
    unittest.main(argv=sys.argv[:1], verbosity=2)

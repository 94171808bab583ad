"""Runs the built program on piped standard input and checks its whole dialogue byte for byte.

Usage: dialogue_test.py [--windows] [--emulator WORD]... PROGRAM
--windows expects the line ends of Windows' text mode and, after the last line, what the command
interpreter's "pause" prints; the words of --emulator, in order, are the command that runs
PROGRAM and that interpreter.
"""

import argparse
import os
import select
import subprocess
import sys
import unittest

# name, standard input, then the values the dialogue shows: a, n, a to the power n, a^n + a^(n+1).
CASES = [
    ("answers on two lines", b"2\n3\n", 2, 3, 8, 24),
    ("answers on one line", b"2 3", 2, 3, 8, 24),
    ("zero exponent", b"5\n0\n", 5, 0, 1, 6),
    ("zero to the zero", b"0 0", 0, 0, 1, 1),
    ("negative exponent", b"7 -1", 7, -1, 1, 2),
    ("smallest exponent", b"5 -2147483648", 5, -2147483648, 1, 2),
    ("negative base", b"-2 3", -2, 3, -8, 8),
    ("minus one", b"-1 5", -1, 5, -1, 0),
    ("plus signs", b"+7 +2", 7, 2, 49, 392),
    ("2 to the 31 wraps", b"2 31", 2, 31, -2147483648, -2147483648),
    ("2 to the 32 wraps to zero", b"2 32", 2, 32, 0, 0),
    ("n + 1 wraps", b"3 2147483647", 3, 2147483647, -1431655765, -1431655764),
    ("smallest base", b"-2147483648 2", -2147483648, 2, 0, 0),
    ("smallest base, largest exponent", b"-2147483648 2147483647", -2147483648, 2147483647, 0, 1),
    ("Windows line ends", b"2\r\n3\r\n", 2, 3, 8, 24),
    ("decimal point ends the base", b"3.9\n2\n", 3, 0, 1, 4),
    ("text for the base", b"x 5", 0, 0, 1, 1),
    ("sign with no digits", b"- 5", 0, 5, 0, 0),
    ("sign then text", b"+x", 0, 0, 1, 1),
    ("NUL byte", b"\x005", 0, 0, 1, 1),
    ("non-ASCII text", "\u00e9 5".encode(), 0, 0, 1, 1),
    ("empty input", b"", 0, 0, 1, 1),
    ("input ends after the base", b"4\n", 4, 0, 1, 5),
    ("numbers out of range wrap", b"4294967297 2147483648", 1, -2147483648, 1, 2),
    # 10^k is a multiple of 2^32 for k >= 32, so any long run of nines reads as -1.
    ("a hundred megabytes of digits", b"9" * (100 << 20), -1, 0, 1, 0),
]

# Starting a program with a descriptor closed needs a POSIX host (Wine on Linux will do).
posix_host_only = unittest.skipIf(os.name == "nt", "needs a POSIX host")


class Dialogue(unittest.TestCase):
    command = []
    newline = b"\n"
    # What the pause prints, on Windows taken from the command interpreter itself.
    pause = b""

    def expected_output(self, a, n, a_to_the_n, expression):
        text = f"\na= \nn= \na={a}, n={n}\n{a}^{n}={a_to_the_n}\nizraz:{expression}"
        return text.encode().replace(b"\n", self.newline) + self.pause

    def run_program(self, arguments=(), **options):
        return subprocess.run(self.command + list(arguments), capture_output=True, timeout=120,
                              check=False, **options)

    def test_cases(self):
        for name, stdin, *values in CASES:
            with self.subTest(name):
                run = self.run_program(input=stdin)
                self.assertEqual(self.expected_output(*values), run.stdout)
                self.assertEqual(0, run.returncode)

    def test_arguments_and_environment_change_nothing(self):
        run = self.run_program(["7", "--help"], input=b"2 3", env={**os.environ, "POWER": "9"})
        self.assertEqual(self.expected_output(2, 3, 8, 24), run.stdout)
        self.assertEqual(0, run.returncode)

    @posix_host_only
    def test_closed_standard_input(self):
        run = self.run_program(stdin=subprocess.DEVNULL, preexec_fn=lambda: os.close(0))
        self.assertEqual(self.expected_output(0, 0, 1, 1), run.stdout)
        self.assertEqual(0, run.returncode)

    def test_each_prompt_shows_before_its_answer_through_pipes(self):
        output = b""
        with subprocess.Popen(self.command, stdin=subprocess.PIPE, stdout=subprocess.PIPE) as run:
            for prompt, answer in [(b"\na= ", b"2\n"), (b"\nn= ", b"3\n")]:
                shown = self.read_soon(run.stdout)
                self.assertEqual(prompt.replace(b"\n", self.newline), shown)
                output += shown
                run.stdin.write(answer)
                run.stdin.flush()
            run.stdin.close()
            output += run.stdout.read()
        self.assertEqual(self.expected_output(2, 3, 8, 24), output)
        self.assertEqual(0, run.returncode)

    @staticmethod
    def read_soon(stream):
        """What the program has written to the pipe so far, waiting two minutes at most for it."""
        if not select.select([stream], [], [], 120)[0]:
            return b""
        return os.read(stream.fileno(), 4096)

    def test_output_pipe_closed_by_its_reader(self):
        reader, writer = os.pipe()
        os.close(reader)
        run = subprocess.run(self.command, input=b"2 3", stdout=writer, timeout=120, check=False)
        os.close(writer)
        self.assertEqual(0, run.returncode)

    @posix_host_only
    def test_closed_standard_output(self):
        run = subprocess.run(self.command, input=b"2 3", stdout=subprocess.DEVNULL,
                             preexec_fn=lambda: os.close(1), timeout=120, check=False)
        self.assertEqual(0, run.returncode)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--windows", action="store_true")
    parser.add_argument("--emulator", action="append", default=[])
    parser.add_argument("program")
    arguments = parser.parse_args()
    Dialogue.command = arguments.emulator + [arguments.program]
    if arguments.windows:
        Dialogue.newline = b"\r\n"
        Dialogue.pause = subprocess.run(arguments.emulator + ["cmd", "/c", "pause"],
                                        stdin=subprocess.DEVNULL, capture_output=True,
                                        timeout=120, check=True).stdout
    unittest.main(argv=sys.argv[:1], verbosity=2)


if __name__ == "__main__":
    main()

"""Checks the folder check, cmake/folder-names.cmake, run as a script in folders whose names hold
one character each: one that breaks a step of every build stops it with its name and the step;
one that breaks only the cross build of the Windows tests or their run under Wine stops it too,
but not a build that leaves those tests out as the message says; one that every build takes
passes.

Usage: folder_names_test.py CMAKE FOLDER_NAMES
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest

# Each character that breaks every build, with what names it in the message, at the start of a
# line that says why, and what that line must hold: the step, with any character that it names.
REFUSED = [
    (";", ";", "CMake reads ; as a list separator"), ('"', '"', 'and " as a quote'),
    ("\n", "the control character 10", "CMake's cache ends a value there"),
    ("<", "<", "takes no < or >"), (">", ">", "takes no < or >"),
    ("[", "[", "a [ or ] without its pair"), ("]", "]", "a [ or ] without its pair"),
    ("#", "#", "CMake's makefiles take no #"), ("\t", "the control character 9", "make reads"),
    ("|", "|", "make reads"), (":", ":", "make reads"), ("$", "$", "make reads $"),
]
# Each character that breaks the Windows tests, with its name and the step.
WINDOWS_TESTS = [
    ("'", "'", "windres"), ("`", "`", "windres"), ("&", "&", "windres"), ("(", "(", "windres"),
    (")", ")", "windres"),
    ("\r", "the control character 13", "the C preprocessor, which reads a carriage return"),
    ("*", "*", "Wine"), ("?", "?", "Wine"), ("\x01", "the control character 1", "Wine"),
    ("\x0b", "the control character 11", "Wine"), ("\x1f", "the control character 31", "Wine"),
]
# Those that every build takes, the .deb's and the cross build's too.
ALLOWED = [" ", "é", "ж", "=", "%", "!", "{", "}", "^", "~", "@", "+", ","]


class FolderNames(unittest.TestCase):
    cmake = folder_names = None

    def check(self, character, *options):
        with tempfile.TemporaryDirectory(prefix="power-folder-") as parent:
            folder = os.path.join(parent, f"a{character}b")
            os.mkdir(folder)
            return subprocess.run([self.cmake, *options, "-P", self.folder_names], cwd=folder,
                                  capture_output=True, text=True, check=False)

    def reason(self, character, name, step):
        """The line of the check's message that refuses character, by name, for the step."""
        result = self.check(character)
        self.assertNotEqual(0, result.returncode)
        reasons = [line for line in result.stderr.splitlines()
                   if line.startswith(f"    {name}: ") and step in line]
        self.assertEqual(1, len(reasons), result.stderr)
        return reasons[0]

    def test_characters_that_break_every_build_are_refused_by_name(self):
        for character, name, step in REFUSED + WINDOWS_TESTS:
            with self.subTest(character=character):
                self.reason(character, name, step)

    def test_builds_without_the_windows_tests_take_what_breaks_them(self):
        for character, name, step in WINDOWS_TESTS:
            with self.subTest(character=character):
                # The option that the message gives, as it gives it, and the tests left out.
                options = re.findall(r" (-D\S+=OFF) ", self.reason(character, name, step))
                self.assertEqual(["-DPOWER_WINDOWS_TEST=OFF"], options)
                for option in options + ["-DBUILD_TESTING=OFF"]:
                    result = self.check(character, option)
                    self.assertEqual(0, result.returncode, result.stderr)

    def test_characters_that_every_build_takes_are_allowed(self):
        for character in ALLOWED:
            with self.subTest(character=character):
                result = self.check(character)
                self.assertEqual(0, result.returncode, result.stderr)


if __name__ == "__main__":
    FolderNames.cmake, FolderNames.folder_names = sys.argv[1], os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1], verbosity=2)

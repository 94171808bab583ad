"""Checks the folder check, cmake/folder-names.cmake, run as a script in folders whose names hold
one character each: one that breaks a step of the build stops it with its name and the step, one
that every build takes passes.

Usage: folder_names_test.py CMAKE FOLDER_NAMES
"""

import os
import subprocess
import sys
import tempfile
import unittest

# Each character that breaks the build, with what names it in the message, at the start of a line
# that says why, and the step that it breaks there.
REFUSED = [
    (";", ";", "CMake reads"), ('"', '"', "CMake reads"),
    ("[", "[", "CPack reads"), ("]", "]", "CPack reads"), ("*", "*", "CPack reads"),
    ("?", "?", "CPack reads"), ("#", "#", "CMake's makefiles"),
    ("\t", "the control character 9", "make reads"),
    ("\n", "the control character 10", "make reads"),
    ("|", "|", "make reads"), (":", ":", "make reads"), ("$", "$", "debhelper"),
    ("'", "'", "windres"), ("`", "`", "windres"), ("&", "&", "windres"), ("<", "<", "windres"),
    (">", ">", "windres"), ("(", "(", "windres"), (")", ")", "windres"),
]
# Those that every build takes, the .deb's and the cross build's too.
ALLOWED = [" ", "é", "ж", "=", "%", "!", "{", "}", "^", "~", "@", "+", ","]


class FolderNames(unittest.TestCase):
    cmake = folder_names = None

    def check(self, character):
        with tempfile.TemporaryDirectory(prefix="power-folder-") as parent:
            folder = os.path.join(parent, f"a{character}b")
            os.mkdir(folder)
            return subprocess.run([self.cmake, "-P", self.folder_names], cwd=folder,
                                  capture_output=True, text=True, check=False)

    def test_characters_that_break_the_build_are_refused_by_name(self):
        for character, name, step in REFUSED:
            with self.subTest(character=character):
                result = self.check(character)
                self.assertNotEqual(0, result.returncode)
                reasons = [line for line in result.stderr.splitlines()
                           if line.startswith(f"    {name}: ")]
                self.assertTrue(reasons and step in reasons[0], result.stderr)

    def test_characters_that_every_build_takes_are_allowed(self):
        for character in ALLOWED:
            with self.subTest(character=character):
                result = self.check(character)
                self.assertEqual(0, result.returncode, result.stderr)


if __name__ == "__main__":
    FolderNames.cmake, FolderNames.folder_names = sys.argv[1], os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1], verbosity=2)

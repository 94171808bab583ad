"""Checks the release packages: the .deb's fields and files, the files of the .tar.gz and of the
.zip, that their programs are stripped, and the packaged Linux program through the dialogue test.

Usage: check_packages.py PACKAGE_DIR VERSION
"""

import os
import struct
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests"))
from install_test import INSTALLED  # noqa: E402  (found through the path above)

LINUX_FILES = set(INSTALLED)
WINDOWS_FILES = {"bin/power.exe", "share/doc/power/README.txt"}
I386 = 0x14C


def files_in(names, top):
    """The names of files below top, relative to it; folders end with a slash and are left out."""
    prefix = top.rstrip("/") + "/"
    return {name[len(prefix):] for name in names if name.startswith(prefix)
            and not name.endswith("/")}


class Packages(unittest.TestCase):
    directory = version = None

    def package(self, name):
        path = os.path.join(self.directory, name)
        self.assertTrue(os.path.isfile(path), f"no {name}")
        return path

    def test_deb(self):
        architecture = subprocess.run(["dpkg", "--print-architecture"], capture_output=True,
                                      text=True, check=True).stdout.strip()
        deb = self.package(f"power_{self.version}_{architecture}.deb")

        def field(name):
            return subprocess.run(["dpkg-deb", "--field", deb, name], capture_output=True,
                                  text=True, check=True).stdout.strip()

        self.assertEqual("power", field("Package"))
        self.assertEqual(self.version, field("Version"))
        self.assertEqual(architecture, field("Architecture"))
        self.assertEqual("The power project", field("Maintainer"))
        self.assertIn(field("Section"), {"math", "utils"})
        self.assertRegex(field("Depends"), r"^libc6 \(>= [0-9.]+\)$")
        summary, *details = field("Description").splitlines()
        self.assertIn("32-bit", summary)
        self.assertTrue(details, "no long description")

        with tempfile.TemporaryDirectory() as unpacked:
            subprocess.run(["dpkg-deb", "--extract", deb, unpacked], check=True)
            names = [os.path.relpath(os.path.join(folder, name), unpacked)
                     for folder, _, names in os.walk(unpacked) for name in names]
            self.assertEqual({"usr/" + name for name in LINUX_FILES}, set(names))
            program = os.path.join(unpacked, "usr/bin/power")
            sections = subprocess.run(["readelf", "--section-headers", "--wide", program],
                                      capture_output=True, text=True, check=True).stdout
            self.assertNotIn(".symtab", sections, "the program is not stripped")
            dialogue = subprocess.run(
                [sys.executable, os.path.join(ROOT, "tests/dialogue_test.py"), program],
                check=False)
            self.assertEqual(0, dialogue.returncode, "the packaged program fails its dialogue")

    def test_tar_gz(self):
        with tarfile.open(self.package(f"power-{self.version}-Linux.tar.gz")) as archive:
            names = {member.name for member in archive.getmembers() if member.isfile()}
        self.assertEqual(LINUX_FILES, files_in(names, f"power-{self.version}-Linux"))

    def test_zip(self):
        top = f"power-{self.version}-win32/"
        with zipfile.ZipFile(self.package(f"power-{self.version}-win32.zip")) as archive:
            self.assertEqual(WINDOWS_FILES, files_in(archive.namelist(), top))
            readme = archive.read(top + "share/doc/power/README.txt")
            program = archive.read(top + "bin/power.exe")
        self.assertEqual(readme.count(b"\n"), readme.count(b"\r\n"), "a line end is not CR LF")
        (pe_header,) = struct.unpack_from("<I", program, 0x3C)
        self.assertEqual(b"PE\0\0", program[pe_header:pe_header + 4])
        machine, _, time_stamp, _, symbols = struct.unpack_from("<HHIII", program, pe_header + 4)
        self.assertEqual(I386, machine)
        self.assertEqual(0, time_stamp, "the program holds its link time")
        self.assertEqual(0, symbols, "the program is not stripped")


if __name__ == "__main__":
    Packages.directory, Packages.version = sys.argv[1:3]
    unittest.main(argv=sys.argv[:1], verbosity=2)

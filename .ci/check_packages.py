"""Checks the release packages: the .deb's fields and files, its license and compressed
documents, the files of the .tar.gz and of the .zip, that their programs are stripped, and the
packaged Linux program through the dialogue test.

Usage: check_packages.py PACKAGE_DIR VERSION
"""

import gzip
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
WINDOWS_FILES = {"power.exe", "README.txt", "LICENSE.txt"}
I386 = 0x14C
GZIP_FILE_NAME_FLAG = 0x08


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
        self.assertRegex(field("Maintainer"), r"^[^<>]+ <[^<>@\s]+@[^<>@\s]+>$")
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
            for document in ["usr/share/man/man1/power.1.gz", "usr/share/doc/power/changelog.gz"]:
                with self.subTest(document=document):
                    self.assert_gzip_without_name_or_time(os.path.join(unpacked, document))
            with open(os.path.join(unpacked, "usr/share/doc/power/copyright")) as copyright_file:
                copyright_text = copyright_file.read()
            self.assertTrue(copyright_text.startswith(
                "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
            self.assertIn("\nLicense: Expat\n Permission is hereby granted", copyright_text)
            with open(os.path.join(ROOT, "LICENSE")) as license_file:
                last_line = license_file.read().rstrip().splitlines()[-1]
            self.assertTrue(copyright_text.rstrip().endswith(" " + last_line), "license cut short")
            program = os.path.join(unpacked, "usr/bin/power")
            sections = subprocess.run(["readelf", "--section-headers", "--wide", program],
                                      capture_output=True, text=True, check=True).stdout
            self.assertNotIn(".symtab", sections, "the program is not stripped")
            dialogue = subprocess.run(
                [sys.executable, os.path.join(ROOT, "tests/dialogue_test.py"), program],
                check=False)
            self.assertEqual(0, dialogue.returncode, "the packaged program fails its dialogue")

    def assert_gzip_without_name_or_time(self, path):
        with open(path, "rb") as compressed:
            header = compressed.read(10)
        _, _, flags, time_stamp = struct.unpack_from("<HBBI", header)
        self.assertEqual(0, flags & GZIP_FILE_NAME_FLAG, "a file name in the gzip header")
        self.assertEqual(0, time_stamp, "a time in the gzip header")
        with gzip.open(path) as text:
            self.assertTrue(text.read())

    def test_tar_gz(self):
        with tarfile.open(self.package(f"power-{self.version}-Linux.tar.gz")) as archive:
            names = {member.name for member in archive.getmembers() if member.isfile()}
        self.assertEqual(LINUX_FILES, files_in(names, f"power-{self.version}-Linux"))

    def test_zip(self):
        top = f"power-{self.version}-win32/"
        with zipfile.ZipFile(self.package(f"power-{self.version}-win32.zip")) as archive:
            self.assertEqual(WINDOWS_FILES, files_in(archive.namelist(), top))
            texts = {name: archive.read(top + name) for name in ["README.txt", "LICENSE.txt"]}
            program = archive.read(top + "power.exe")
        for name, text in texts.items():
            self.assertEqual(text.count(b"\n"), text.count(b"\r\n"), f"LF without CR in {name}")
        self.assertIn(b"MIT License", texts["LICENSE.txt"])
        (pe_header,) = struct.unpack_from("<I", program, 0x3C)
        self.assertEqual(b"PE\0\0", program[pe_header:pe_header + 4])
        machine, _, time_stamp, _, symbols = struct.unpack_from("<HHIII", program, pe_header + 4)
        self.assertEqual(I386, machine)
        self.assertEqual(0, time_stamp, "the program holds its link time")
        self.assertEqual(0, symbols, "the program is not stripped")


if __name__ == "__main__":
    Packages.directory, Packages.version = sys.argv[1:3]
    unittest.main(argv=sys.argv[:1], verbosity=2)

"""Checks the release packages: the .deb's fields, files and Installed-Size, its license,
changelog and compressed documents, the files of the .tar.gz and of the .zip and their order, that
their programs are stripped, and the packaged Linux program for its hardening and through the
dialogue test.

Usage: check_packages.py PACKAGE_DIR VERSION
"""

import gzip
import os
import re
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile

from debian import copyright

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


def run(command, **options):
    """The standard output of command, which must succeed."""
    result = subprocess.run(command, capture_output=True, text=True, check=False, **options)
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(command)} fails:\n{result.stdout}{result.stderr}")
    return result.stdout


def in_path_order(names):
    """names as sorted by path: folder by folder, each sorted by name."""
    return sorted(names, key=lambda name: name.rstrip("/").split("/"))


class Packages(unittest.TestCase):
    directory = version = None

    def package(self, name):
        path = os.path.join(self.directory, name)
        self.assertTrue(os.path.isfile(path), f"no {name}")
        return path


class Deb(Packages):
    """The .deb, unpacked as debian/power in a source tree that dpkg's own tools can read."""

    @classmethod
    def setUpClass(cls):
        cls.architecture = run(["dpkg", "--print-architecture"]).strip()
        cls.deb = os.path.join(cls.directory, f"power_{cls.version}_{cls.architecture}.deb")
        cls.source = tempfile.mkdtemp()
        cls.addClassCleanup(shutil.rmtree, cls.source)
        cls.unpacked = os.path.join(cls.source, "debian/power")
        os.makedirs(cls.unpacked)
        run(["dpkg-deb", "--extract", cls.deb, cls.unpacked])

    def field(self, name):
        return run(["dpkg-deb", "--field", self.deb, name]).strip()

    def unpacked_file(self, name):
        return os.path.join(self.unpacked, "usr", name)

    def test_fields(self):
        self.assertEqual("power", self.field("Package"))
        self.assertEqual(self.version, self.field("Version"))
        self.assertEqual(self.architecture, self.field("Architecture"))
        self.assertRegex(self.field("Maintainer"), r"^[^<>]+ <[^<>@\s]+@[^<>@\s]+>$")
        self.assertIn(self.field("Section"), {"math", "utils"})
        self.assertRegex(self.field("Depends"), r"^libc6 \(>= [0-9.]+\)$")
        summary, *details = self.field("Description").splitlines()
        self.assertIn("32-bit", summary)
        self.assertTrue(details, "no long description")

    def test_installed_size_is_what_dpkg_gencontrol_computes(self):
        with open(os.path.join(self.source, "debian/control"), "w") as control:
            control.write("Source: power\nMaintainer: A <a@example.org>\n\n"
                          "Package: power\nArchitecture: any\nDescription: d\n d\n")
        with open(os.path.join(self.source, "debian/changelog"), "w") as changelog:
            changelog.write(f"power ({self.version}) unstable; urgency=medium\n\n  * d\n\n"
                            " -- A <a@example.org>  Fri, 18 Dec 2026 12:00:00 +0000\n")
        generated = run(["dpkg-gencontrol", "-ppower", "-Pdebian/power", "-O"], cwd=self.source)
        (expected,) = re.findall(r"^Installed-Size: (\d+)$", generated, re.MULTILINE)
        self.assertEqual(expected, self.field("Installed-Size"))

    def test_files(self):
        names = [os.path.relpath(os.path.join(folder, name), self.unpacked)
                 for folder, _, names in os.walk(self.unpacked) for name in names]
        self.assertEqual({"usr/" + name for name in LINUX_FILES}, set(names))
        contents = run(["dpkg-deb", "--contents", self.deb])
        listed = [line.split()[-1] for line in contents.splitlines()]
        self.assertEqual(in_path_order(listed), listed)
        for document in ["share/man/man1/power.1.gz", "share/doc/power/changelog.gz"]:
            with self.subTest(document=document):
                self.assert_gzip_without_name_or_time(self.unpacked_file(document))

    def test_changelog_is_of_this_version(self):
        changelog = os.path.join(self.source, "changelog")
        with gzip.open(self.unpacked_file("share/doc/power/changelog.gz")) as compressed:
            with open(changelog, "wb") as plain:
                plain.write(compressed.read())
        self.assertEqual(self.version,
                         run(["dpkg-parsechangelog", "-l", changelog, "-S", "Version"]).strip())

    def test_copyright_is_machine_readable_and_holds_the_license(self):
        with open(self.unpacked_file("share/doc/power/copyright")) as copyright_file:
            parsed = copyright.Copyright(copyright_file, strict=True)
        files = parsed.find_files_paragraph("any file")
        self.assertEqual("Expat", files.license.synopsis)
        with open(os.path.join(ROOT, "LICENSE")) as license_file:
            license_text = license_file.read()
        (holder,) = re.findall(r"^Copyright \(c\) (.+)$", license_text, re.MULTILINE)
        self.assertEqual(holder, files.copyright)
        permission = license_text[license_text.index("Permission"):].strip()
        self.assertEqual(permission, files.license.text)

    def test_program(self):
        program = self.unpacked_file("bin/power")
        sections = run(["readelf", "--section-headers", "--wide", program])
        self.assertNotIn(".symtab", sections, "the program is not stripped")
        # Debian 12's own start files have no CET, so no program built on it passes that check.
        hardening = subprocess.run(["hardening-check", "--nocfprotection", program],
                                   capture_output=True, text=True, check=False)
        self.assertEqual(0, hardening.returncode, hardening.stdout + hardening.stderr)
        dialogue = subprocess.run(
            [sys.executable, os.path.join(ROOT, "tests/dialogue_test.py"), program], check=False)
        self.assertEqual(0, dialogue.returncode, "the packaged program fails its dialogue")

    def assert_gzip_without_name_or_time(self, path):
        with open(path, "rb") as compressed:
            header = compressed.read(10)
        _, _, flags, time_stamp = struct.unpack_from("<HBBI", header)
        self.assertEqual(0, flags & GZIP_FILE_NAME_FLAG, "a file name in the gzip header")
        self.assertEqual(0, time_stamp, "a time in the gzip header")
        with gzip.open(path) as text:
            self.assertTrue(text.read())


class Archives(Packages):
    def test_tar_gz(self):
        with tarfile.open(self.package(f"power-{self.version}-Linux.tar.gz")) as archive:
            members = archive.getmembers()
        names = [member.name + ("/" if member.isdir() else "") for member in members]
        self.assertEqual(in_path_order(names), names)
        self.assertEqual(LINUX_FILES, files_in(names, f"power-{self.version}-Linux"))

    def test_zip(self):
        top = f"power-{self.version}-win32/"
        with zipfile.ZipFile(self.package(f"power-{self.version}-win32.zip")) as archive:
            names = archive.namelist()
            self.assertEqual(in_path_order(names), names)
            self.assertEqual(WINDOWS_FILES, files_in(names, top))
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

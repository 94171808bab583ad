"""Checks what lintian does not check of the release's packages: the entries of the .tar.gz, the
.zip and the .deb (their order, modes, owners and times); the packaged programs (stripped,
hardened, through the dialogue test, the Windows one a 32-bit console program); and that the
.deb's changelog and the man pages are of the release's version.

Usage: check_packages.py PACKAGE_DIR [TIME]
The version is that of debian/changelog. Every entry must have the time TIME, in seconds since
1970; without it, the time of debian/changelog's latest entry.
"""

import gzip
import io
import os
import re
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests"))
# Found through the path above.
from install_test import INSTALLED  # noqa: E402
from resources_test import IMAGE_SUBSYSTEM_WINDOWS_CUI, SUBSYSTEM_OFFSET  # noqa: E402

DEB_FILES = {"usr/bin/power", "usr/share/man/man1/power.1.gz", "usr/share/doc/power/README.md.gz",
             "usr/share/doc/power/copyright", "usr/share/doc/power/changelog.gz"}
WINDOWS_FILES = {"power.exe", "README.txt", "LICENSE.txt"}
I386 = 0x14C


def run(command, **options):
    """The standard output of command, which must succeed."""
    result = subprocess.run(command, capture_output=True, text=True, check=False, **options)
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(command)} fails:\n{result.stdout}{result.stderr}")
    return result.stdout


def changelog_field(field, changelog=os.path.join(ROOT, "debian/changelog")):
    return run(["dpkg-parsechangelog", "-l", changelog, "-S", field]).strip()


def in_path_order(names):
    return sorted(names, key=lambda name: name.rstrip("/").split("/"))


def expected_mode(name, is_folder):
    is_program = "/bin/" in f"/{name}" or name.endswith(".exe")
    return 0o755 if is_folder or is_program else 0o644


def files_below(top, names):
    """The names of the files below the folder top, relative to it."""
    prefix = top.rstrip("/") + "/"
    return {name[len(prefix):] for name in names if name.startswith(prefix)
            and not name.endswith("/")}


class Packages(unittest.TestCase):
    directory = version = package_time = None

    def package(self, name):
        path = os.path.join(self.directory, name)
        self.assertTrue(os.path.isfile(path), f"no {name}")
        return path

    def assert_tar_entries(self, members):
        """In path order, each owned by root, with its mode and the packages' time."""
        names = [member.name + ("/" if member.isdir() else "") for member in members]
        self.assertEqual(in_path_order(names), names)
        for member in members:
            with self.subTest(entry=member.name):
                self.assertTrue(member.isdir() or member.isfile(), "neither file nor folder")
                self.assertEqual(expected_mode(member.name, member.isdir()), member.mode)
                self.assertEqual((0, 0, "root", "root"),
                                 (member.uid, member.gid, member.uname, member.gname))
                self.assertEqual(self.package_time, member.mtime)
        return names

    def assert_linux_program(self, program):
        sections = run(["readelf", "--section-headers", "--wide", program])
        self.assertNotIn(".symtab", sections, "the program is not stripped")
        hardening = subprocess.run(["hardening-check", *hardening_check_options(), program],
                                   capture_output=True, text=True, check=False)
        self.assertEqual(0, hardening.returncode, hardening.stdout + hardening.stderr)
        dialogue = subprocess.run(
            [sys.executable, os.path.join(ROOT, "tests/dialogue_test.py"), program], check=False)
        self.assertEqual(0, dialogue.returncode, "the packaged program fails its dialogue")

    def assert_man_page_of_this_version(self, text):
        self.assertRegex(text.splitlines()[0],
                         rf'^\.TH POWER 1 \S+ "power {re.escape(self.version)}" ')


class Deb(Packages):
    @classmethod
    def setUpClass(cls):
        architecture = run(["dpkg", "--print-architecture"]).strip()
        cls.deb = os.path.join(cls.directory, f"power_{cls.version}_{architecture}.deb")
        cls.unpacked = tempfile.mkdtemp()
        cls.addClassCleanup(shutil.rmtree, cls.unpacked)
        run(["dpkg-deb", "--extract", cls.deb, cls.unpacked])

    def unpacked_file(self, name):
        return os.path.join(self.unpacked, "usr", name)

    def test_entries(self):
        for part in ["--ctrl-tarfile", "--fsys-tarfile"]:
            tar = subprocess.run(["dpkg-deb", part, self.deb], capture_output=True, check=True)
            with tarfile.open(fileobj=io.BytesIO(tar.stdout)) as archive:
                names = self.assert_tar_entries(archive.getmembers())
        self.assertEqual(DEB_FILES, files_below(".", names))

    def test_program(self):
        self.assert_linux_program(self.unpacked_file("bin/power"))

    def test_changelog_and_man_page_are_of_this_version(self):
        changelog = os.path.join(self.unpacked, "changelog")
        with gzip.open(self.unpacked_file("share/doc/power/changelog.gz")) as compressed:
            with open(changelog, "wb") as plain:
                plain.write(compressed.read())
        self.assertEqual(self.version, changelog_field("Version", changelog))
        with gzip.open(self.unpacked_file("share/man/man1/power.1.gz"), "rt") as man_page:
            self.assert_man_page_of_this_version(man_page.read())


class TarGz(Packages):
    def test_entries_and_program(self):
        top = f"power-{self.version}-Linux"
        with tarfile.open(self.package(f"{top}.tar.gz")) as archive:
            names = self.assert_tar_entries(archive.getmembers())
            self.assertEqual(set(INSTALLED), files_below(top, names))
            man_page = archive.extractfile(f"{top}/share/man/man1/power.1").read().decode()
            with tempfile.TemporaryDirectory() as unpacked:
                archive.extractall(unpacked)
                self.assert_linux_program(os.path.join(unpacked, top, "bin/power"))
        self.assert_man_page_of_this_version(man_page)


class Zip(Packages):
    def test_entries_and_program(self):
        top = f"power-{self.version}-win32/"
        with zipfile.ZipFile(self.package(f"power-{self.version}-win32.zip")) as archive:
            names = archive.namelist()
            self.assertEqual(in_path_order(names), names)
            self.assertEqual(WINDOWS_FILES, files_below(top, names))
            # A zip keeps its times in steps of two seconds, here in UTC.
            zip_time = time.gmtime(self.package_time - self.package_time % 2)[:6]
            for member in archive.infolist():
                with self.subTest(entry=member.filename):
                    self.assertEqual(zip_time, member.date_time)
                    kind = 0o040000 if member.is_dir() else 0o100000
                    self.assertEqual(kind | expected_mode(member.filename, member.is_dir()),
                                     member.external_attr >> 16)
            texts = {name: archive.read(top + name) for name in ["README.txt", "LICENSE.txt"]}
            program = archive.read(top + "power.exe")
        for name, text in texts.items():
            self.assertEqual(text.count(b"\n"), text.count(b"\r\n"), f"LF without CR in {name}")
        (pe_header,) = struct.unpack_from("<I", program, 0x3C)
        self.assertEqual(b"PE\0\0", program[pe_header:pe_header + 4])
        machine, _, time_stamp, _, symbols = struct.unpack_from("<HHIII", program, pe_header + 4)
        self.assertEqual(I386, machine)
        self.assertEqual(self.package_time, time_stamp, "the program holds its strip time")
        self.assertEqual(0, symbols, "the program is not stripped")
        (subsystem,) = struct.unpack_from("<H", program, pe_header + SUBSYSTEM_OFFSET)
        self.assertEqual(IMAGE_SUBSYSTEM_WINDOWS_CUI, subsystem)


def hardening_check_options():
    return ["--nocfprotection"]


if __name__ == "__main__":
    Packages.directory = sys.argv[1]
    Packages.version = changelog_field("Version")
    Packages.package_time = int(sys.argv[2] if len(sys.argv) > 2 else changelog_field("Timestamp"))
    unittest.main(argv=sys.argv[:1], verbosity=2)

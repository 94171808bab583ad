"""Checks the release packages: the .deb's fields, its Depends against dpkg-shlibdeps,
Installed-Size, license, changelog, man page and compressed documents; the files of the .tar.gz and
of the .zip, their order, modes, owners and times; that their programs are stripped; and the
packaged Linux program for its hardening and through the dialogue test.

Usage: check_packages.py PACKAGE_DIR VERSION [TIME]
Every entry of every package must have the time TIME, in seconds since 1970; without it, the time
of the latest entry of the changelog that the .tar.gz ships.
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


def is_program(name):
    return "/bin/" in f"/{name}" or name.endswith(".exe")


def expected_mode(name, is_folder):
    return 0o755 if is_folder or is_program(name) else 0o644


def ar_members(path):
    """The name, time, owner, group and mode of each member of an ar archive, such as a .deb."""
    members = []
    with open(path, "rb") as archive:
        assert archive.read(8) == b"!<arch>\n", f"{path} is no ar archive"
        while header := archive.read(60):
            name, mtime, uid, gid, mode, size = (header[start:end].decode().strip() for start, end
                                                 in [(0, 16), (16, 28), (28, 34), (34, 40),
                                                     (40, 48), (48, 58)])
            members.append((name.rstrip("/"), int(mtime), int(uid), int(gid), int(mode, 8)))
            archive.seek(int(size) + int(size) % 2, os.SEEK_CUR)
    return members


class Packages(unittest.TestCase):
    directory = version = package_time = None

    def package(self, name):
        path = os.path.join(self.directory, name)
        self.assertTrue(os.path.isfile(path), f"no {name}")
        return path

    def assert_entries(self, members):
        """Every tar member owned by root, with its mode and the packages' time."""
        for member in members:
            with self.subTest(entry=member.name):
                self.assertTrue(member.isdir() or member.isfile(), "neither file nor folder")
                self.assertEqual(expected_mode(member.name, member.isdir()), member.mode)
                self.assertEqual((0, 0, "root", "root"),
                                 (member.uid, member.gid, member.uname, member.gname))
                self.assertEqual(self.package_time, member.mtime)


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
        # What dpkg's tools need of a source package to work on debian/power.
        with open(os.path.join(cls.source, "debian/control"), "w") as control:
            control.write("Source: power\nMaintainer: A <a@example.org>\n\n"
                          "Package: power\nArchitecture: any\nDescription: d\n d\n")
        with open(os.path.join(cls.source, "debian/changelog"), "w") as changelog:
            changelog.write(f"power ({cls.version}) unstable; urgency=medium\n\n  * d\n\n"
                            " -- A <a@example.org>  Fri, 18 Dec 2026 12:00:00 +0000\n")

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
        summary, *details = self.field("Description").splitlines()
        self.assertIn("32-bit", summary)
        self.assertTrue(details, "no long description")

    def test_depends_is_what_dpkg_shlibdeps_finds(self):
        found = run(["dpkg-shlibdeps", "-O", "-e", "debian/power/usr/bin/power"], cwd=self.source)
        self.assertEqual(f"shlibs:Depends={self.field('Depends')}", found.strip())

    def test_installed_size_is_what_dpkg_gencontrol_computes(self):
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

    def test_entries(self):
        members = ar_members(self.deb)
        self.assertEqual(["debian-binary", "control.tar.gz", "data.tar.gz"],
                         [name for name, *_ in members])
        for name, mtime, uid, gid, mode in members:
            with self.subTest(member=name):
                self.assertEqual((self.package_time, 0, 0, 0o100644), (mtime, uid, gid, mode))
        for part in ["--ctrl-tarfile", "--fsys-tarfile"]:
            tar = subprocess.run(["dpkg-deb", part, self.deb], capture_output=True, check=True)
            with tarfile.open(fileobj=io.BytesIO(tar.stdout)) as archive:
                self.assert_entries(archive.getmembers())

    def test_man_page_is_of_this_version(self):
        with gzip.open(self.unpacked_file("share/man/man1/power.1.gz"), "rt") as man_page:
            title = man_page.readline()
        self.assertRegex(title, rf'^\.TH POWER 1 \S+ "power {re.escape(self.version)}" ')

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
        self.assert_entries(members)

    def test_zip(self):
        top = f"power-{self.version}-win32/"
        with zipfile.ZipFile(self.package(f"power-{self.version}-win32.zip")) as archive:
            names = archive.namelist()
            self.assertEqual(in_path_order(names), names)
            self.assertEqual(WINDOWS_FILES, files_in(names, top))
            # A zip keeps local time in steps of two seconds; strip-nondeterminism writes UTC.
            zip_time = time.gmtime(self.package_time - self.package_time % 2)[:6]
            for member in archive.infolist():
                with self.subTest(member=member.filename):
                    self.assertEqual(zip_time, member.date_time)
                    self.assertEqual(0o100000 | expected_mode(member.filename, False),
                                     member.external_attr >> 16)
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


def shipped_changelog_time(directory, version):
    """The time of the latest entry of the changelog in the .tar.gz."""
    with tarfile.open(os.path.join(directory, f"power-{version}-Linux.tar.gz")) as archive:
        compressed = archive.extractfile(f"power-{version}-Linux/share/doc/power/changelog.gz")
        with tempfile.NamedTemporaryFile() as changelog:
            changelog.write(gzip.decompress(compressed.read()))
            changelog.flush()
            return int(run(["dpkg-parsechangelog", "-l", changelog.name, "-S", "Timestamp"]))


if __name__ == "__main__":
    Packages.directory, Packages.version = sys.argv[1:3]
    Packages.package_time = (int(sys.argv[3]) if len(sys.argv) > 3
                     else shipped_changelog_time(*sys.argv[1:3]))
    unittest.main(argv=sys.argv[:1], verbosity=2)

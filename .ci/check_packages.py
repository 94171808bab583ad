"""Checks what lintian does not check of the release's packages: the entries of the .tar.gz, the
.zip and the .deb (their order, modes, owners and times); the packaged programs (stripped,
hardened, through the dialogue test, the Windows one a 32-bit console program); and that the
.deb's changelog and the man pages are of the release's version.

Usage: check_packages.py PACKAGE_DIR [TIME]
The version is debian/changelog's. Every entry must have the time TIME, in seconds since 1970, or
without it that of debian/changelog's latest entry.
"""

import calendar
import functools
import gzip
import io
import os
import re
import struct
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests"))
from install_test import INSTALLED  # noqa: E402
from resources_test import IMAGE_SUBSYSTEM_WINDOWS_CUI, SUBSYSTEM_OFFSET  # noqa: E402

DEB_FILES = ["usr/bin/power", "usr/share/man/man1/power.1.gz", "usr/share/doc/power/README.md.gz",
             "usr/share/doc/power/copyright", "usr/share/doc/power/changelog.gz"]
CONTROL_FILES = ["control", "md5sums"]
WINDOWS_FILES = ["power.exe", "README.txt", "LICENSE.txt"]
ROOT_OWNER = (0, 0, "root", "root")
I386 = 0x14C


def run(command, **options):
    """The standard output of command, which must succeed."""
    result = subprocess.run(command, capture_output=True, text=True, check=False, **options)
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(command)} fails:\n{result.stdout}{result.stderr}")
    return result.stdout


def expected_mode(name):
    """The mode of a folder, whose name ends with a slash, or of a file, with its kind."""
    if name.endswith("/"):
        return 0o040755
    return 0o100755 if "/bin/" in f"/{name}" or name.endswith(".exe") else 0o100644


def tar_entries(archive):
    """Each entry's name, a folder's with a slash, its mode with its kind, owner and time."""
    kinds = {tarfile.DIRTYPE: 0o040000, tarfile.REGTYPE: 0o100000}
    return [(member.name + "/" * member.isdir(), kinds.get(member.type, 0) | member.mode,
             (member.uid, member.gid, member.uname, member.gname), member.mtime)
            for member in archive]


class Packages(unittest.TestCase):
    directory = version = package_time = None

    def assert_entries(self, entries, top, files, owner, entry_time):
        """In path order, each with its mode, owner and time; the files below top are files."""
        names = [name for name, *_ in entries]
        self.assertEqual(sorted(names, key=lambda name: name.rstrip("/").split("/")), names)
        self.assertEqual(set(files), {name[len(top) + 1:] for name in names
                                      if name.startswith(top + "/") and not name.endswith("/")})
        for name, mode, entry_owner, mtime in entries:
            with self.subTest(entry=name):
                self.assertEqual((expected_mode(name), owner, entry_time),
                                 (mode, entry_owner, mtime))

    def assert_linux_program(self, program):
        sections = run(["readelf", "--section-headers", "--wide", program])
        self.assertNotIn(".symtab", sections, "the program is not stripped")
        hardening = hardening_of(program)
        for check, given in release_hardening().items():
            with self.subTest(check=check):
                self.assertTrue(hardening.get(check) or not given, "not as the release builds")
        dialogue = subprocess.run(
            [sys.executable, os.path.join(ROOT, "tests/dialogue_test.py"), program], check=False)
        self.assertEqual(0, dialogue.returncode, "the packaged program fails its dialogue")

    def assert_man_page_of_this_version(self, text):
        self.assertRegex(text, rf'^\.TH POWER 1 \S+ "power {re.escape(self.version)}" ')


class Deb(Packages):
    def test_entries_program_and_versions(self):
        deb = os.path.join(self.directory, f"power_{self.version}_{ARCHITECTURE}.deb")
        for part, files in [("--ctrl-tarfile", CONTROL_FILES), ("--fsys-tarfile", DEB_FILES)]:
            tar = subprocess.run(["dpkg-deb", part, deb], capture_output=True, check=True).stdout
            with tarfile.open(fileobj=io.BytesIO(tar)) as archive:
                self.assert_entries(tar_entries(archive), ".", files, ROOT_OWNER,
                                    self.package_time)
        with tempfile.TemporaryDirectory() as unpacked:
            run(["dpkg-deb", "--extract", deb, unpacked])
            self.assert_linux_program(os.path.join(unpacked, "usr/bin/power"))
            with gzip.open(f"{unpacked}/usr/share/doc/power/changelog.gz", "rt") as changelog:
                self.assertTrue(changelog.read().startswith(f"power ({self.version}) "))
            with gzip.open(f"{unpacked}/usr/share/man/man1/power.1.gz", "rt") as man_page:
                self.assert_man_page_of_this_version(man_page.read())


class TarGz(Packages):
    def test_entries_and_program(self):
        top = f"power-{self.version}-Linux"
        with tarfile.open(os.path.join(self.directory, f"{top}.tar.gz")) as archive:
            self.assert_entries(tar_entries(archive), top, INSTALLED, ROOT_OWNER,
                                self.package_time)
            man_page = archive.extractfile(f"{top}/share/man/man1/power.1").read().decode()
            with tempfile.TemporaryDirectory() as unpacked:
                archive.extractall(unpacked)
                self.assert_linux_program(os.path.join(unpacked, top, "bin/power"))
        self.assert_man_page_of_this_version(man_page)


class Zip(Packages):
    def test_entries_and_program(self):
        top = f"power-{self.version}-win32"
        with zipfile.ZipFile(os.path.join(self.directory, f"{top}.zip")) as archive:
            # A zip has no owners, and keeps its times in steps of two seconds, here in UTC.
            entries = [(member.filename, member.external_attr >> 16, None,
                        calendar.timegm(member.date_time)) for member in archive.infolist()]
            self.assert_entries(entries, top, WINDOWS_FILES, None,
                                self.package_time - self.package_time % 2)
            for name in ["README.txt", "LICENSE.txt"]:
                text = archive.read(f"{top}/{name}")
                self.assertEqual(text.count(b"\n"), text.count(b"\r\n"), f"LF without CR in {name}")
            program = archive.read(f"{top}/power.exe")
        (pe_header,) = struct.unpack_from("<I", program, 0x3C)
        self.assertEqual(b"PE\0\0", program[pe_header:pe_header + 4])
        machine, _, time_stamp, _, symbols = struct.unpack_from("<HHIII", program, pe_header + 4)
        (subsystem,) = struct.unpack_from("<H", program, pe_header + SUBSYSTEM_OFFSET)
        # Stripped by MinGW's strip, which stamps the time of SOURCE_DATE_EPOCH.
        self.assertEqual((I386, self.package_time, 0, IMAGE_SUBSYSTEM_WINDOWS_CUI),
                         (machine, time_stamp, symbols, subsystem))


def hardening_of(program):
    """hardening-check's verdict on program, by check: whether it holds."""
    # It exits with 1 where a check fails, which the verdicts show.
    report = subprocess.run(["hardening-check", program], capture_output=True, text=True,
                            check=False).stdout
    return {check: verdict.startswith("yes")
            for check, verdict in re.findall(r"^ (.+?): (.*)$", report, re.MULTILINE)}


@functools.cache
def release_hardening():
    """hardening-check's verdicts on a small program built with this release's own flags under
    hardening=+all: what Debian's hardening gives here, no more and no less."""
    flags = {name: run(["dpkg-buildflags", "--get", name],
                       env=dict(os.environ, DEB_BUILD_MAINT_OPTIONS="hardening=+all")).split()
             for name in ["CPPFLAGS", "CFLAGS", "LDFLAGS"]}
    source = ("#include <stdio.h>\nint main(void) { char line[64];\n"
              "  return fgets(line, sizeof line, stdin) ? printf(\"%s\", line) : 1; }\n")
    with tempfile.TemporaryDirectory() as folder:
        program = os.path.join(folder, "echo")
        run(["cc", *flags["CPPFLAGS"], *flags["CFLAGS"], "-x", "c", "-", "-o", program,
             *flags["LDFLAGS"]], input=source)
        return hardening_of(program)


if __name__ == "__main__":
    ARCHITECTURE = run(["dpkg", "--print-architecture"]).strip()
    changelog = os.path.join(ROOT, "debian/changelog")
    Packages.version, release_time = (run(["dpkg-parsechangelog", "-l", changelog, "-S", field])
                                      .strip() for field in ["Version", "Timestamp"])
    Packages.directory = sys.argv[1]
    Packages.package_time = int(sys.argv[2] if len(sys.argv) > 2 else release_time)
    unittest.main(argv=sys.argv[:1], verbosity=2)

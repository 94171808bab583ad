"""Checks what lintian does not check of the packages of the release that the build's record,
RELEASE_JSON, gives: the entries of the archives and the .deb (their order, modes, owners and
times) and the owners and times of its debug package's; the programs, through the dialogue test, the
archives' stripped, the Linux one hardened, the Windows one a console program of the release's
time; and the man pages and the .deb's changelog, read by dpkg-parsechangelog, of the release.

Usage: check_packages.py RELEASE_JSON PACKAGE_DIR
"""

import calendar
import datetime
import gzip
import io
import json
import os
import pathlib
import re
import struct
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DIALOGUE_TEST = os.path.join(SOURCE_DIR, "tests/dialogue_test.py")
# What the install puts below its prefix, as tests/install_test.py also says.
LINUX_FILES = ["bin/power", "share/man/man1/power.1", "share/doc/power/README.md",
               "share/doc/power/LICENSE"]
DEB_FILES = ["usr/bin/power", "usr/share/man/man1/power.1.gz", "usr/share/doc/power/README.md.gz",
             "usr/share/doc/power/copyright", "usr/share/doc/power/changelog.gz"]
WINDOWS_FILES = ["power.exe", "README.txt", "LICENSE.txt"]
ROOT_OWNER = (0, 0, "root", "root")
# The PE header's machine and subsystem, as Microsoft's PE format gives them.
I386, SUBSYSTEM_OFFSET, IMAGE_SUBSYSTEM_WINDOWS_CUI = 0x14C, 24 + 68, 3
# Info-ZIP's extended timestamp field, with its modification time alone.
EXTENDED_TIMESTAMP = struct.Struct("<HHBI")


def run(command, **options):
    """The standard output of command, which must succeed."""
    result = subprocess.run(command, capture_output=True, check=False, **options)
    # A changelog's name of a maintainer may be in another encoding than UTF-8.
    output = (result.stdout + result.stderr).decode(errors="replace")
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(command)} fails:\n{output}")
    return result.stdout.decode(errors="replace")


def latest_entry(changelog):
    """dpkg-parsechangelog's fields of the latest entry of the changelog of these bytes."""
    return dict(re.findall(r"^([\w-]+): (.*)$", run(["dpkg-parsechangelog", "-l", "-"],
                                                    input=changelog), re.MULTILINE))


def expected_mode(name):
    """The mode of a folder, whose name ends with a slash, or of a file, with its kind."""
    executable = "/bin/" in f"/{name}" or name.endswith(".exe")
    return 0o040755 if name.endswith("/") else 0o100755 if executable else 0o100644


def tar_entries(archive):
    """Each entry's name, a folder's with a slash, and its mode with its kind, owner and time."""
    kinds = {tarfile.DIRTYPE: 0o040000, tarfile.REGTYPE: 0o100000}
    return [(member.name + "/" * member.isdir(), (kinds.get(member.type, 0) | member.mode,
             (member.uid, member.gid, member.uname, member.gname), member.mtime))
            for member in archive]


def extended_time(extra):
    """The modification time of an extra field that is Info-ZIP's extended timestamp alone."""
    fields = EXTENDED_TIMESTAMP.unpack(extra) if len(extra) == EXTENDED_TIMESTAMP.size else ()
    return fields[3] if fields[:3] == (0x5455, 5, 1) else None


def hardening_of(program):
    """hardening-check's verdict on program, by check: whether it holds."""
    # It exits with 1 where a check fails, which the verdicts show.
    report = subprocess.run(["hardening-check", program], capture_output=True, text=True).stdout
    return {check: verdict.startswith("yes")
            for check, verdict in re.findall(r"^ (.+?): (.*)$", report, re.MULTILINE)}


def release_hardening():
    """hardening-check's verdicts on a small program built with this release's own flags under
    hardening=+all: what Debian's hardening gives here, no more and no less."""
    source = b'#include <stdio.h>\nint main(void) { char line[64];\n' \
             b'  return fgets(line, sizeof line, stdin) ? printf("%s", line) : 1; }\n'
    with tempfile.TemporaryDirectory() as folder:
        program = os.path.join(folder, "echo")
        run(["sh", "-c", 'eval "$(dpkg-buildflags --export=sh)" && cc $CPPFLAGS $CFLAGS -x c - '
             '-o "$0" $LDFLAGS', program], input=source,
            env=dict(os.environ, DEB_BUILD_MAINT_OPTIONS="hardening=+all"))
        return hardening_of(program)


class Packages(unittest.TestCase):
    directory = release = None

    def assert_entries(self, entries, top, files, owner_and_time):
        """In path order; the files below top exactly files; each entry of the mode that
        expected_mode gives, and of that owner and time."""
        names = [name for name, _ in entries]
        self.assertEqual(sorted(names, key=lambda name: name.rstrip("/").split("/")), names)
        self.assertEqual(set(files), {name[len(top) + 1:] for name in names
                                      if name.startswith(top + "/") and not name.endswith("/")})
        for name, fields in entries:
            with self.subTest(entry=name):
                self.assertEqual((expected_mode(name), *owner_and_time), fields)

    def assert_dialogue(self, program):
        dialogue = subprocess.run([sys.executable, DIALOGUE_TEST, program], check=False)
        self.assertEqual(0, dialogue.returncode, "the packaged program fails its dialogue")

    def assert_man_page_of_this_release(self, text):
        date = datetime.datetime(1970, 1, 1) + datetime.timedelta(seconds=self.release["time"])
        self.assertRegex(text, rf'^\.TH POWER 1 {date:%Y-%m-%d} '
                               rf'"power {re.escape(self.release["release"])}" ')

    def deb(self, package):
        """The .deb of package, which dpkg names by its Debian version without the epoch."""
        version = self.release["debian_version"].split(":")[-1]
        return os.path.join(self.directory, f"{package}_{version}_{ARCHITECTURE}.deb")

    def deb_entries(self, deb, part):
        """The entries of the control or data part of deb, as tar_entries gives them."""
        tar = subprocess.run(["dpkg-deb", part, deb], capture_output=True, check=True).stdout
        with tarfile.open(fileobj=io.BytesIO(tar)) as archive:
            return tar_entries(archive)

    def test_deb(self):
        deb = self.deb("power")
        # debhelper puts a binNMU's entry, binary-only, in a changelog of the architecture's.
        changelogs = ["usr/share/doc/power/changelog.gz"]
        source_changelog = pathlib.Path(SOURCE_DIR, "debian/changelog").read_bytes()
        if latest_entry(source_changelog).get("Binary-Only") == "yes":
            changelogs.insert(0, f"usr/share/doc/power/changelog.{ARCHITECTURE}.gz")
        for part, files in [("--ctrl-tarfile", ["control", "md5sums"]),
                            ("--fsys-tarfile", DEB_FILES + changelogs[:-1])]:
            self.assert_entries(self.deb_entries(deb, part), ".", files,
                                (ROOT_OWNER, self.release["time"]))
        with tempfile.TemporaryDirectory() as unpacked:
            run(["dpkg-deb", "--extract", deb, unpacked])
            self.assert_dialogue(os.path.join(unpacked, "usr/bin/power"))
            with gzip.open(os.path.join(unpacked, changelogs[0])) as changelog:
                self.assertEqual(self.release["debian_version"],
                                 latest_entry(changelog.read())["Version"])
            with gzip.open(f"{unpacked}/usr/share/man/man1/power.1.gz", "rt") as man_page:
                self.assert_man_page_of_this_release(man_page.read())

    def test_debug_package(self):
        deb = self.deb("power-dbgsym")
        if not os.path.exists(deb):
            self.skipTest("no debug package, as a build with DEB_BUILD_OPTIONS=noautodbgsym makes")
        for part in ["--ctrl-tarfile", "--fsys-tarfile"]:
            with self.subTest(part=part):
                self.assertEqual({(ROOT_OWNER, self.release["time"])},
                                 {fields[1:] for _, fields in self.deb_entries(deb, part)})

    def test_tar_gz(self):
        top = f"power-{self.release['release']}-Linux"
        with tarfile.open(os.path.join(self.directory, f"{top}.tar.gz")) as archive, \
                tempfile.TemporaryDirectory() as unpacked:
            self.assert_entries(tar_entries(archive), top, LINUX_FILES,
                                (ROOT_OWNER, self.release["time"]))
            self.assert_man_page_of_this_release(
                archive.extractfile(f"{top}/share/man/man1/power.1").read().decode())
            archive.extractall(unpacked)
            program = os.path.join(unpacked, top, "bin/power")
            self.assertNotIn(".symtab", run(["readelf", "--section-headers", "--wide", program]),
                             "the program is not stripped")
            hardening = hardening_of(program)
            for check, given in release_hardening().items():
                with self.subTest(check=check):
                    self.assertTrue(hardening.get(check) or not given, "not as the release builds")
            self.assert_dialogue(program)

    def test_zip(self):
        top, release_time = f"power-{self.release['release']}-win32", self.release["time"]
        with zipfile.ZipFile(os.path.join(self.directory, f"{top}.zip")) as archive:
            # A zip has no owners, and keeps its own times in steps of two seconds, here in UTC;
            # the exact time is in the extended-timestamp field, its one extra field.
            self.assert_entries([(member.filename, (member.external_attr >> 16, None, (
                calendar.timegm(member.date_time), extended_time(member.extra))))
                for member in archive.infolist()], top, WINDOWS_FILES,
                (None, (release_time - release_time % 2, release_time)))
            for name, text in [(name, archive.read(f"{top}/{name}")) for name in WINDOWS_FILES[1:]]:
                self.assertEqual(text.count(b"\n"), text.count(b"\r\n"), f"LF without CR in {name}")
            program = archive.read(f"{top}/power.exe")
        (pe_header,) = struct.unpack_from("<I", program, 0x3C)
        self.assertEqual(b"PE\0\0", program[pe_header:pe_header + 4])
        machine, _, time_stamp, _, symbols = struct.unpack_from("<HHIII", program, pe_header + 4)
        (subsystem,) = struct.unpack_from("<H", program, pe_header + SUBSYSTEM_OFFSET)
        # Stripped by MinGW's strip, which stamps the time of SOURCE_DATE_EPOCH.
        self.assertEqual((I386, release_time, 0, IMAGE_SUBSYSTEM_WINDOWS_CUI),
                         (machine, time_stamp, symbols, subsystem))


if __name__ == "__main__":
    ARCHITECTURE = run(["dpkg", "--print-architecture"]).strip()
    with open(sys.argv[1], encoding="utf-8") as record:
        Packages.release = json.load(record)
    Packages.directory = sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)

"""Checks the archives' writer, cmake/write_archive.py, on small install folders made here: each
file comes out 0755 where the install made it executable and 0644 where not, wherever it is, and
every folder, the empty ones too, 0755, owned by root and of the release's time, in the format of
the archive's name, which is itself 0644 under any umask; the same bytes whatever the order in
which the folder lists its entries, whatever their times and whatever the locale, with names in
UTF-8; a zip's entries deflated, with the exact time that unzip sets in any time zone; and
anything but files and folders, a name that is not UTF-8 and a format not written refused by
name, writing nothing. It runs in a time zone 14 hours from UTC, which needs no time zone data,
so that zip times in local time show.

Usage: archives_test.py WRITE_ARCHIVE
It imports the writer, and runs it in a process of its own where the locale is under test.
"""

import calendar
import importlib.util
import os
import shutil
import stat
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest
import zipfile
from unittest import mock

TOP = "power-1.2.3-Test"
# An odd second, which the two-second steps of a zip's own time fields cannot hold.
EPOCH = 1800000001
ROOT_OWNER = (0, 0, "root", "root")
# Each entry of the small install, a folder's name with a slash: its mode as installed, and in the
# archive. A program may be outside bin/, a file in bin/ need not be one.
INSTALL = [
    ("bin/", 0o755, 0o755), ("bin/power", 0o755, 0o755), ("bin/notes", 0o644, 0o644),
    ("libexec/", 0o700, 0o755), ("libexec/helper", 0o700, 0o755),
    ("share/", 0o775, 0o755), ("share/run.sh", 0o744, 0o755), ("share/README", 0o664, 0o644),
    ("share/empty/", 0o755, 0o755), ("share/été.txt", 0o644, 0o644),
]
# Each format that is written, by the end of the name, with the first bytes of its data.
FORMATS = {".tar.gz": b"\x1f\x8b", ".tar.xz": b"\xfd7zXZ\x00", ".tar.bz2": b"BZh",
           ".zip": b"PK\x03\x04"}
# Locales whose encodings write é otherwise than UTF-8, as Python would name a file by them.
LOCALES = ["C.UTF-8", "fr_FR", "ja_JP.eucjp"]


def make_install(folder):
    """The small install in folder, each file holding its own name."""
    for name, mode, _ in INSTALL:
        path = os.path.join(folder, name)
        if name.endswith("/"):
            os.makedirs(path)
        else:
            with open(path, "w", encoding="utf-8") as file:
                file.write(name)
        os.chmod(path, mode)


def read_archive(path):
    """Each entry of the archive at path, in its order: its name, a folder's with a slash, and its
    mode with its kind, owner, time and contents."""
    if path.endswith(".zip"):
        with zipfile.ZipFile(path) as archive:
            # A zip keeps no owners, and its own times in UTC, in steps of two seconds.
            return [(member.filename, (member.external_attr >> 16, None,
                     calendar.timegm(member.date_time), archive.read(member)))
                    for member in archive.infolist()]
    kinds = {tarfile.DIRTYPE: stat.S_IFDIR, tarfile.REGTYPE: stat.S_IFREG}
    with tarfile.open(path, encoding="utf-8") as archive:
        return [(member.name + "/" * member.isdir(),
                 (kinds.get(member.type, 0) | member.mode,
                  (member.uid, member.gid, member.uname, member.gname), member.mtime,
                  archive.extractfile(member).read() if member.isfile() else b""))
                for member in archive]


def in_path_order(entries):
    """The names of entries, as read_archive gives them, sorted by path."""
    return sorted((name for name, _ in entries), key=lambda name: name.rstrip("/").split("/"))


def reversed_walk(walk):
    """os.walk, listing each folder's entries in the reverse order, as another file system may."""
    def walk_reversed(top, **options):
        for folder, folders, files in walk(top, **options):
            folders.reverse()
            files.reverse()
            yield folder, folders, files
    return walk_reversed


def read_bytes(path):
    with open(path, "rb") as file:
        return file.read()


class Archives(unittest.TestCase):
    writer_path = writer = None

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="power-archives-")
        os.environ["SOURCE_DATE_EPOCH"] = str(EPOCH)

    def tearDown(self):
        self.folder.cleanup()

    def install_and_packages(self, name):
        """A new small install, and an empty packages' folder, in the folder name."""
        install, packages = (os.path.join(self.folder.name, name, part)
                             for part in [TOP, "packages"])
        make_install(install)
        os.mkdir(packages)
        return install, packages

    def write(self, install, packages, ending):
        """The archive of install in packages, and the writer's reason for failing, if it fails."""
        archive = os.path.join(packages, f"{TOP}{ending}")
        try:
            self.writer.main(install, archive)
        except SystemExit as failure:
            return archive, str(failure.code)
        return archive, None

    def test_entries_as_installed_in_the_format_of_the_name(self):
        install, packages = self.install_and_packages("install")
        for ending, magic in FORMATS.items():
            with self.subTest(format=ending):
                umask = os.umask(0o077)
                try:
                    archive, failure = self.write(install, packages, ending)
                finally:
                    os.umask(umask)
                self.assertIsNone(failure)
                self.assertEqual(stat.S_IFREG | 0o644, os.stat(archive).st_mode)
                data = read_bytes(archive)
                self.assertTrue(data.startswith(magic))
                if ending == ".tar.gz":
                    # gzip's header: no file name among its flags, and no time.
                    self.assertEqual((0, b"\0\0\0\0"), (data[3] & 0x08, data[4:8]))
                zip_archive = ending == ".zip"
                owner, entry_time = (None, EPOCH - EPOCH % 2) if zip_archive else (ROOT_OWNER,
                                                                                   EPOCH)
                expected = {f"{TOP}/": (stat.S_IFDIR | 0o755, owner, entry_time, b"")}
                for name, _, mode in INSTALL:
                    kind = stat.S_IFDIR if name.endswith("/") else stat.S_IFREG
                    contents = b"" if name.endswith("/") else name.encode()
                    expected[f"{TOP}/{name}"] = (kind | mode, owner, entry_time, contents)
                entries = read_archive(archive)
                self.assertEqual(in_path_order(entries), [name for name, _ in entries])
                self.assertEqual(expected, dict(entries))

    def test_zip_entries_deflated_with_their_exact_time(self):
        install, packages = self.install_and_packages("install")
        archive, failure = self.write(install, packages, ".zip")
        self.assertIsNone(failure)
        with zipfile.ZipFile(archive) as written:
            stored = [member.filename for member in written.infolist()
                      if member.compress_type != zipfile.ZIP_DEFLATED]
        self.assertEqual([], stored, "entries stored, not deflated")
        if not shutil.which("unzip"):
            self.skipTest("unzip not found (Debian: unzip): the entries' exact times are not read")
        unpacked = os.path.join(self.folder.name, "unpacked")
        subprocess.run(["unzip", "-q", archive, "-d", unpacked], check=True)
        times = {os.path.relpath(os.path.join(folder, name), unpacked): os.lstat(
                 os.path.join(folder, name)).st_mtime
                 for folder, folders, files in os.walk(unpacked) for name in folders + files}
        self.assertEqual({name.rstrip("/"): EPOCH for name, _, _ in INSTALL} | {TOP: EPOCH},
                         {name.removeprefix(f"{TOP}/"): mtime for name, mtime in times.items()})

    def test_the_same_bytes_whatever_the_order_and_times(self):
        install, packages = self.install_and_packages("install")
        other, _ = self.install_and_packages("other")
        for parent, folders, files in os.walk(other):
            for name in folders + files:
                os.utime(os.path.join(parent, name), (1234567890, 1234567890))
        for ending in FORMATS:
            with self.subTest(format=ending):
                written = []
                for folder, walk in [(install, os.walk), (other, reversed_walk(os.walk))]:
                    with mock.patch("os.walk", walk):
                        archive, failure = self.write(folder, packages, ending)
                    self.assertIsNone(failure)
                    written.append(read_bytes(archive))
                self.assertEqual(written[0], written[1])

    def test_the_same_bytes_and_utf8_names_whatever_the_locale(self):
        install, packages = self.install_and_packages("install")
        environment = {name: value for name, value in os.environ.items()
                       if not name.startswith("LC_") and name not in ["LANG", "LANGUAGE"]}
        for ending in FORMATS:
            written = {}
            for locale in LOCALES:
                # Where the locale is missing, Python takes UTF-8, as under C.UTF-8.
                with self.subTest(format=ending, locale=locale):
                    archive = os.path.join(packages, f"{locale}{ending}")
                    subprocess.run([sys.executable, "-I", self.writer_path, install, archive],
                                   env={**environment, "LC_ALL": locale, "PYTHONUTF8": "0"},
                                   check=True)
                    written[locale] = read_bytes(archive)
                    self.assertIn(f"{TOP}/share/été.txt", [name for name, _ in
                                                           read_archive(archive)])
                    self.assertEqual(written[LOCALES[0]], written[locale])

    def test_anything_else_is_refused_by_name_and_writes_nothing(self):
        # What changes in the install, or the archive's ending, and the reason that names it.
        link = os.path.join("bin", "link")
        cases = [
            ("a symbolic link", lambda install: os.symlink("/bin/sh", os.path.join(install, link)),
             ".tar.gz", f"neither files nor folders: {TOP}/bin/link (symbolic link)"),
            ("a named pipe", lambda install: os.mkfifo(os.path.join(install, link)), ".zip",
             f"neither files nor folders: {TOP}/bin/link (named pipe)"),
            ("a latin-1 name", lambda install: open(os.path.join(os.fsencode(install), b"\xe9"),
                                                    "wb").close(),
             ".tar.gz", "a name that is not UTF-8: b'power-1.2.3-Test/\\xe9'"),
            ("no install", shutil.rmtree, ".tar.xz", "No such file or directory"),
            ("a plain tar", None, ".tar", "not the name of an archive of a format written here"),
            ("zstd", None, ".tar.zst", "not the name of an archive of a format written here"),
        ]
        for case, change, ending, reason in cases:
            with self.subTest(case=case):
                install, packages = self.install_and_packages(case)
                if change:
                    change(install)
                archive, failure = self.write(install, packages, ending)
                self.assertTrue((failure or "").startswith(f"{archive}: "), failure)
                self.assertIn(reason, failure)
                self.assertEqual([], os.listdir(packages))


if __name__ == "__main__":
    # Far from UTC and named by its offset, so that no time zone data is needed.
    os.environ["TZ"] = "<+14>-14"
    time.tzset()
    Archives.writer_path = os.path.abspath(sys.argv[1])
    writer_file = importlib.util.spec_from_file_location("write_archive", Archives.writer_path)
    Archives.writer = importlib.util.module_from_spec(writer_file)
    writer_file.loader.exec_module(Archives.writer)
    unittest.main(argv=sys.argv[:1], verbosity=2)

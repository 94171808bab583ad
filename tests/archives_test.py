"""Checks the archives' writer, cmake/write_archive.py, on small install folders made here: each
file comes out 0755 where the install made it executable and 0644 where not, wherever it is, and
every folder, the empty ones too, 0755, owned by root and of the release's time, in the format of
the archive's name; the same bytes whatever the order in which the folder lists its entries and
whatever their times; anything but files and folders, and a format not written, refused by name;
and a failure leaves no archive, neither an earlier one nor part of one. It runs in a time zone
14 hours from UTC, which needs no time zone data, so that zip times in local time show.

Usage: archives_test.py WRITE_ARCHIVE
It imports the writer and runs it in its own process, except where the writer's own process is
under test.
"""

import calendar
import importlib.util
import os
import resource
import shutil
import signal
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
EPOCH = 1800000000
ROOT_OWNER = (0, 0, "root", "root")
# Each entry of the small install, a folder's name with a slash: its mode as installed, and in the
# archive. A program may be outside bin/, a file in bin/ need not be one.
INSTALL = [
    ("bin/", 0o755, 0o755), ("bin/power", 0o755, 0o755), ("bin/notes", 0o644, 0o644),
    ("libexec/", 0o700, 0o755), ("libexec/helper", 0o700, 0o755),
    ("share/", 0o775, 0o755), ("share/run.sh", 0o744, 0o755), ("share/README", 0o664, 0o644),
    ("share/empty/", 0o755, 0o755),
]
# Each format that is written, by the end of the name, with the first bytes of its data.
FORMATS = {".tar.gz": b"\x1f\x8b", ".tar.xz": b"\xfd7zXZ\x00", ".tar.bz2": b"BZh",
           ".zip": b"PK\x03\x04"}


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
            # A zip keeps no owners, and its times in UTC, in steps of two seconds.
            return [(member.filename, (member.external_attr >> 16, None,
                     calendar.timegm(member.date_time), archive.read(member)))
                    for member in archive.infolist()]
    kinds = {tarfile.DIRTYPE: stat.S_IFDIR, tarfile.REGTYPE: stat.S_IFREG}
    with tarfile.open(path) as archive:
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
            self.writer.main(install, [archive])
        except SystemExit as failure:
            return archive, str(failure.code)
        return archive, None

    def test_entries_as_installed_in_the_format_of_the_name(self):
        install, packages = self.install_and_packages("install")
        for ending, magic in FORMATS.items():
            with self.subTest(format=ending):
                archive, failure = self.write(install, packages, ending)
                self.assertIsNone(failure)
                with open(archive, "rb") as file:
                    data = file.read()
                self.assertTrue(data.startswith(magic))
                if ending == ".tar.gz":
                    # gzip's header: no file name among its flags, and no time.
                    self.assertEqual((0, b"\0\0\0\0"), (data[3] & 0x08, data[4:8]))
                owner = None if ending == ".zip" else ROOT_OWNER
                expected = {f"{TOP}/": (stat.S_IFDIR | 0o755, owner, EPOCH, b"")}
                for name, _, mode in INSTALL:
                    kind = stat.S_IFDIR if name.endswith("/") else stat.S_IFREG
                    contents = b"" if name.endswith("/") else name.encode()
                    expected[f"{TOP}/{name}"] = (kind | mode, owner, EPOCH, contents)
                entries = read_archive(archive)
                self.assertEqual(in_path_order(entries), [name for name, _ in entries])
                self.assertEqual(expected, dict(entries))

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
                    with open(archive, "rb") as file:
                        written.append(file.read())
                self.assertEqual(written[0], written[1])

    def test_anything_else_is_refused_by_name_and_leaves_no_archive(self):
        # What changes in the install, or the archive's ending, and the reason that names it.
        link = os.path.join("bin", "link")
        cases = [
            ("a symbolic link", lambda install: os.symlink("/bin/sh", os.path.join(install, link)),
             ".tar.gz", f"neither files nor folders: {TOP}/bin/link (symbolic link)"),
            ("a named pipe", lambda install: os.mkfifo(os.path.join(install, link)), ".zip",
             f"neither files nor folders: {TOP}/bin/link (named pipe)"),
            ("no install", shutil.rmtree, ".tar.xz", "No such file or directory"),
            ("a plain tar", None, ".tar", "not the name of an archive of a format written here"),
            ("zstd", None, ".tar.zst", "not the name of an archive of a format written here"),
        ]
        for case, change, ending, reason in cases:
            with self.subTest(case=case):
                install, packages = self.install_and_packages(case)
                with open(os.path.join(packages, f"{TOP}{ending}"), "wb") as earlier:
                    earlier.write(b"an earlier archive")
                if change:
                    change(install)
                archive, failure = self.write(install, packages, ending)
                self.assertTrue((failure or "").startswith(f"{archive}: "), failure)
                self.assertIn(reason, failure)
                self.assertEqual([], os.listdir(packages))

    def test_a_write_that_fails_or_is_killed_leaves_no_archive_nor_part_of_one(self):
        # How the writer's process takes a write beyond 64 bytes, as on a full disk: failing, or,
        # where SIGXFSZ is not ignored, as Python ignores it, killed by the kernel, with no time
        # to remove anything, as by a SIGKILL.
        cases = [("fails", signal.SIG_IGN, None), ("is killed", signal.SIG_DFL, -signal.SIGXFSZ)]
        for case, disposition, status in cases:
            with self.subTest(case=case):
                install, packages = self.install_and_packages(case)
                archive = os.path.join(packages, f"{TOP}.tar.gz")
                if status is None:
                    with open(archive, "wb") as earlier:
                        earlier.write(b"an earlier archive")
                run_writer = ("import runpy, signal, sys\n"
                              f"signal.signal(signal.SIGXFSZ, signal.{disposition.name})\n"
                              "sys.argv = sys.argv[1:]\n"
                              "runpy.run_path(sys.argv[0], run_name='__main__')")

                def limit_file_size():
                    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
                    resource.setrlimit(resource.RLIMIT_FSIZE, (64, resource.RLIM_INFINITY))

                result = subprocess.run([sys.executable, "-I", "-c", run_writer, self.writer_path,
                                         install, archive],
                                        preexec_fn=limit_file_size, cwd=packages,
                                        capture_output=True, text=True, check=False)
                if status is None:
                    self.assertIn("File too large", result.stderr)
                    self.assertEqual([], os.listdir(packages))
                else:
                    self.assertEqual(status, result.returncode, result.stderr)
                    self.assertFalse(os.path.lexists(archive), f"{archive} written in part")

if __name__ == "__main__":
    # Far from UTC and named by its offset, so that no time zone data is needed.
    os.environ["TZ"] = "<+14>-14"
    time.tzset()
    Archives.writer_path = os.path.abspath(sys.argv[1])
    writer_file = importlib.util.spec_from_file_location("write_archive", Archives.writer_path)
    Archives.writer = importlib.util.module_from_spec(writer_file)
    writer_file.loader.exec_module(Archives.writer)
    unittest.main(argv=sys.argv[:1], verbosity=2)

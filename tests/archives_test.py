"""Checks the archives' writing, cmake/rewrite_archives.py, on archives made here from a small
install folder as CPack makes them: one that holds the install is written again, in the format
that its name says, with the install's files and nothing of the time; one that holds anything
else, or is of a format not written, is refused with the reason.

Usage: archives_test.py REWRITE_ARCHIVES
It imports the rewrite and runs it in its own process, in place of a Python process for each of
its many archives.
"""

import importlib.util
import io
import os
import stat
import sys
import tarfile
import tempfile
import unittest
import zipfile

TOP = "power-1.2.3-Test"
INSTALL = {"bin/power": b"\x7fELF program", "share/doc/power/README.md": b"# power\n"}
EPOCH = "1800000000"
# Each format that is written, with what opens it and the first bytes of its compressed data.
FORMATS = {".tar.gz": ("r:gz", b"\x1f\x8b"), ".tar.xz": ("r:xz", b"\xfd7zXZ\x00"),
           ".tar.bz2": ("r:bz2", b"BZh"), ".zip": (None, b"PK\x03\x04")}


def make_archive(path, entries):
    """An archive at path, in the format of its name, of entries: (name, data) for a file, (name,
    None) for a folder, (name, "->target") for a symbolic link."""
    if path.endswith(".zip"):
        with zipfile.ZipFile(path, "w") as archive:
            for name, data in entries:
                entry = zipfile.ZipInfo(name + "/" * (data is None))
                kind = (stat.S_IFDIR if data is None else
                        stat.S_IFLNK if isinstance(data, str) else stat.S_IFREG)
                entry.create_system, entry.external_attr = 3, (kind | 0o755) << 16
                archive.writestr(entry, data.encode() if isinstance(data, str) else data or b"")
        return
    compression = path.rsplit(".", 1)[1] if path.endswith((".gz", ".xz", ".bz2")) else ""
    with tarfile.open(path, f"w:{compression}") as archive:
        for name, data in entries:
            entry = tarfile.TarInfo(name)
            entry.mtime = 1234567890
            if data is None:
                entry.type = tarfile.DIRTYPE
            elif isinstance(data, str):
                entry.type, entry.linkname = tarfile.SYMTYPE, data[2:]
            else:
                entry.size = len(data)
            archive.addfile(entry, io.BytesIO(data) if isinstance(data, bytes) else None)


def read_archive(path):
    """The kind and contents of each entry of the archive at path, by name."""
    if path.endswith(".zip"):
        with zipfile.ZipFile(path) as archive:
            return {member.filename.rstrip("/"): (stat.S_IFMT(member.external_attr >> 16),
                                                  archive.read(member))
                    for member in archive.infolist()}
    with tarfile.open(path, FORMATS[next(end for end in FORMATS if path.endswith(end))][0]) as tar:
        return {member.name: (stat.S_IFDIR if member.isdir() else stat.S_IFREG,
                              tar.extractfile(member).read() if member.isfile() else b"")
                for member in tar}


def contents_of(path):
    with open(path, "rb") as file:
        return file.read()


def walk(folder):
    """The oracle: the kind and contents of each entry below folder, by its name in an archive."""
    found = {TOP: (stat.S_IFDIR, b"")}
    for parent, folders, files in os.walk(folder):
        for name in folders + files:
            path = os.path.join(parent, name)
            found[f"{TOP}/{os.path.relpath(path, folder)}"] = (
                stat.S_IFMT(os.lstat(path).st_mode), b"" if name in folders else contents_of(path))
    return found


class Archives(unittest.TestCase):
    rewrite = None

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="power-archives-")
        self.install = os.path.join(self.folder.name, TOP)
        for name, data in INSTALL.items():
            os.makedirs(os.path.dirname(os.path.join(self.install, name)), exist_ok=True)
            with open(os.path.join(self.install, name), "wb") as file:
                file.write(data)

    def tearDown(self):
        self.folder.cleanup()

    def rewrite_archive(self, ending, entries):
        """The archive of entries, and the reason why its rewrite fails, if it does."""
        archive = os.path.join(self.folder.name, f"{TOP}{ending}")
        make_archive(archive, entries)
        os.environ["SOURCE_DATE_EPOCH"] = EPOCH
        try:
            self.rewrite.main(self.install, [archive])
        except SystemExit as failure:
            return archive, str(failure.code)
        return archive, None

    def test_the_install_is_written_in_the_format_of_the_name_without_times(self):
        files = [(f"{TOP}/{name}", data) for name, data in INSTALL.items()]
        for ending, (_, magic) in FORMATS.items():
            with self.subTest(format=ending):
                # CPack's own order and times do not matter: two orders give the same bytes.
                written = []
                for entries in [files, files[::-1]]:
                    archive, failure = self.rewrite_archive(ending, entries)
                    self.assertIsNone(failure)
                    with open(archive, "rb") as file:
                        written.append(file.read())
                self.assertEqual(written[0], written[1])
                self.assertTrue(written[0].startswith(magic))
                if ending == ".tar.gz":
                    # gzip's header: no file name among its flags, and no time.
                    self.assertEqual((0, b"\0\0\0\0"), (written[0][3] & 0x08, written[0][4:8]))
                self.assertEqual(walk(self.install), read_archive(archive))

    def test_anything_but_the_install_is_refused(self):
        files = [(f"{TOP}/{name}", data) for name, data in INSTALL.items()]
        cases = [
            ("no entries", [], "missing: power-1.2.3-Test/bin/power"),
            ("a file from another folder", files + [("../aZb/FOREIGN.txt", b"x")],
             "not installed: ../aZb/FOREIGN.txt"),
            ("other contents", [(files[0][0], b"other"), files[1]],
             "of other contents: power-1.2.3-Test/bin/power"),
            ("a link for a file", [(files[0][0], "->/build/power"), files[1]],
             "of another kind: power-1.2.3-Test/bin/power (symbolic link, installed as file)"),
        ]
        for ending in FORMATS:
            for case, entries, reason in cases:
                with self.subTest(format=ending, case=case):
                    _, failure = self.rewrite_archive(ending, entries)
                    self.assertIn(reason, failure or "")

    def test_an_installed_link_is_refused(self):
        os.symlink("/build/power", os.path.join(self.install, "bin/power-link"))
        entries = [(f"{TOP}/{name}", data) for name, data in INSTALL.items()]
        for ending in FORMATS:
            with self.subTest(format=ending):
                _, failure = self.rewrite_archive(
                    ending, entries + [(f"{TOP}/bin/power-link", "->/build/power")])
                self.assertIn("neither files nor folders: power-1.2.3-Test/bin/power-link",
                              failure or "")

    def test_a_format_not_written_is_refused_by_name(self):
        archive, failure = self.rewrite_archive(".tar", [])
        self.assertIn(f"{archive}: an archive of a format that is not written here",
                      failure or "")


if __name__ == "__main__":
    rewrite_file = importlib.util.spec_from_file_location("rewrite_archives", sys.argv[1])
    Archives.rewrite = importlib.util.module_from_spec(rewrite_file)
    rewrite_file.loader.exec_module(Archives.rewrite)
    unittest.main(argv=sys.argv[:1], verbosity=2)

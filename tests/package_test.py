"""Makes the archives of the build with cpack, as a packager's environment may have it: under
umasks that let the group write or let nobody else read, with CMAKE_INSTALL_MODE=ABS_SYMLINK and
DESTDIR, below which nothing may be installed, in a time zone 14 hours from UTC, and into a
packages' folder whose name holds [, ], * and ?, which CPack reads as a pattern where its own
generators make the archive. In each format, the packages' folder then holds the archive alone, of
mode 0644, whose entries are what `cmake --install --component power --strip` gives under umask
022, the oracle, with the kind, mode and contents of each, owned by root and of the release's
time, and the user's install_manifest.txt stays as it was. cpack refuses other generators and
formats by name, without touching the packages' folder, and a cpack that fails later, as where the
writer fails, is killed half-way or writes nothing, leaves no archive of its name, not even an
earlier one.

Usage: package_test.py CPACK CMAKE BUILD_DIR
"""

import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

from archives_test import in_path_order, read_archive
from install_test import read_if_any

# Each format, and the umask that cpack makes it under.
FORMATS = [("tar.gz", 0o002), ("tar.xz", 0o077), ("tar.bz2", 0o022), ("zip", 0o077)]
ROOT_OWNER = (0, 0, "root", "root")
# The packagers' environment of every cpack here; TZ needs no time zone data.
ENVIRONMENT = {**os.environ, "CMAKE_INSTALL_MODE": "ABS_SYMLINK", "TZ": "<+14>-14"}


def installed(prefix):
    """The oracle: each entry of the install in prefix, by its name in an archive, a folder's with
    a slash, with its mode with its kind, and its contents."""
    top = os.path.basename(prefix)
    found = {f"{top}/": (os.lstat(prefix).st_mode, b"")}
    for parent, folders, files in os.walk(prefix):
        for name in folders + files:
            path = os.path.join(parent, name)
            archived = f"{top}/{os.path.relpath(path, prefix)}"
            if name in folders:
                found[f"{archived}/"] = (os.lstat(path).st_mode, b"")
            else:
                with open(path, "rb") as file:
                    found[archived] = (os.lstat(path).st_mode, file.read())
    return found


class Package(unittest.TestCase):
    cpack = cmake = build_dir = release = None

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="power-package-")
        self.packages = os.path.join(self.folder.name, "pack[a]ges*?")
        self.destdir = os.path.join(self.folder.name, "destdir")

    def tearDown(self):
        self.folder.cleanup()

    def run_cpack(self, *options, umask=0o002, **environment):
        return subprocess.run([self.cpack, "--config",
                               os.path.join(self.build_dir, "CPackConfig.cmake"),
                               "-B", self.packages, *options],
                              env={**ENVIRONMENT, "DESTDIR": self.destdir, **environment},
                              capture_output=True, text=True,
                              preexec_fn=lambda: os.umask(umask), check=False)

    def writer(self, status, disposition):
        """A Python that runs the archives' writer with writes beyond 64 bytes refused, as on a
        full disk: the writer then fails, where SIGXFSZ is ignored, as Python ignores it, or the
        kernel kills it half-way, with no time to remove anything, as a SIGKILL would."""
        path = os.path.join(self.folder.name, f"python-{status}")
        with open(path, "w", encoding="utf-8") as file:
            file.write(f"#!{sys.executable}\n"
                       "import resource, runpy, signal, sys\n"
                       f"signal.signal(signal.SIGXFSZ, signal.{disposition})\n"
                       "resource.setrlimit(resource.RLIMIT_FSIZE, (64, resource.RLIM_INFINITY))\n"
                       "sys.argv = sys.argv[2:]\n"
                       "runpy.run_path(sys.argv[0], run_name='__main__')\n")
        os.chmod(path, 0o755)
        return path

    def archive_name(self, archive_format):
        return f"power-{self.release['release']}-Linux.{archive_format}"

    def install(self, prefix):
        """The oracle's install, as CPack's, under the usual umask, in prefix itself, whatever
        DESTDIR the environment names."""
        environment = {name: value for name, value in os.environ.items() if name != "DESTDIR"}
        subprocess.run([self.cmake, "--install", self.build_dir, "--component", "power",
                        "--strip", "--prefix", prefix],
                       env={**environment, "SOURCE_DATE_EPOCH": str(self.release["time"])},
                       preexec_fn=lambda: os.umask(0o022), capture_output=True, check=True)
        return installed(prefix)

    def test_archives_hold_the_install(self):
        users_manifest = os.path.join(self.build_dir, "install_manifest.txt")
        users_record = read_if_any(users_manifest)
        top = f"power-{self.release['release']}-Linux"
        oracle = self.install(os.path.join(self.folder.name, "install", top))
        entry_time = self.release["time"]
        for archive_format, umask in FORMATS:
            with self.subTest(format=archive_format, umask=oct(umask)):
                result = self.run_cpack("-D", f"CPACK_POWER_FORMAT={archive_format}",
                                        umask=umask)
                self.assertEqual(0, result.returncode, result.stdout + result.stderr)
                archive = self.archive_name(archive_format)
                self.assertEqual({"_CPack_Packages", archive}, set(os.listdir(self.packages)))
                self.assertEqual(stat.S_IFREG | 0o644,
                                 os.stat(os.path.join(self.packages, archive)).st_mode)
                entries = read_archive(os.path.join(self.packages, archive))
                self.assertEqual(in_path_order(entries), [name for name, _ in entries])
                # A zip keeps no owners, and its times in steps of two seconds.
                zip_archive = archive_format == "zip"
                expected = {name: (mode, None if zip_archive else ROOT_OWNER,
                                   entry_time - entry_time % 2 if zip_archive else entry_time,
                                   contents)
                            for name, (mode, contents) in oracle.items()}
                self.assertEqual(expected, dict(entries))
                os.remove(os.path.join(self.packages, archive))
        self.assertEqual(users_record, read_if_any(users_manifest),
                         f"cpack changed {users_manifest}")
        self.assertFalse(os.path.exists(self.destdir), "cpack installed below DESTDIR")

    def test_refusals_and_failures_leave_no_archive(self):
        archive = os.path.join(self.packages, self.archive_name("tar.gz"))
        self.assertEqual(0, self.run_cpack().returncode)
        earlier = os.path.join(self.folder.name, "earlier.tar.gz")
        shutil.copyfile(archive, earlier)
        # What cpack is given, what it says, and whether it refuses before it starts, leaving the
        # packages' folder as it was, or fails later, leaving no archive of its name.
        cases = [
            (["-G", "TGZ"], {}, "the generator TGZ makes no package of power", True),
            (["-G", "ZIP"], {}, "the generator ZIP makes no package of power", True),
            (["-G", "DEB"], {}, "the generator DEB makes no package of power", True),
            (["-G", "TZST"], {}, "the generator TZST makes no package of power", True),
            (["-D", "CPACK_POWER_FORMAT=tar.zst"], {}, 'CPACK_POWER_FORMAT is "tar.zst"', True),
            (["-D", "CPACK_EXTERNAL_ENABLE_STAGING=OFF"], {},
             'CPACK_EXTERNAL_ENABLE_STAGING is "OFF"', True),
            ([], {"SOURCE_DATE_EPOCH": "abc"}, 'SOURCE_DATE_EPOCH is "abc"', False),
            (["-D", f"CPACK_POWER_PYTHON={self.writer('fails', 'SIG_IGN')}"], {},
             "File too large", False),
            (["-D", f"CPACK_POWER_PYTHON={self.writer('killed', 'SIG_DFL')}"], {},
             'the archive\'s writer fails with the status "SIGXFSZ"', False),
            (["-D", f"CPACK_POWER_PYTHON={shutil.which('true')}"], {},
             "Problem copying the package", False),
        ]
        for options, environment, reason, refused in cases:
            with self.subTest(options=options, environment=environment):
                shutil.copyfile(earlier, archive)
                result = self.run_cpack(*options, **environment)
                self.assertNotEqual(0, result.returncode)
                self.assertIn(reason, result.stderr)
                left = {"_CPack_Packages", os.path.basename(archive)} if refused else {
                    "_CPack_Packages"}
                self.assertEqual(left, set(os.listdir(self.packages)))


if __name__ == "__main__":
    Package.cpack, Package.cmake, Package.build_dir = sys.argv[1:4]
    with open(os.path.join(Package.build_dir, "release.json"), encoding="utf-8") as record:
        Package.release = json.load(record)
    unittest.main(argv=sys.argv[:1], verbosity=2)

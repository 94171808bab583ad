"""Makes the archives of the build with cpack, into a temporary folder, as a packager's environment
may have it: each holds what installing the component power gives, whatever CMAKE_INSTALL_MODE
says, in the format of its generator, and the user's install_manifest.txt stays as it was. A cpack
that fails leaves no archive of its name, not even an earlier one.

Usage: package_test.py CPACK CMAKE BUILD_DIR
"""

import os
import stat
import subprocess
import sys
import tarfile
import tempfile
import unittest

from install_test import read_if_any

# Each generator, with what opens its archives.
GENERATORS = {"TGZ": "r:gz", "TXZ": "r:xz", "TBZ2": "r:bz2"}


def walk(folder):
    """The oracle: the kind of each entry of folder and below, by its name in an archive."""
    top = os.path.basename(folder)
    found = {top: stat.S_IFDIR}
    for parent, folders, files in os.walk(folder):
        for name in folders + files:
            path = os.path.join(parent, name)
            found[f"{top}/{os.path.relpath(path, folder)}"] = stat.S_IFMT(os.lstat(path).st_mode)
    return found


class Package(unittest.TestCase):
    cpack = cmake = build_dir = None

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="power-package-")
        self.packages = os.path.join(self.folder.name, "packages")

    def tearDown(self):
        self.folder.cleanup()

    def run_cpack(self, generator, **environment):
        return subprocess.run([self.cpack, "--config",
                               os.path.join(self.build_dir, "CPackConfig.cmake"),
                               "-G", generator, "-B", self.packages],
                              env={**os.environ, **environment}, capture_output=True, text=True,
                              check=False)

    def archive(self):
        names = [name for name in os.listdir(self.packages) if name != "_CPack_Packages"]
        self.assertEqual(1, len(names), names)
        return os.path.join(self.packages, names[0])

    def test_archives_hold_the_install_whatever_the_environment(self):
        users_manifest = os.path.join(self.build_dir, "install_manifest.txt")
        users_record = read_if_any(users_manifest)
        for generator, mode in GENERATORS.items():
            with self.subTest(generator=generator):
                self.packages = os.path.join(self.folder.name, generator)
                result = self.run_cpack(generator, CMAKE_INSTALL_MODE="ABS_SYMLINK")
                self.assertEqual(0, result.returncode, result.stdout + result.stderr)
                archive = self.archive()
                top = os.path.basename(archive).split(".tar.")[0]
                install = os.path.join(self.folder.name, f"{generator}-install", top)
                subprocess.run([self.cmake, "--install", self.build_dir, "--component", "power",
                                "--prefix", install], capture_output=True, check=True)
                with tarfile.open(archive, mode) as members:
                    found = {member.name: stat.S_IFDIR if member.isdir() else
                             stat.S_IFREG if member.isfile() else
                             stat.S_IFLNK if member.issym() else 0 for member in members}
                self.assertEqual(walk(install), found)
                self.assertEqual(users_record, read_if_any(users_manifest),
                                 f"cpack changed {users_manifest}")

    def test_a_failed_cpack_leaves_no_archive(self):
        self.assertEqual(0, self.run_cpack("TGZ").returncode)
        archive = self.archive()
        result = self.run_cpack("TGZ", SOURCE_DATE_EPOCH="abc")
        self.assertNotEqual(0, result.returncode)
        self.assertIn('SOURCE_DATE_EPOCH is "abc"', result.stderr)
        self.assertFalse(os.path.exists(archive), f"{archive} left")


if __name__ == "__main__":
    Package.cpack, Package.cmake, Package.build_dir = sys.argv[1:4]
    unittest.main(argv=sys.argv[:1], verbosity=2)

"""Checks the record of the release that cmake/release.cmake makes from debian/changelog: its
version for every form of Debian version, its time and the man page's date in UTC, its refusal of
times that a package cannot hold, at configure time and at cpack's; and that an entry added after
configuring reaches the next build and its packages, never a stale one.

Usage: release_test.py CMAKE CPACK SOURCE_DIR BUILD_DIR [TEST...]
BUILD_DIR is a configured and built build folder of SOURCE_DIR, whose cpack is tried.
"""

import email.utils
import json
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest

TRAILER = " -- The power project <power@example.org>  "
DATE = "Fri, 18 Dec 2026 12:00:00 +0000"
# The parts of the source that a build of the program alone reads.
PROGRAM_SOURCES = ["CMakeLists.txt", "LICENSE", "README.md", "cmake", "debian/changelog", "doc",
                   "src"]
CMAKE = CPACK = SOURCE_DIR = BUILD_DIR = None


def entry(version, date=DATE):
    return f"power ({version}) unstable; urgency=medium\n\n  * A release.\n\n{TRAILER}{date}\n\n"


def epoch_of(date):
    """The time of a date in Debian's form, as Python's own parser of such dates reads it."""
    return int(email.utils.parsedate_to_datetime(date).timestamp())


def utc_day(seconds):
    return time.strftime("%Y-%m-%d", time.gmtime(seconds))


def environment(epoch=None):
    """The test's environment, with SOURCE_DATE_EPOCH epoch, or none if epoch is None."""
    variables = {name: value for name, value in os.environ.items() if name != "SOURCE_DATE_EPOCH"}
    return variables if epoch is None else {**variables, "SOURCE_DATE_EPOCH": epoch}


def read_release(changelog_text, epoch=None):
    """cmake/release.cmake's record of a changelog, or the failed run where it stops."""
    with tempfile.TemporaryDirectory() as folder:
        changelog = os.path.join(folder, "changelog")
        with open(changelog, "w", encoding="utf-8") as file:
            file.write(changelog_text)
        run = subprocess.run([CMAKE, f"-DPOWER_CHANGELOG={changelog}", "-P",
                              os.path.join(SOURCE_DIR, "cmake/release.cmake")],
                             cwd=folder, env=environment(epoch), capture_output=True, text=True,
                             check=False)
        if run.returncode != 0:
            return run
        with open(os.path.join(folder, "release.json"), encoding="utf-8") as record:
            return json.load(record)


class Record(unittest.TestCase):
    def assert_refused(self, result, message):
        self.assertIsInstance(result, subprocess.CompletedProcess, "not refused")
        self.assertIn(message, result.stderr)
        self.assertNotIn("Traceback", result.stderr)

    def test_debian_version_forms(self):
        # The Debian version, and the program's version, the upstream part without Debian's
        # suffixes; None where it is refused.
        cases = [
            ("1.0.0", "1.0.0"),
            ("12.34.56", "12.34.56"),
            ("1.0.0-1", "1.0.0"),
            ("2:1.0.0", "1.0.0"),
            ("2:1.0.0-3", "1.0.0"),
            ("1.0.0+b1", "1.0.0"),
            ("1.0.0+deb13u1", "1.0.0"),
            ("1.0.0+nmu1", "1.0.0"),
            ("1.0.0~bpo12+1", "1.0.0"),
            ("1.0.0~bpo12+1+b1", "1.0.0"),
            ("1.0.0+deb13u2~bpo12+1", "1.0.0"),
            ("1.0.0-1+b2", "1.0.0"),
            ("1:1.0.0-2~bpo12+1", "1.0.0"),
            ("1.0", None),
            ("1.0.0.1", None),
            ("1.0.0~rc1", None),
            ("1.0.0+dfsg", None),
            ("1.0.0+b", None),
            ("1:2.0-1", None),
            ("v1.0.0", None),
        ]
        for debian_version, version in cases:
            with self.subTest(debian_version=debian_version):
                result = read_release(entry(debian_version))
                if version is None:
                    self.assert_refused(result, debian_version)
                else:
                    self.assertEqual({"version": version, "debian_version": debian_version},
                                     {key: result[key] for key in ["version", "debian_version"]})

    def test_entry_times_in_utc(self):
        # A date, and whether it is one: the record's time is Python's reading of it, and the
        # man page's date its day in UTC, with and without SOURCE_DATE_EPOCH at that time.
        cases = [
            ("Fri, 18 Dec 2026 12:00:00 +0000", True),
            ("Sat, 19 Dec 2026 01:00:00 +0200", True),
            ("Thu, 31 Dec 2026 22:30:00 -0530", True),
            ("Tue, 29 Feb 2028 23:59:59 +0000", True),
            ("Wed, 1 Mar 2028 00:00:00 +0100", True),
            ("Mon, 01 Mar 2100 00:00:00 +0000", True),
            ("Tue, 01 Jan 1980 00:00:00 +0000", True),
            ("Sun, 07 Feb 2106 06:28:15 +0000", True),
            ("Fri, 31 Feb 2026 12:00:00 +0000", False),
            ("Thu, 18 Dec 2026 12:00:00 +0000", False),
            ("Fri, 18 Dec 2026 24:00:00 +0000", False),
            ("Fri, 18 Dec 2026 12:00:00 +0160", False),
            ("Fri, 18 Dec 2026 12:00:00", False),
            ("Mon, 31 Dec 1979 23:59:59 +0000", False),
            ("Sun, 07 Feb 2106 06:28:16 +0000", False),
        ]
        for date, valid in cases:
            for epoch in [None, str(epoch_of(date))] if valid else [None]:
                with self.subTest(date=date, SOURCE_DATE_EPOCH=epoch):
                    result = read_release(entry("1.0.0", date), epoch)
                    if valid:
                        self.assertEqual((epoch_of(date), utc_day(epoch_of(date))),
                                         (result["time"], result["date"]))
                    else:
                        self.assert_refused(result, "its latest entry")

    def test_source_date_epoch_range(self):
        # SOURCE_DATE_EPOCH, and whether every package can hold it: a zip from 1980, power.exe's
        # 32-bit time stamp to 2106.
        cases = [("315532799", False), ("315532800", True), ("4294967295", True),
                 ("4294967296", False), ("99999999999999999999", False), ("abc", False),
                 ("", False), ("-1", False), ("1.8e9", False)]
        for epoch, valid in cases:
            with self.subTest(SOURCE_DATE_EPOCH=epoch):
                result = read_release(entry("1.0.0"), epoch)
                if valid:
                    self.assertEqual((int(epoch), utc_day(int(epoch))),
                                     (result["time"], result["date"]))
                else:
                    self.assert_refused(result, f'SOURCE_DATE_EPOCH is "{epoch}"')


def cpack(build_dir, packages, epoch=None):
    return subprocess.run([CPACK, "--config", os.path.join(build_dir, "CPackConfig.cmake"),
                           "-B", packages], env=environment(epoch), capture_output=True,
                          text=True, check=False)


class Cpack(unittest.TestCase):
    def test_source_date_epoch_other_than_the_builds(self):
        with open(os.path.join(BUILD_DIR, "release.json"), encoding="utf-8") as record:
            release = json.load(record)
        # SOURCE_DATE_EPOCH, and whether cpack makes the archive under it: only at the time
        # that the build was configured for.
        cases = [(None, True), (str(release["time"]), True), (f"0{release['time']}", True),
                 (str(release["time"] + 1), False), ("", False), ("abc", False),
                 ("99999999999999999999", False)]
        for epoch, valid in cases:
            with self.subTest(SOURCE_DATE_EPOCH=epoch), tempfile.TemporaryDirectory() as packages:
                result = cpack(BUILD_DIR, packages, epoch)
                archive = os.path.join(packages, f"power-{release['version']}-Linux.tar.gz")
                self.assertEqual((valid, valid), (result.returncode == 0, os.path.exists(archive)),
                                 result.stdout + result.stderr)
                if not valid:
                    self.assertIn(f'SOURCE_DATE_EPOCH is "{epoch}"', result.stderr)


class ChangelogEdit(unittest.TestCase):
    def test_new_entry_reaches_the_next_build_and_its_packages(self):
        date = "Sat, 19 Dec 2026 01:00:00 +0200"
        with tempfile.TemporaryDirectory() as folder:
            source, build, packages = (os.path.join(folder, name)
                                       for name in ["source", "build", "packages"])
            for path in PROGRAM_SOURCES:
                original, copy = os.path.join(SOURCE_DIR, path), os.path.join(source, path)
                if os.path.isdir(original):
                    shutil.copytree(original, copy)
                else:
                    os.makedirs(os.path.dirname(copy), exist_ok=True)
                    shutil.copyfile(original, copy)
            steps = {"configure": [CMAKE, "-S", source, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                                   "-DBUILD_TESTING=OFF", "-DPOWER_BENCHMARK=OFF"],
                     "build": [CMAKE, "--build", build, "--target", "power"]}
            for step in steps.values():
                subprocess.run(step, env=environment(), capture_output=True, check=True)
            changelog = os.path.join(source, "debian/changelog")
            with open(changelog, encoding="utf-8") as file:
                entries = file.read()
            with open(changelog, "w", encoding="utf-8") as file:
                file.write(entry("1.0.1", date) + entries)

            stale = cpack(build, packages)
            self.assertNotEqual(0, stale.returncode, "cpack packs the build's older record")
            self.assertIn("build again", stale.stderr)
            self.assertFalse(os.path.exists(os.path.join(packages, "power-1.0.0-Linux.tar.gz")))

            subprocess.run(steps["build"], env=environment(), capture_output=True, check=True)
            with open(os.path.join(build, "release.json"), encoding="utf-8") as record:
                self.assertEqual({"version": "1.0.1", "debian_version": "1.0.1",
                                  "time": epoch_of(date), "date": utc_day(epoch_of(date))},
                                 json.load(record))
            packed = cpack(build, packages)
            self.assertEqual(0, packed.returncode, packed.stdout + packed.stderr)
            with tarfile.open(os.path.join(packages, "power-1.0.1-Linux.tar.gz")) as archive:
                self.assertEqual({epoch_of(date)}, {member.mtime for member in archive})
                man_page = archive.extractfile("power-1.0.1-Linux/share/man/man1/power.1")
                self.assertTrue(man_page.readline().startswith(
                    f'.TH POWER 1 {utc_day(epoch_of(date))} "power 1.0.1" '.encode()))


if __name__ == "__main__":
    CMAKE, CPACK, SOURCE_DIR, BUILD_DIR = sys.argv[1:5]
    unittest.main(argv=sys.argv[:1] + sys.argv[5:], verbosity=2)

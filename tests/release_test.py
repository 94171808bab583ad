"""Checks the release that cmake/release.cmake reads from debian/changelog through
dpkg-parsechangelog: the program's version carried by the versions that Debian's and Ubuntu's
tools write, dch's among them, and the release shown, the version without its epoch; the refusal
of a Debian revision, of a version that does not carry the program's, of a program's version that
power.exe cannot hold, and of what dpkg warns about or fails on; the time, and the man page's date
in UTC, as Python reads the entry's date, under time zones far from UTC; times that no package can
hold; the release without dpkg-parsechangelog; cpack under other times than the build's and
without dpkg-parsechangelog; and that an entry added after configuring reaches the next build and
its packages, or stops that build, never a stale package.

Usage: release_test.py CMAKE CPACK SOURCE_DIR BUILD_DIR [TEST...]
BUILD_DIR is a configured and built build folder of SOURCE_DIR, whose cpack is tried. Exits with
77, ctest's skip, where dpkg-parsechangelog is not installed.
"""

import datetime
import email.utils
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest

TRAILER = " -- The power project <power@example.org>  "
DATE = "Fri, 18 Dec 2026 12:00:00 +0000"
OLDER_ENTRY = ("power (0.9.0) unstable; urgency=medium\n\n  * An older release.\n\n"
               f"{TRAILER}Thu, 17 Dec 2026 12:00:00 +0000\n")
# Time zones that need no tzdata, each a day away from UTC for half of the day's hours: a date
# formatted in local time rather than UTC shows under one of them at any hour.
TIME_ZONES = ["<+14>-14", "<-12>12"]
# The parts of the source that a build of the program alone reads.
PROGRAM_SOURCES = ["CMakeLists.txt", "LICENSE", "README.md", "cmake", "debian/changelog", "doc",
                   "src"]
CMAKE = CPACK = SOURCE_DIR = BUILD_DIR = None


def entry(version, date=DATE, heading_end="unstable; urgency=medium"):
    return f"power ({version}) {heading_end}\n\n  * A release.\n\n{TRAILER}{date}\n\n"


def epoch_of(date):
    """The time of a date in Debian's form, as Python's own parser of such dates reads it."""
    return int(email.utils.parsedate_to_datetime(date).timestamp())


def utc_day(seconds):
    # By arithmetic, which unlike time.gmtime needs no 64-bit time_t after 2038.
    return (datetime.datetime(1970, 1, 1) + datetime.timedelta(seconds=seconds)).strftime(
        "%Y-%m-%d")


def environment(epoch=None, time_zone=None, path=None):
    """The test's environment, with SOURCE_DATE_EPOCH epoch, or none if epoch is None, TZ
    time_zone and PATH path where they are given."""
    variables = {name: value for name, value in os.environ.items() if name != "SOURCE_DATE_EPOCH"}
    variables.update({name: value for name, value in [("TZ", time_zone), ("PATH", path)]
                      if value is not None})
    return variables if epoch is None else {**variables, "SOURCE_DATE_EPOCH": epoch}


def read_release(changelog_text, version="1.0.0", **options):
    """cmake/release.cmake's record of a changelog for the program's version, or the failed run
    where it stops; options are those of environment()."""
    with tempfile.TemporaryDirectory() as folder:
        changelog = os.path.join(folder, "changelog")
        with open(changelog, "w", encoding="utf-8", newline="") as file:
            file.write(changelog_text)
        run = subprocess.run([CMAKE, f"-DPOWER_CHANGELOG={changelog}", f"-DPOWER_VERSION={version}",
                              "-P", os.path.join(SOURCE_DIR, "cmake/release.cmake")],
                             cwd=folder, env=environment(**options), capture_output=True,
                             text=True, check=False)
        if run.returncode != 0:
            return run
        with open(os.path.join(folder, "release.json"), encoding="utf-8") as record:
            return {**json.load(record), "output": run.stdout}


def taken(result):
    """The record that read_release gave, where it must give one."""
    if isinstance(result, subprocess.CompletedProcess):
        raise AssertionError(f"refused: {result.stderr}")
    return result


class Record(unittest.TestCase):
    def assert_refused(self, result, *named):
        self.assertIsInstance(result, subprocess.CompletedProcess, f"not refused: {result}")
        # message() reflows the reason, breaking its lines at spaces.
        reason = " ".join(result.stderr.split())
        for words in named:
            self.assertIn(words, reason)

    def test_versions_taken(self):
        # The changelog's version, the program's, and the release.
        cases = [
            ("1.0.0", "1.0.0", "1.0.0"),
            ("0.0.0", "0.0.0", "0.0.0"),
            ("2:1.0.0", "1.0.0", "1.0.0"),
            ("1.0.0+b1", "1.0.0", "1.0.0+b1"),
            ("1.0.0+dfsg", "1.0.0", "1.0.0+dfsg"),
            ("1.0.0ubuntu1~ppa1", "1.0.0", "1.0.0ubuntu1~ppa1"),
            ("1.0.0ubuntu1~24.04.1", "1.0.0", "1.0.0ubuntu1~24.04.1"),
            ("1.0.0build1~ppa1", "1.0.0", "1.0.0build1~ppa1"),
            ("1.1.0~deb12u1", "1.1.0", "1.1.0~deb12u1"),
            ("1.0.0+deb13u1~deb12u1", "1.0.0", "1.0.0+deb13u1~deb12u1"),
            ("1.1.0~rc1", "1.1.0", "1.1.0~rc1"),
            ("12:65535.65535.65535~bpo13+1+b2", "65535.65535.65535",
             "65535.65535.65535~bpo13+1+b2"),
        ]
        for debian_version, version, release in cases:
            with self.subTest(debian_version=debian_version, version=version):
                record = taken(read_release(entry(debian_version), version))
                self.assertEqual((version, release, debian_version),
                                 (record["version"], record["release"], record["debian_version"]))

    def test_versions_refused(self):
        # The changelog's version, the program's, and the refusal's words.
        cases = [
            ("1.0.0-1", "1.0.0", "the latest version, 1.0.0-1, has a Debian revision"),
            ("1:1.0.0-1ubuntu1", "1.0.0", "the latest version, 1:1.0.0-1ubuntu1, has a Debian"),
            ("1.0.1", "1.0.0", "the latest version, 1.0.1, does not carry the program's version "
                               "1.0.0, of project() in CMakeLists.txt"),
            ("1.0.0.1", "1.0.0", "1.0.0.1, does not carry"),
            ("1.0.01", "1.0.0", "1.0.01, does not carry"),
            ("10.0.0", "1.0.0", "10.0.0, does not carry"),
            ("1.0", "1.0", "The program's version 1.0, of project() in CMakeLists.txt, is not "
                           "MAJOR.MINOR.PATCH"),
            ("1.0.70000", "1.0.70000", "The program's version 1.0.70000"),
            ("1.65536.0", "1.65536.0", "The program's version 1.65536.0"),
            ("01.0.0", "01.0.0", "The program's version 01.0.0"),
        ]
        for debian_version, version, refusal in cases:
            with self.subTest(debian_version=debian_version, version=version):
                self.assert_refused(read_release(entry(debian_version), version), refusal)

    @unittest.skipUnless(shutil.which("dch"), "dch not found (Debian: devscripts)")
    def test_versions_that_dch_writes(self):
        # Each update that dch makes of a release, and that update again: the release is dch's
        # version without its epoch, of the program's version.
        updates = [["--bin-nmu"], ["--nmu"], ["--stable"], ["--bpo"], ["--vendor=Ubuntu", "-i"],
                   ["--vendor=Ubuntu", "--rebuild"]]
        # Another author than the entry's, and an editor that fails, should dch start one.
        author = {"DEBEMAIL": "Someone Else <else@example.org>", "DEBFULLNAME": "Someone Else",
                  "EDITOR": "false", "VISUAL": "false"}
        for release in ["1.0.0", "3:1.0.0"]:
            for update in updates:
                with self.subTest(release=release, update=update), \
                        tempfile.TemporaryDirectory() as folder:
                    changelog = os.path.join(folder, "debian/changelog")
                    os.mkdir(os.path.dirname(changelog))
                    with open(changelog, "w", encoding="utf-8") as file:
                        file.write(entry(release) + OLDER_ENTRY)
                    for _ in range(2):
                        subprocess.run(["dch", "--no-conf", *update, "An update."], cwd=folder,
                                       env={**environment(), **author}, stdin=subprocess.DEVNULL,
                                       capture_output=True, check=True)
                        with open(changelog, encoding="utf-8") as file:
                            updated = file.read()
                        debian_version = re.match(r"power \((\S+)\)", updated)[1]
                        version = re.match(r"(?:\d+:)?(\d+\.\d+\.\d+)", debian_version)[1]
                        record = taken(read_release(updated, version))
                        self.assertEqual((debian_version, debian_version.split(":")[-1]),
                                         (record["debian_version"], record["release"]))

    def test_what_dpkg_warns_about_or_fails_on_is_refused(self):
        # A changelog, and what dpkg says of it where it refuses it, with its line.
        cases = [
            (entry("1.0.0", heading_end="; urgency=medium"),
             "(l2): found end of file where expected first heading"),
            (entry("1.0.0").replace("  * A release.", "  * A release.\n#note"),
             "(l4): badly formatted heading line"),
            ("power (1.0.1) unstable; urgency=medium\n\n  * New.\n\n" + entry("1.0.0"),
             "(l5): found start of entry where expected more change data or trailer"),
            ("", "found end of file where expected first heading"),
            (entry("1.0.0", heading_end="unstable; urgency=critical"), None),
            (entry("1.0.0", "Thu, 18 Dec 2026 12:00:00 +0000"), None),
            ("# A comment, which dpkg skips.\n" + entry("1.0.0"), None),
        ]
        for changelog, refusal in cases:
            with self.subTest(changelog=changelog):
                result = read_release(changelog)
                if refusal is None:
                    self.assertEqual("1.0.0", taken(result)["release"])
                else:
                    self.assert_refused(result, "dpkg-parsechangelog does not take", refusal)

    def test_entry_times_and_dates_in_utc(self):
        # The entry's date, and the refusal's words where no package can hold its time: the time
        # is Python's reading of the date, and the man page's date its day in UTC, with and
        # without SOURCE_DATE_EPOCH at that time, under time zones on either side of UTC.
        cases = [
            ("Thu, 01 Jan 2026 00:30:00 +0100", None),
            ("Wed, 31 Dec 2025 23:30:00 -0100", None),
            ("Sat, 31 Jan 2026 13:00:00 +1400", None),
            ("Sat, 19 Dec 2026 01:00:00 +0200", None),
            ("Tue, 29 Feb 2028 23:59:59 +0000", None),
            ("Tue, 01 Jan 1980 00:00:00 +0000", None),
            ("Sun, 07 Feb 2106 06:28:15 +0000", None),
            ("Mon, 31 Dec 1979 23:59:59 +0000", "the time of the latest entry of"),
            ("Sun, 07 Feb 2106 06:28:16 +0000", "the time of the latest entry of"),
        ]
        for date, refusal in cases:
            for epoch in [None, str(epoch_of(date))] if refusal is None else [None]:
                for time_zone in TIME_ZONES:
                    with self.subTest(date=date, SOURCE_DATE_EPOCH=epoch, TZ=time_zone):
                        result = read_release(entry("1.0.0", date), epoch=epoch,
                                              time_zone=time_zone)
                        if refusal is None:
                            self.assertEqual((epoch_of(date), utc_day(epoch_of(date))),
                                             (taken(result)["time"], result["date"]))
                        else:
                            self.assert_refused(result, refusal, "which no package can hold")

    def test_source_date_epoch_and_its_day(self):
        # SOURCE_DATE_EPOCH, whether every package can hold it, a zip from 1980 and power.exe's
        # 32-bit time stamp to 2106, and its day in UTC, across leap days and centuries.
        valid = [315532800, 951782399, 951782400, 951868800, 978307199, 1797595200, 2147483648,
                 4107455999, 4107542400, 4233686400, 4294967295]
        cases = [(str(epoch), True) for epoch in valid] + [("0315532800", True)] + [
            (epoch, False) for epoch in ["315532799", "4294967296", "99999999999999999999", "abc",
                                         "", "-1", "1.8e9"]]
        for epoch, taken_epoch in cases:
            with self.subTest(SOURCE_DATE_EPOCH=epoch):
                result = read_release(entry("1.0.0"), epoch=epoch, time_zone=TIME_ZONES[0])
                if taken_epoch:
                    self.assertEqual((int(epoch), utc_day(int(epoch))),
                                     (taken(result)["time"], result["date"]))
                else:
                    self.assert_refused(result, f'SOURCE_DATE_EPOCH is "{epoch}", which no '
                                                "package can hold")

    def test_without_dpkg(self):
        # Where dpkg-parsechangelog is missing, the changelog is not read: the release is the
        # program's version, of SOURCE_DATE_EPOCH's time, or else of the time of configuring,
        # and configuring says so.
        for epoch in [None, "1797595200"]:
            with self.subTest(SOURCE_DATE_EPOCH=epoch):
                before = int(time.time())
                record = taken(read_release("not a changelog", "1.2.3", epoch=epoch,
                                            path=os.devnull))
                self.assertEqual(("1.2.3", "1.2.3", ""),
                                 (record["version"], record["release"], record["debian_version"]))
                if epoch is None:
                    self.assertTrue(before <= record["time"] <= time.time(), record["time"])
                else:
                    self.assertEqual(int(epoch), record["time"])
                self.assertIn("dpkg-parsechangelog not found (Debian: dpkg-dev)",
                              record["output"])


def cpack(build_dir, packages, epoch=None, path=None):
    return subprocess.run([CPACK, "--config", os.path.join(build_dir, "CPackConfig.cmake"),
                           "-B", packages], env=environment(epoch, path=path),
                          capture_output=True, text=True, check=False)


class Cpack(unittest.TestCase):
    def test_only_the_builds_release(self):
        with open(os.path.join(BUILD_DIR, "release.json"), encoding="utf-8") as record:
            release = json.load(record)
        # SOURCE_DATE_EPOCH and PATH, and the refusal where cpack makes no archive under them:
        # the time must be that of the build, and dpkg-parsechangelog at hand.
        cases = [(None, None, None), (str(release["time"]), None, None),
                 (f"0{release['time']}", None, None),
                 (str(release["time"] + 1), None, f"the release is now {release['debian_version']}"
                  f" of {release['time'] + 1}, from SOURCE_DATE_EPOCH"),
                 ("", None, 'SOURCE_DATE_EPOCH is ""'), ("abc", None, 'SOURCE_DATE_EPOCH is "abc"'),
                 (None, os.devnull, "dpkg-parsechangelog not found (Debian: dpkg-dev)")]
        for epoch, path, refusal in cases:
            with self.subTest(SOURCE_DATE_EPOCH=epoch, PATH=path), \
                    tempfile.TemporaryDirectory() as packages:
                result = cpack(BUILD_DIR, packages, epoch, path)
                archive = os.path.join(packages, f"power-{release['release']}-Linux.tar.gz")
                self.assertEqual((refusal is None, refusal is None),
                                 (result.returncode == 0, os.path.exists(archive)),
                                 result.stdout + result.stderr)
                if refusal:
                    self.assertIn(refusal, " ".join(result.stderr.split()))


class ChangelogEdit(unittest.TestCase):
    def test_new_entry_reaches_the_next_build_and_its_packages_or_stops_it(self):
        # A day before the local one at 14 hours east of UTC, where the man page's date is made.
        date = "Sat, 19 Dec 2026 01:00:00 +0200"
        build_environment = environment(time_zone=TIME_ZONES[0])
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
                subprocess.run(step, env=build_environment, capture_output=True, check=True)
            changelog = os.path.join(source, "debian/changelog")
            with open(changelog, encoding="utf-8") as file:
                entries = file.read()

            def add_entry(version):
                with open(changelog, "w", encoding="utf-8") as file:
                    file.write(entry(version, date) + entries)

            add_entry("1.0.0+nmu1")
            stale = cpack(build, packages)
            self.assertNotEqual(0, stale.returncode, "cpack packs the build's older release")
            self.assertIn("build again", stale.stderr)
            self.assertFalse(os.path.exists(packages), "cpack went on")

            subprocess.run(steps["build"], env=build_environment, capture_output=True, check=True)
            with open(os.path.join(build, "release.json"), encoding="utf-8") as record:
                self.assertEqual({"version": "1.0.0", "release": "1.0.0+nmu1",
                                  "debian_version": "1.0.0+nmu1", "time": epoch_of(date),
                                  "date": utc_day(epoch_of(date))}, json.load(record))
            packed = cpack(build, packages)
            self.assertEqual(0, packed.returncode, packed.stdout + packed.stderr)
            top = "power-1.0.0+nmu1-Linux"
            with tarfile.open(os.path.join(packages, f"{top}.tar.gz")) as archive:
                self.assertEqual({epoch_of(date)}, {member.mtime for member in archive})
                man_page = archive.extractfile(f"{top}/share/man/man1/power.1")
                self.assertTrue(man_page.readline().startswith(
                    f'.TH POWER 1 {utc_day(epoch_of(date))} "power 1.0.0+nmu1" '.encode()))

            add_entry("1.0.1")
            stopped = subprocess.run(steps["build"], env=build_environment, capture_output=True,
                                     text=True, check=False)
            self.assertNotEqual(0, stopped.returncode, "a build of a release of another version")
            self.assertIn("does not carry the program's version 1.0.0", " ".join(
                (stopped.stdout + stopped.stderr).split()))


if __name__ == "__main__":
    CMAKE, CPACK, SOURCE_DIR, BUILD_DIR = sys.argv[1:5]
    if not shutil.which("dpkg-parsechangelog"):
        print("dpkg-parsechangelog not found (Debian: dpkg-dev): the release's checks skip")
        sys.exit(77)
    unittest.main(argv=sys.argv[:1] + sys.argv[5:], verbosity=2)

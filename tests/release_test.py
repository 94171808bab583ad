"""Checks the record of the release that cmake/release.cmake makes from debian/changelog: the
changelog read as dpkg reads it, against dpkg-parsechangelog itself where it is installed; the
program's version for every form of Debian version, those that dch writes among them; its time and
the man page's date in UTC, under time zones far from it; its refusals, each with the line, the
field and the right form; times that a package cannot hold, at configure time and at cpack's; and
that an entry added after configuring reaches the next build and its packages, never a stale one.

Usage: release_test.py CMAKE CPACK SOURCE_DIR BUILD_DIR [TEST...]
BUILD_DIR is a configured and built build folder of SOURCE_DIR, whose cpack is tried. The group
Dpkg exits with 77, ctest's skip, where dpkg-parsechangelog is not installed.
"""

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

HEADING = "power (1.0.0) unstable; urgency=medium"
TRAILER = " -- The power project <power@example.org>  "
DATE = "Fri, 18 Dec 2026 12:00:00 +0000"
OLDER_ENTRY = ("power (0.9.0) unstable; urgency=medium\n\n  * An older release.\n\n"
               f"{TRAILER}Thu, 17 Dec 2026 12:00:00 +0000\n")
# Time zones that need no tzdata, each a day away from UTC for half of the day's hours: a date
# formatted in local time rather than UTC shows under one of them at any hour.
TIME_ZONES = ["<+14>-14", "<-12>12"]
# The examples of the refusals, as they must be written.
TRAILER_EXAMPLE = " -- Name <address>  Fri, 18 Dec 2026 12:00:00 +0000"
ENTRY_EXAMPLE = f"{HEADING}\n\n  * What the release changes.\n\n{TRAILER_EXAMPLE}"
VERSION_FORMS = """\
1.0.0          MAJOR.MINOR.PATCH, each from 0 to 65535, with no leading zero
1:1.0.0        with an epoch
1.0.0-1        with a Debian revision
1.0.0+b1       Debian's rebuild: dch --bin-nmu
1.0.0+nmu1     a non-maintainer's upload: dch --nmu
1.0.0+deb13u1  a stable update: dch --stable
1.0.0~bpo13+1  a backport: dch --bpo
1.0.0ubuntu1   Ubuntu's change: dch --vendor=Ubuntu -i
1.0.0build1    Ubuntu's rebuild: dch --vendor=Ubuntu --rebuild
1:1.0.0+deb13u1~bpo12+1+b2  any of these together"""
# The parts of the source that a build of the program alone reads.
PROGRAM_SOURCES = ["CMakeLists.txt", "LICENSE", "README.md", "cmake", "debian/changelog", "doc",
                   "src"]
CMAKE = CPACK = SOURCE_DIR = BUILD_DIR = None


def entry(version, date=DATE):
    return f"power ({version}) unstable; urgency=medium\n\n  * A release.\n\n{TRAILER}{date}\n\n"


def lines(*text):
    return "\n".join(text) + "\n"


def epoch_of(date):
    """The time of a date in Debian's form, as Python's own parser of such dates reads it."""
    return int(email.utils.parsedate_to_datetime(date).timestamp())


def utc_day(seconds):
    return time.strftime("%Y-%m-%d", time.gmtime(seconds))


def environment(epoch=None, time_zone=None):
    """The test's environment, with SOURCE_DATE_EPOCH epoch, or none if epoch is None, and TZ
    time_zone where one is given."""
    variables = {name: value for name, value in os.environ.items() if name != "SOURCE_DATE_EPOCH"}
    if time_zone is not None:
        variables["TZ"] = time_zone
    return variables if epoch is None else {**variables, "SOURCE_DATE_EPOCH": epoch}


def read_release(changelog_text, epoch=None, time_zone=None):
    """cmake/release.cmake's record of a changelog, or the failed run where it stops."""
    with tempfile.TemporaryDirectory() as folder:
        changelog = os.path.join(folder, "changelog")
        with open(changelog, "w", encoding="utf-8", newline="") as file:
            file.write(changelog_text)
        run = subprocess.run([CMAKE, f"-DPOWER_CHANGELOG={changelog}", "-P",
                              os.path.join(SOURCE_DIR, "cmake/release.cmake")],
                             cwd=folder, env=environment(epoch, time_zone), capture_output=True,
                             text=True, check=False)
        if run.returncode != 0:
            return run
        with open(os.path.join(folder, "release.json"), encoding="utf-8") as record:
            return json.load(record)


def taken(result):
    """The record that read_release gave, where it must give one."""
    if isinstance(result, subprocess.CompletedProcess):
        raise AssertionError(f"refused: {result.stderr}")
    return result


class Record(unittest.TestCase):
    def assert_refused(self, result, line, named, example):
        """result is a refusal at that line of the changelog whose reason says named, and which
        shows the lines of example as they are to be written."""
        self.assertIsInstance(result, subprocess.CompletedProcess, f"not refused: {result}")
        # message() reflows the reason, breaking its lines at spaces.
        reason = " ".join(result.stderr.split())
        self.assertIn(f"/changelog:{line}: ", reason)
        self.assertIn(named, reason)
        # message() prints lines that start with a space as they are, after its indent of two.
        shown = "".join(f"\n    {example_line}" for example_line in example.split("\n"))
        self.assertIn(shown + "\n", result.stderr)

    def test_debian_version_forms(self):
        # The Debian version, and the program's version, the release that it carries.
        cases = [
            ("1.0.0", "1.0.0"),
            ("12.34.56", "12.34.56"),
            ("0.0.0", "0.0.0"),
            ("65535.65535.65535", "65535.65535.65535"),
            ("1.0.0-1", "1.0.0"),
            ("2:1.0.0", "1.0.0"),
            ("12:1.0.0-3", "1.0.0"),
            ("1.0.0+b1", "1.0.0"),
            ("1.0.0+deb13u1", "1.0.0"),
            ("1.0.0+nmu1", "1.0.0"),
            ("1.0.0~bpo12+1", "1.0.0"),
            ("1.0.0~bpo12+1+b1", "1.0.0"),
            ("1.0.0+deb13u2~bpo12+1", "1.0.0"),
            ("1.0.0-1+b2", "1.0.0"),
            ("1:1.0.0-2~bpo12+1", "1.0.0"),
            ("1.0.0ubuntu1", "1.0.0"),
            ("1.0.0build1", "1.0.0"),
            ("1.0.0ubuntu0.24.04.1", "1.0.0"),
            ("1.0.0-1ubuntu1", "1.0.0"),
        ]
        for debian_version, version in cases:
            with self.subTest(debian_version=debian_version):
                record = taken(read_release(entry(debian_version)))
                self.assertEqual((version, debian_version),
                                 (record["version"], record["debian_version"]))

    def test_versions_refused(self):
        # A Debian version that the program's version is not read from, and what its refusal
        # names; each shows the forms that are.
        cases = [
            ("1.0", "version 1.0 is in none of the forms"),
            ("1.0.0.1", "version 1.0.0.1 is in none of the forms"),
            ("1.0.0~rc1", "version 1.0.0~rc1 is in none of the forms"),
            ("1.0.0+dfsg", "version 1.0.0+dfsg is in none of the forms"),
            ("1.0.0+b", "version 1.0.0+b is in none of the forms"),
            ("1.0.0ubuntu", "version 1.0.0ubuntu is in none of the forms"),
            ("1:2.0-1", "version 1:2.0-1 is in none of the forms"),
            ("v1.0.0", "version v1.0.0 is in none of the forms"),
            ("1.0.0-", "version 1.0.0- is in none of the forms"),
            ("1.0.65536", "the patch part 65536 of the latest entry's version 1.0.65536 is above "
                          "65535"),
            ("1.0.70000", "the patch part 70000"),
            ("1.0.4294967296", "the patch part 4294967296"),
            ("1.65536.0", "the minor part 65536"),
            ("01.0.0", "the major part 01 of the latest entry's version 01.0.0 has a leading "
                       "zero"),
            ("1.00.0", "the minor part 00"),
            ("2:1.0.01-1", "the patch part 01"),
        ]
        for debian_version, refusal in cases:
            with self.subTest(debian_version=debian_version):
                self.assert_refused(read_release(entry(debian_version)), 1, refusal,
                                    VERSION_FORMS)

    @unittest.skipUnless(shutil.which("dch"), "dch not found (Debian: devscripts)")
    def test_versions_that_dch_writes(self):
        # Each update that dch makes of each form of a release, and of that update again: the
        # program's version is the release, MAJOR.MINOR.PATCH after any epoch.
        updates = [["--bin-nmu"], ["--nmu"], ["--stable"], ["--bpo"], ["--vendor=Ubuntu", "-i"],
                   ["--vendor=Ubuntu", "--rebuild"]]
        # Another author than the entry's, and an editor that fails, should dch start one.
        author = {"DEBEMAIL": "Someone Else <else@example.org>", "DEBFULLNAME": "Someone Else",
                  "EDITOR": "false", "VISUAL": "false"}
        for release in ["1.0.0", "1.0.0-1", "3:1.0.0", "12:1.0.0-2"]:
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
                        record = taken(read_release(updated))
                        self.assertEqual((version, debian_version),
                                         (record["version"], record["debian_version"]))

    def test_entry_times_in_utc(self):
        # A date, and the refusal's words where it is refused: the record's time is Python's
        # reading of it, and the man page's date its day in UTC, with and without
        # SOURCE_DATE_EPOCH at that time, under time zones on either side of UTC.
        cases = [
            ("Thu, 01 Jan 2026 00:00:00 +0000", None),
            ("Wed, 31 Dec 2025 23:30:00 -0100", None),
            ("Thu, 01 Jan 2026 00:30:00 +0100", None),
            ("Sat, 31 Jan 2026 13:00:00 +1400", None),
            ("Sat, 28 Feb 2026 23:59:59 +0000", None),
            ("Tue, 29 Feb 2028 23:59:59 +0000", None),
            ("Tue, 29 Feb 2000 12:00:00 +0000", None),
            ("Fri, 29 Feb 2104 12:00:00 -1200", None),
            ("Wed, 1 Mar 2028 00:00:00 +0100", None),
            ("Mon, 01 Mar 2100 00:00:00 +0000", None),
            ("Thu, 30 Apr 2026 23:00:00 -0200", None),
            ("Sun, 31 May 2026 06:00:00 +0000", None),
            ("Tue, 30 Jun 2026 18:45:00 +0545", None),
            ("Fri, 31 Jul 2026 12:00:00 -0930", None),
            ("Mon, 31 Aug 2026 23:59:59 +0000", None),
            ("Tue, 1 Sep 2026 9:05:07 +0930", None),
            ("Wed, 30 Sep 2026 00:00:00 +1000", None),
            ("Sat, 31 Oct 2026 11:00:00 -0300", None),
            ("Mon, 30 Nov 2026 12:00:00 +0000", None),
            ("Fri, 18 Dec 2026 12:00:00 +0000", None),
            ("Thu, 31 Dec 2026 22:30:00 -0530", None),
            ("Tue, 01 Jan 1980 00:00:00 +0000", None),
            ("Sun, 07 Feb 2106 06:28:15 +0000", None),
            ("Sat, 31 Feb 2026 12:00:00 +0000", "the day 31 in the latest entry's trailer is "
                                                "not from 1 to 28, the days of Feb 2026"),
            ("Sun, 29 Feb 2026 12:00:00 +0000", "the day 29"),
            ("Mon, 29 Feb 2100 12:00:00 +0000", "the day 29"),
            ("Fri, 31 Apr 2026 12:00:00 +0000", "the day 31"),
            ("Mon, 00 Dec 2026 12:00:00 +0000", "the day 00"),
            ("Fri, 18 December 2026 12:00:00 +0000", "the month December"),
            ("Fri, 18 Dec 1899 12:00:00 +0000", "the year 1899"),
            ("Fri, 18 Dec 2026 24:00:00 +0000", "the hour 24"),
            ("Fri, 18 Dec 2026 12:60:00 +0000", "the minute 60"),
            ("Fri, 18 Dec 2026 12:00:60 +0000", "the second 60"),
            ("Fri, 18 Dec 2026 12:00:00 +0160", "the zone's minute 60"),
            ("Fri, 18 Dec 2026 12:00:00 +1500", "the zone's hour 15"),
            ("Fri, 18 Dec 2026 12:00:00 UTC", "has 'UTC' where the date has its zone"),
            ("Fri, 18 Dec 2026 12:00:00", "has '' where the date has its zone"),
            ("Fri, 18 Dec 2026 12:00 +0000", "has '12:00' where the date has its time"),
            ("Fri, 18 Dec 26 12:00:00 +0000", "has '26' where the date has its year"),
            ("Fri, 018 Dec 2026 12:00:00 +0000", "has '018' where the date has its day"),
            ("18 Dec 2026 12:00:00 +0000", "has '18' where the date starts with its weekday"),
            ("Fri, 18 Dec 2026 12:00:00 +0000 UTC", "has 'UTC' where the line ends"),
            ("Mon, 31 Dec 1979 23:59:59 +0000", "the time of its latest entry is \"315532799\""),
            ("Sun, 07 Feb 2106 06:28:16 +0000", "the time of its latest entry is \"4294967296\""),
        ]
        for date, refusal in cases:
            for epoch in [None, str(epoch_of(date))] if refusal is None else [None]:
                for time_zone in TIME_ZONES:
                    with self.subTest(date=date, SOURCE_DATE_EPOCH=epoch, TZ=time_zone):
                        result = read_release(entry("1.0.0", date), epoch, time_zone)
                        if refusal is None:
                            self.assertEqual((epoch_of(date), utc_day(epoch_of(date))),
                                             (taken(result)["time"], result["date"]))
                        else:
                            self.assert_refused(result, 5, refusal, TRAILER_EXAMPLE)

    def test_refusals_name_the_line_and_show_the_right_form(self):
        # A changelog, the line and the words of its refusal, and the right form that it shows.
        corrected = f"{TRAILER}{DATE}"
        cases = [
            ("power (1.0.1) unstable; urgency=medium\n\n  * New.\n\n" + entry("1.0.0"), 5,
             "the latest entry, from line 1, has no trailer of its own before the next entry's "
             "heading", ENTRY_EXAMPLE),
            (lines(HEADING, "", "  * A release.", ""), 4,
             "has no trailer of its own before the end of the changelog", ENTRY_EXAMPLE),
            (lines(HEADING, "", "  * A release.", "", "  " + corrected), 5,
             "the latest entry's trailer is indented", corrected),
            (lines(HEADING, "", "  * A release.", "", corrected.replace(">  ", "> ")), 5,
             "needs exactly two spaces between the address and the date", corrected),
            (lines(HEADING, "", "  * A release.", "", corrected.replace("Fri", "Thu")), 5,
             "the weekday Thu in the latest entry's trailer is not that of 18 Dec 2026, a Fri",
             corrected),
            (lines(HEADING, "", "  * A release.", "", corrected.replace("Fri", "Friday")), 5,
             "the weekday Friday", corrected),
            (lines(HEADING, "", "  * A release.", "", " -- The power project  " + DATE), 5,
             "trailer is not in Debian's form", TRAILER_EXAMPLE),
            (lines(HEADING, "", corrected), 3, "the latest entry has no changes", ENTRY_EXAMPLE),
            (lines(HEADING, "", "A release.", "", corrected), 3, "only an entry's heading starts "
             "in the first column", "  * What the release changes."),
            (lines(HEADING, "", " * A release.", "", corrected), 3, "indented by two spaces or "
             "more, not by one", "  * What the release changes."),
            (entry("1.0.0") + "  * A change.\n", 7, "only empty lines come between the latest "
             "entry's trailer, at line 5, and the next entry's heading",
             f"{TRAILER_EXAMPLE}\n\n{HEADING}"),
            ("\n" + entry("1.0.0"), 1, "the changelog starts with the heading", ENTRY_EXAMPLE),
            ("power 1.0.0\n", 1, "the changelog starts with the heading", ENTRY_EXAMPLE),
            ("", 1, "the changelog holds no entry", ENTRY_EXAMPLE),
            (entry("1.0.0").replace("power", "Power", 1), 1, "the latest entry is of the package "
             "Power, where debian/control names the package power", HEADING),
            (entry("1.0.0").replace("urgency=medium", "XS-Note=yes"), 1,
             "the latest entry's heading has no urgency", HEADING),
            (entry("1.0.0").replace("medium", "medium,  urgency = low"), 1,
             "heading has the option", "urgency = low"),
            (entry("1.0.0").replace("medium", "soon  or later"), 1, "the urgency",
             "soon  or later"),
            (entry("1.0.0").replace("medium", "medium, Urgency=low"), 1,
             "has the key Urgency a second time", HEADING),
            (entry("1.0.0").replace("medium", "medium, binary-only=no  way"), 1,
             "sets binary-only to", "no  way"),
            (entry("1.0.0").replace("medium", "medium, X-Note=yes"), 1, "has the key X-Note, "
             "none of urgency, binary-only and the keys starting XB-, XC- or XS-",
             HEADING),
        ]
        for changelog, line, named, example in cases:
            with self.subTest(changelog=changelog):
                self.assert_refused(read_release(changelog), line, named, example)

    def test_source_date_epoch_range(self):
        # SOURCE_DATE_EPOCH, and whether every package can hold it: a zip from 1980, power.exe's
        # 32-bit time stamp to 2106.
        cases = [("315532799", False), ("315532800", True), ("4294967295", True),
                 ("4294967296", False), ("99999999999999999999", False), ("abc", False),
                 ("", False), ("-1", False), ("1.8e9", False)]
        for epoch, valid in cases:
            for time_zone in TIME_ZONES:
                with self.subTest(SOURCE_DATE_EPOCH=epoch, TZ=time_zone):
                    result = read_release(entry("1.0.0"), epoch, time_zone)
                    if valid:
                        self.assertEqual((int(epoch), utc_day(int(epoch))),
                                         (taken(result)["time"], result["date"]))
                    else:
                        self.assertIn(f'SOURCE_DATE_EPOCH is "{epoch}"', result.stderr)
                        self.assertIn("\n    SOURCE_DATE_EPOCH=1797595200\n", result.stderr)


def parse_with_dpkg(changelog_text):
    """dpkg-parsechangelog's Version and Timestamp of a changelog, or None where it warns or
    fails."""
    with tempfile.TemporaryDirectory() as folder:
        changelog = os.path.join(folder, "changelog")
        with open(changelog, "w", encoding="utf-8", newline="") as file:
            file.write(changelog_text)
        run = subprocess.run(["dpkg-parsechangelog", "-l", changelog], env=environment(),
                             capture_output=True, text=True, check=False)
    if run.returncode != 0 or run.stderr:
        return None
    fields = dict(re.findall(r"^(Version|Timestamp): (.*)$", run.stdout, re.MULTILINE))
    return {"debian_version": fields["Version"], "time": int(fields["Timestamp"])}


class Dpkg(unittest.TestCase):
    def test_reader_agrees_with_dpkg(self):
        # A changelog, and why it is refused here where dpkg takes it, if it is: the reader gives
        # dpkg's version and time, or refuses where dpkg warns or fails.
        lintian = "lintian warns of a weekday other than the date's, and CI fails on its warnings"
        strptime = "dpkg's strptime takes it for another day"
        changes = ["", "  * A release.", ""]
        trailer = f"{TRAILER}{DATE}"
        cases = [
            (entry("1.0.0"), None),
            (entry("1.0.1") + OLDER_ENTRY, None),
            (entry("1.0.1") + lines(HEADING, *changes, " -- Nobody"), None),
            (lines("power (1.0.1) unstable; urgency=medium", *changes) + entry("1.0.0"), None),
            (lines(HEADING, "  * A release.", trailer), None),
            (lines("# A comment.", "$Id: changelog $", HEADING, "/* A note. */", *changes,
                   "# Another.", trailer), None),
            ("\n" + entry("1.0.0"), None),
            (lines(HEADING, *changes, "  " + trailer), None),
            (lines(HEADING, *changes, "\t" + trailer), None),
            (lines(HEADING, "", trailer), None),
            (entry("1.0.0") + "  * A change.\n", None),
            (entry("1.0.0") + trailer + "\n", None),
            (entry("1.0.0") + "Stray words.\n" + OLDER_ENTRY, None),
            (entry("1.0.0") + "Local variables:\nmode: debian-changelog\nEnd:\n", None),
            (entry("1.0.0") + "vim: set ft=debchangelog:\n", None),
            (lines(HEADING, "", "  * A release.", "Local variables:", "", trailer), None),
            (lines(HEADING, "", "A release.", "", trailer), None),
            (lines(HEADING, "", "\t* A release.", "", trailer), None),
            (lines(HEADING, "", "\t\t* A release.", "", trailer), None),
            (lines(HEADING, "", " * A release.", "", trailer), None),
            ("", None),
            (entry("1.0.0").replace("\n", "\r\n"), None),
            (entry("1.0.0").replace("\n", "\r\r\n"), None),
            (entry("1.0.0").rstrip("\n"), None),
            (entry("1.0.0").replace(";", ""), None),
            (entry("1.0.0").replace("; ", ";"), None),
            (entry("1.0.0").replace("unstable;", " unstable  experimental;"), None),
            (entry("1.0.0").replace("medium", "medium  \t"), None),
            (entry("1.0.0").replace("medium", "medium, binary-only=yes"), None),
            (entry("1.0.0").replace("urgency=medium", "URGENCY=High"), None),
            (entry("1.0.0").replace("medium", "medium (for every user)"), None),
            (entry("1.0.0").replace("medium", "medium, XS-Note=yes"), None),
            (entry("1.0.0").replace("medium", "medium, ,"), None),
            (entry("1.0.0").replace("medium", "medium,,binary-only=yes"), None),
            (entry("1.0.0").replace("urgency", ", urgency"), None),
            (entry("1.0.0").replace("medium", "medium, Urgency=low"), None),
            (entry("1.0.0").replace("medium", "medium, binary-only=no"), None),
            (entry("1.0.0").replace("medium", "medium, X-Note=yes"), None),
            (entry("1.0.0").replace("medium", "medium; low"), None),
            (entry("1.0.0").replace(" urgency=medium", ""), None),
            (entry("1.0.0").replace("urgency=medium", "XS-Note=yes"),
             "lintian's bad-urgency-in-changes-file, an error, for a .changes without urgency"),
            (entry("1.0.0").replace("medium", "soon"),
             "lintian's bad-urgency-in-changes-file, an error, for an unknown urgency"),
            (entry("1.0.0").replace("power", "Power", 1),
             "dpkg-source refuses a package other than debian/control's"),
            (" " + entry("1.0.0"), None),
            (entry("12:1.0.0-3+b1"), None),
            (entry("1.0.0ubuntu1"), None),
            (entry("1.0.0-1build1"), None),
            (entry("1.0.70000"), "power.exe's version fields hold 16 bits"),
            (entry("01.0.0"), "1.0.0 is the same release to dpkg and to power.exe"),
            (entry("1.0"), "the program's version is MAJOR.MINOR.PATCH"),
            (entry("1.0.0-"), None),
            (entry(":1.0.0"), None),
            (entry("1.0.0_1"), None),
        ]
        dates = [
            ("Fri, 18 dec 2026 12:00:00 +0000", None),
            ("Fri, 18 DEC 2026 12:00:00 +0000", None),
            ("Fri,18 Dec 2026 12:00:00 +0000", None),
            ("Fri,  18\tDec  2026  2:00:00   +0000", None),
            ("Tue, 8 Dec 2026 12:00:00 -0000", None),
            ("Fri, 18 Dec 2026 12:00:00 +0000 \t", None),
            ("Thu, 18 Dec 2026 12:00:00 +0000", lintian),
            ("18 Dec 2026 12:00:00 +0000", lintian),
            ("Sat, 31 Feb 2026 12:00:00 +0000", strptime),
            ("Sun, 29 Feb 2026 12:00:00 +0000", strptime),
            ("Mon, 00 Dec 2026 12:00:00 +0000", strptime),
            ("Fri, 18 Dec 2026 12:00:00 +0160", "no zone has a minute 60"),
            ("Fri, 18 Dec 2026 12:00:00 +2400", "no zone is 24 hours from UTC"),
            ("Thu, 18 Dec 1969 12:00:00 +0000", "no package holds a time before 1980"),
            ("Fri, 18 Dec 2026 12:00:60 +0000", None),
            ("Fri, 18 Dec 2026 24:00:00 +0000", None),
            ("Fri, 18 Dec 2026 12:60:00 +0000", None),
            ("Fri, 32 Dec 2026 12:00:00 +0000", None),
            ("Fri, 18 Dec 1899 12:00:00 +0000", None),
            ("Fri, 18 December 2026 12:00:00 +0000", None),
            ("Fri, 18 Dez 2026 12:00:00 +0000", None),
            ("fri, 18 Dec 2026 12:00:00 +0000", None),
            ("Friday, 18 Dec 2026 12:00:00 +0000", None),
            ("Fri , 18 Dec 2026 12:00:00 +0000", None),
            ("Fri, 018 Dec 2026 12:00:00 +0000", None),
            ("Fri, 18 Dec 2026 12:00 +0000", None),
            ("Fri, 18 Dec 2026 12:00:00 UTC", None),
            ("Fri, 18 Dec 2026 12:00:00 +00000", None),
            ("Fri, 18 Dec 2026 12:00:00 +0000 x", None),
        ]
        # Lines from which dpkg reads the rest as a changelog of an older format, and the next
        # one, since a last line there has dpkg's Perl warn of an undefined value.
        older_formats = ["Old Changelog:", "Changes from version 0.8 to 0.9:",
                         "Changes for power-0.9:", "power 0.9.0 Debian 1", "power (0.9.0)",
                         "Thu Dec 17 12:00:00 UTC 2026  Name <address>",
                         "Thu Dec 17, 2026  Name <address>", "0.9.0:", "power"]
        cases += [(entry("1.0.0") + older + "\n\t* Older.\n", None) for older in older_formats]
        cases += [(entry("1.0.0", date), reason) for date, reason in dates]
        cases += [(entry("1.0.0").replace(">  ", separator), None)
                  for separator in ["> ", ">   ", ">\t", ">  \t"]]
        for changelog, refused_here in cases:
            with self.subTest(changelog=changelog):
                dpkg, release = parse_with_dpkg(changelog), read_release(changelog)
                if dpkg is None or refused_here:
                    self.assertIsInstance(release, subprocess.CompletedProcess,
                                          f"not refused: {release}")
                    self.assertIn("CMake Error", release.stderr)
                else:
                    self.assertEqual(dpkg, {"debian_version": taken(release)["debian_version"],
                                            "time": release["time"]})
                if refused_here:
                    self.assertIsNotNone(dpkg, "dpkg refuses it too")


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
            with open(changelog, "w", encoding="utf-8") as file:
                file.write(entry("1.0.1", date) + entries)

            stale = cpack(build, packages)
            self.assertNotEqual(0, stale.returncode, "cpack packs the build's older record")
            self.assertIn("build again", stale.stderr)
            self.assertFalse(os.path.exists(os.path.join(packages, "power-1.0.0-Linux.tar.gz")))

            subprocess.run(steps["build"], env=build_environment, capture_output=True, check=True)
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
    if "Dpkg" in sys.argv[5:] and not shutil.which("dpkg-parsechangelog"):
        print("dpkg-parsechangelog not found (Debian: dpkg-dev): the reader's check against it "
              "skips")
        sys.exit(77)
    unittest.main(argv=sys.argv[:1] + sys.argv[5:], verbosity=2)

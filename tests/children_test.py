"""Checks .ci/children.sh, through which the CI scripts run their long commands and stop: a small
script that sources it, with a child of each kind, is stopped as CI is, by HUP, INT or TERM,
behind a pipe that the same Ctrl-C has closed, by a second signal during its clean-up, and by
SIGKILL. It must end by its signal within seconds, with its clean-up done and nothing of its
children left, however they take the signal; what SIGKILL leaves, the next run removes.

Usage: children_test.py CHILDREN_SH
"""

import os
import random
import signal
import subprocess
import sys
import tempfile
import time
import unittest

# Far longer than a stop takes on a loaded machine, SIGKILL's few seconds for a child that ignores
# the signal included, and far shorter than the children's sleeps.
BOUND = 30
# A CI script in small: its own folder, then the child, the command after the first argument;
# its clean-up ends the child, then takes as many seconds as the first argument, then removes the
# folder. It prints its folder first, "cleaning" when the clean-up starts.
SCRIPT = r"""set -euo pipefail
source "$CHILDREN"
folder=$(own_folder test)
cleaning=$1
shift
on_exit_or_stop 'end_child TERM; echo cleaning; sleep "$cleaning"; remove_folder "$folder"'
echo "$folder"
nap() { sleep "$@"; }
"$@"
"""
CHILDREN = None
# Told apart from any other run's children by the lengths of their sleeps.
RUN = f"{os.getpid()}{random.randrange(10**4):04d}"


def sleeper(number):
    return f"{RUN}{number:02d}"


def sleeping(length):
    """The pids of the live processes that sleep for length seconds."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as file:
                command = file.read()
            with open(f"/proc/{pid}/stat", "rb") as file:
                state = file.read().rsplit(b")", 1)[1].split()[0]
        except (OSError, IndexError):
            continue
        if command == f"sleep\0{length}\0".encode() and state != b"Z":
            found.append(int(pid))
    return found


def read_and_remove(path):
    try:
        with open(path, encoding="utf-8") as file:
            return file.read()
    except FileNotFoundError:
        return ""
    finally:
        if os.path.exists(path):
            os.remove(path)


def wait_until(condition):
    deadline = time.monotonic() + BOUND
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.1)
    return True


class Stops(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory(prefix="power-children-")
        self.addCleanup(folder.cleanup)
        self.tmpdir = folder.name
        self.environment = {**os.environ, "CHILDREN": CHILDREN, "TMPDIR": self.tmpdir}
        self.script = os.path.join(self.tmpdir, "script.sh")
        self.record = os.path.join(self.tmpdir, "record")
        with open(self.script, "w", encoding="utf-8") as file:
            file.write(SCRIPT)
        self.runs = []
        self.lengths = []
        self.addCleanup(self.end_what_is_left)

    def end_what_is_left(self):
        """After a failure, nothing of the runs is left either."""
        for run in self.runs:
            if run.poll() is None:
                os.killpg(run.pid, signal.SIGKILL)
            run.wait()
            run.stdout.close()
        for length in self.lengths:
            for pid in sleeping(length):
                os.kill(pid, signal.SIGKILL)

    def start(self, *child, cleaning=0):
        """The script, started in a process group of its own, as a shell starts a job, with the
        child, whose {0} and {1} are sleeps of their own, and {record} a file for the signals that
        it gets, once they run."""
        lengths = [sleeper(len(self.lengths) + number) for number in range(2)]
        child = [word.format(*lengths, record=self.record) for word in child]
        lengths = [length for length in lengths if any(length in word for word in child)]
        self.lengths += lengths
        run = subprocess.Popen(["bash", self.script, str(cleaning), *child],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               env=self.environment, start_new_session=True)
        self.runs.append(run)
        self.assertTrue(os.path.isdir(run.stdout.readline().decode().strip()))
        self.assertTrue(wait_until(lambda: all(map(sleeping, lengths))), "the child never slept")
        return run

    def folders(self):
        return [name for name in os.listdir(self.tmpdir) if name.startswith("power-ci-")]

    def children_left(self):
        return [pid for length in self.lengths for pid in sleeping(length)]

    def assert_stopped(self, run, number):
        """The script ends by the signal number, its folders and children gone."""
        try:
            run.wait(BOUND)
        except subprocess.TimeoutExpired:
            self.fail(f"still running {BOUND} s after the signal")
        self.assertEqual(-number, run.returncode)
        self.assertEqual([], self.folders(), "the clean-up was cut short")
        self.assertEqual([], self.children_left())

    def test_a_stop_ends_every_kind_of_child_and_the_script_by_its_signal(self):
        # What stops the script, and its child.
        cases = [
            (signal.SIGHUP, ["run_child", "sh", "-c", "exec sleep {0}"]),
            (signal.SIGINT, ["run_child", "sh", "-c", "exec sleep {0}"]),
            (signal.SIGTERM, ["run_child", "sh", "-c", "exec sleep {0}"]),
            (signal.SIGTERM, ["run_child", "nap", "{0}"]),
            # The rest of the child's group gets the signal too, that of a command and that of a
            # CI script, which the signal finds in a command substitution, which runs in the
            # script's process group.
            (signal.SIGTERM, ["run_child", "sh", "-c",
                              "(trap 'echo TERM >>{record}' TERM; sleep {0} & wait) & sleep {1}"]),
            (signal.SIGTERM, ["run_script", self.script, "0", "eval",
                              "pause=$(trap 'echo TERM >>{record}' TERM; sleep {0} & wait)"]),
            # SIGKILL ends a command that ignores the signal, and the rest of its group that does.
            (signal.SIGTERM, ["run_child", "sh", "-c", "trap '' TERM; sleep {0}"]),
            (signal.SIGTERM, ["run_child", "sh", "-c",
                              "(trap '' TERM; exec sleep {0}) & sleep {1}"]),
            # A CI script whose clean-up takes longer than a command has before SIGKILL.
            (signal.SIGTERM, ["run_script", self.script, "8", "run_child", "sleep", "{0}"]),
        ]
        for number, child in cases:
            with self.subTest(signal=number.name, child=child):
                run = self.start(*child)
                run.send_signal(number)
                self.assert_stopped(run, number)
                if any("{record}" in word for word in child):
                    self.assertEqual("TERM\n", read_and_remove(self.record),
                                     "the rest of the group had not the signal")

    def test_ctrl_c_behind_a_pipe_that_it_closes(self):
        # The terminal's SIGINT reaches the whole job, `bash .ci/run | tee`: tee ends, and every
        # write to the pipe fails, the clean-up's and a CI script child's alike.
        run = self.start("run_script", self.script, "0", "run_child", "sleep", "{0}")
        run.stdout.close()
        os.killpg(run.pid, signal.SIGINT)
        self.assert_stopped(run, signal.SIGINT)

    def test_a_second_signal_does_not_cut_the_clean_up_short(self):
        run = self.start("run_child", "sleep", "{0}", cleaning=2)
        run.terminate()
        self.assertIn(b"cleaning\n", iter(run.stdout.readline, b""))
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            run.send_signal(number)
        self.assert_stopped(run, signal.SIGTERM)

    def test_after_sigkill_the_child_ends_and_the_next_run_removes_the_folder(self):
        # A command, and a CI script, which cleans up after itself.
        for child in (["run_child", "sh", "-c", "sleep {0}"],
                      ["run_script", self.script, "0", "run_child", "sleep", "{0}"]):
            with self.subTest(child=child):
                run = self.start(*child)
                run.kill()
                run.wait()
                self.assertTrue(wait_until(lambda: not self.children_left()), "children left")
                # The script's own, once a CI script child has cleaned up.
                self.assertTrue(wait_until(lambda: len(self.folders()) == 1), self.folders())
                subprocess.run(["bash", self.script, "0", "true"], env=self.environment,
                               capture_output=True, check=True)
                self.assertEqual([], self.folders())


# In mount namespaces of its own, which take the mount along when they go: a file system mounted
# below the folder $1, then a run's folder, and whatever is still mounted below TMPDIR.
LEFT_FOLDERS = r"""set -euo pipefail
source "$CHILDREN"
mount -t tmpfs tmpfs "$1/mounted"
own_folder test
findmnt --list --noheadings --output TARGET | grep -F "$TMPDIR/" || true
"""


class LeftFolders(unittest.TestCase):
    def test_a_run_removes_the_folders_of_gone_owners_with_their_mounts(self):
        namespaces = ["unshare", "--mount"] + ([] if os.geteuid() == 0 else
                                               ["--user", "--map-root-user"])
        if subprocess.run(namespaces + ["true"], capture_output=True, check=False).returncode:
            self.skipTest(f"{' '.join(namespaces)} cannot run here")
        with open("/proc/self/stat", encoding="utf-8") as stat:
            start = int(stat.read().rsplit(")", 1)[1].split()[19])
        # This test's folder, and that of a gone owner whose pid this test reuses.
        live = f"power-ci-test.{os.getpid()}-{start}.live"
        gone = f"power-ci-test.{os.getpid()}-{start - 1}.gone"
        with tempfile.TemporaryDirectory(prefix="power-children-") as tmpdir:
            os.mkdir(os.path.join(tmpdir, live))
            os.makedirs(os.path.join(tmpdir, gone, "mounted"))
            result = subprocess.run(
                namespaces + ["bash", "-c", LEFT_FOLDERS, "bash", os.path.join(tmpdir, gone)],
                env={**os.environ, "CHILDREN": CHILDREN, "TMPDIR": tmpdir},
                capture_output=True, text=True, check=False)
            self.assertEqual(0, result.returncode, result.stderr)
            made, *mounted = result.stdout.splitlines()
            self.assertEqual([], mounted)
            self.assertEqual(sorted([live, os.path.basename(made)]), sorted(os.listdir(tmpdir)))


if __name__ == "__main__":
    CHILDREN = os.path.abspath(sys.argv[1])
    unittest.main(argv=sys.argv[:1], verbosity=2)

"""Checks .ci/children.sh, through which each CI script runs in PID and mount namespaces of its
own, with its files in its tree's build/ci: a small script that uses it, with children of each
kind, one that leaves its session included, is stopped as CI is, by HUP, INT or TERM, behind a
pipe that the same Ctrl-C has closed, and by SIGKILL. It must end by its signal within seconds,
its folder removed and nothing of its children left; what SIGKILL leaves, the next run removes,
with the user that the folder names. Runs in two trees pass side by side, and a second run in the
same tree is refused. Nothing is written to TMPDIR, nor, as root, to /tmp, and another user's
folders and links in TMPDIR, named as CI's once were, are neither followed nor removed.

Usage: children_test.py CHILDREN_SH
"""

import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

# Far longer than a stop takes on a loaded machine, and far shorter than the children's sleeps.
BOUND = 30
# A CI script in small: it prints its folder, leaves a file in TMPDIR and, as root, in /tmp, and
# runs its first argument.
SCRIPT = r"""set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/children.sh
isolate probe "" "$@"
echo "$work"
touch "$TMPDIR/left"
[ "$(id -u)" != 0 ] || touch /tmp/left
eval "$1"
"""
CHILDREN = None
ROOT = os.geteuid() == 0
# Told apart from any other run's children by the lengths of their sleeps.
RUN = f"{os.getpid()}{random.randrange(10**4):04d}"
# A user whom nobody may delete, and whom a folder of another user's in TMPDIR names.
KEPT_USER = f"power-kept-{RUN[-6:]}"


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


def wait_until(condition):
    deadline = time.monotonic() + BOUND
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.1)
    return True


def user_exists(name):
    return subprocess.run(["id", "-u", name], capture_output=True, check=False).returncode == 0


class Runs(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.mkdtemp(prefix="power-children-")
        self.addCleanup(shutil.rmtree, scratch)
        # A TMPDIR as libpam-tmpdir makes one, of mode 0700, for the runs.
        self.tmpdir = os.path.join(scratch, "tmp")
        os.mkdir(self.tmpdir, 0o700)
        self.environment = {**os.environ, "TMPDIR": self.tmpdir}
        self.trees = [os.path.join(scratch, name) for name in ("tree", "other")]
        for tree in self.trees:
            # Its own copy, as the CI scripts source it from their tree, the one that the
            # namespaces show where that tree is below /tmp.
            os.makedirs(os.path.join(tree, ".ci"))
            shutil.copy(CHILDREN, os.path.join(tree, ".ci"))
            with open(os.path.join(tree, ".ci", "probe"), "w", encoding="utf-8") as file:
                file.write(SCRIPT)
        self.runs = []
        self.lengths = []
        self.addCleanup(self.end_what_is_left)
        if ROOT and os.path.exists("/tmp/left"):
            self.skipTest("/tmp/left is there already")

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

    def sleep(self):
        """A length of sleep of this test's own."""
        self.lengths.append(f"{RUN}{len(self.lengths):02d}")
        return self.lengths[-1]

    def start(self, command, tree=0, sleeps=()):
        """The script in the tree number tree, started in a process group of its own, as a shell
        starts a job, running command, once the sleeps have started."""
        run = subprocess.Popen(["bash", os.path.join(self.trees[tree], ".ci", "probe"), command],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               env=self.environment, start_new_session=True)
        self.runs.append(run)
        self.assertEqual(self.folder(tree), run.stdout.readline().decode().strip())
        self.assertTrue(wait_until(lambda: all(map(sleeping, sleeps))), "the child never slept")
        return run

    def folder(self, tree=0):
        return os.path.join(self.trees[tree], "build", "ci")

    def children_left(self):
        return [pid for length in self.lengths for pid in sleeping(length)]

    def assert_nothing_left(self, tree=0):
        self.assertFalse(os.path.exists(self.folder(tree)))
        self.assertEqual([], self.children_left())
        self.assertEqual([], os.listdir(self.tmpdir))
        if ROOT:
            self.assertFalse(os.path.exists("/tmp/left"))

    def assert_stopped(self, run, number):
        """The script ends by the signal number, its folder and children gone."""
        try:
            output = run.communicate(timeout=BOUND)[0]
        except subprocess.TimeoutExpired:
            self.fail(f"still running {BOUND} s after the signal")
        self.assertEqual(-number, run.returncode, output)
        self.assert_nothing_left()

    def test_a_stop_ends_every_kind_of_child_and_the_script_by_its_signal(self):
        # What stops the script, and its child: a command, one that ignores the signals, and one
        # that has left the session, as a daemon does, beside another command.
        cases = [(number, command) for number in (signal.SIGHUP, signal.SIGINT, signal.SIGTERM)
                 for command in ("sleep {0}", "trap '' HUP INT TERM; sleep {0}",
                                 "setsid sh -c 'sleep {0} &'; sleep {1}")]
        for number, command in cases:
            with self.subTest(signal=number.name, command=command):
                lengths = [self.sleep(), self.sleep()]
                command = command.format(*lengths)
                run = self.start(command, sleeps=[sleep for sleep in lengths if sleep in command])
                run.send_signal(number)
                self.assert_stopped(run, number)

    def test_ctrl_c_behind_a_pipe_that_it_closes(self):
        # The terminal's SIGINT reaches the whole job, `bash .ci/run | tee`: tee ends, and every
        # write to the pipe fails.
        length = self.sleep()
        run = self.start(f"sleep {length}", sleeps=[length])
        run.stdout.close()
        os.killpg(run.pid, signal.SIGINT)
        try:
            run.wait(BOUND)
        except subprocess.TimeoutExpired:
            self.fail(f"still running {BOUND} s after the signal")
        self.assertEqual(-signal.SIGINT, run.returncode)
        self.assert_nothing_left()

    def test_after_sigkill_the_children_end_and_the_next_run_removes_what_is_left(self):
        # As root, the run makes a user whom its folder names, as .ci/reproducible does.
        user = f"power-child-{RUN[-6:]}"
        length = self.sleep()
        command = f"setsid sh -c 'sleep {length} &'; sleep {length}"
        if ROOT:
            command = f"echo {user} >$POWER_CI_WORK/builder; useradd --system {user}; {command}"
        self.addCleanup(lambda: user_exists(user) and subprocess.run(["userdel", user], check=True))
        run = self.start(command, sleeps=[length])
        run.kill()
        run.wait()
        self.assertTrue(wait_until(lambda: not self.children_left()), "children left")
        self.assertTrue(os.path.isdir(self.folder()))
        self.assertEqual(ROOT, user_exists(user))
        self.start("true").wait()
        self.assertFalse(user_exists(user))
        self.assert_nothing_left()

    def test_runs_in_two_trees_pass_side_by_side_and_a_second_in_one_tree_is_refused(self):
        lengths = [self.sleep(), self.sleep()]
        first, other = (self.start(f"sleep {length} || true", tree, [length])
                        for tree, length in enumerate(lengths))
        second = subprocess.run(["bash", os.path.join(self.trees[0], ".ci", "probe"), "true"],
                                env=self.environment, capture_output=True, text=True, check=False)
        self.assertEqual(1, second.returncode)
        self.assertIn("another CI script runs in this tree", second.stderr)
        for tree, run in enumerate((first, other)):
            self.assertTrue(os.path.isdir(self.folder(tree)))
            for pid in sleeping(lengths[tree]):
                os.kill(pid, signal.SIGTERM)
            self.assertEqual(0, run.wait(BOUND))
            self.assertFalse(os.path.exists(self.folder(tree)))
        self.assert_nothing_left()

    def test_another_users_folders_and_links_in_tmpdir_are_left_alone(self):
        # Named as CI's folders once were: a folder of another user's, whose file names a user to
        # delete, and links to a folder of theirs, as a run's and as its file.
        victim = os.path.join(os.path.dirname(self.tmpdir), "victim")
        os.makedirs(os.path.join(victim, "kept"))
        with open(os.path.join(victim, "user-name"), "w", encoding="utf-8") as file:
            file.write(KEPT_USER + "\n")
        planted = {"power-ci-run.1-1.aaaaaaaa": None,
                   "power-ci-debian13.2-2.bbbbbbbb": victim,
                   "power-ci-reproducible.3-3.cccccccc": None}
        for name, target in planted.items():
            path = os.path.join(self.tmpdir, name)
            if target:
                os.symlink(target, path)
                continue
            os.mkdir(path)
            os.symlink(os.path.join(victim, "kept"), os.path.join(path, "mounted"))
            with open(os.path.join(path, "user-name"), "w", encoding="utf-8") as file:
                file.write(KEPT_USER + "\n")
            if ROOT:
                os.chown(path, 65534, 65534)
        if ROOT:
            subprocess.run(["useradd", "--system", KEPT_USER], check=True)
            self.addCleanup(subprocess.run, ["userdel", KEPT_USER], check=True)
        # A run, one that SIGKILL ends, and the run after it.
        length = self.sleep()
        self.start(f"sleep {length}", sleeps=[length]).kill()
        self.runs[-1].wait()
        self.assertEqual(0, self.start("true").wait())
        self.assertEqual(sorted(planted), sorted(os.listdir(self.tmpdir)))
        self.assertEqual(["kept", "user-name"], sorted(os.listdir(victim)))
        for name in planted:
            self.assertTrue(os.path.exists(os.path.join(self.tmpdir, name, "user-name")))
        if ROOT:
            self.assertTrue(user_exists(KEPT_USER))


if __name__ == "__main__":
    CHILDREN = os.path.abspath(sys.argv[1])
    unittest.main(argv=sys.argv[:1], verbosity=2)

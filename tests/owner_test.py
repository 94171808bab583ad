"""Checks what .ci/run refuses before it starts, in a scratch tree that holds the CI scripts: a
user who is not root, at once, and a tree with a file or folder of another user's, naming it and
its owner, before the run makes its folder. What .git's objects hold, which a clone may share with
its origin, and what a run that SIGKILL ended left in the run's folder, are taken: such a run goes
on to check its settings, and the test's own, a number of build jobs that is none, stops it there,
with the run's folder removed. As root, another user's file is one given to nobody; as another
user, one of root's, mounted into the tree in a user namespace of the test's own.

Usage: owner_test.py CI_FOLDER
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CI_FOLDER = None
ROOT = os.geteuid() == 0
# Taken from another user, as nobody is: a file, and a folder.
OTHERS = {False: "/etc/hostname", True: "/usr/share/common-licenses"}
UNSHARE = shutil.which("unshare")


class Owner(unittest.TestCase):
    def setUp(self):
        self.environment = {**os.environ, "CMAKE_BUILD_PARALLEL_LEVEL": "none"}
        self.environment.pop("POWER_CI_WORK", None)

    def make_tree(self):
        """A scratch tree with the CI scripts, and stubs on PATH for what runs once the checks
        have passed, which must never start here."""
        scratch = tempfile.mkdtemp(prefix="power-owner-")
        self.addCleanup(shutil.rmtree, scratch)
        tree = os.path.join(scratch, "tree")
        shutil.copytree(CI_FOLDER, os.path.join(tree, ".ci"))
        for folder in ("src", ".git/objects/ab", "build/ci"):
            os.makedirs(os.path.join(tree, folder))
        stubs = os.path.join(scratch, "stubs")
        os.mkdir(stubs)
        for name in ("unshare", "apt-get"):
            with open(os.path.join(stubs, name), "w", encoding="utf-8") as stub:
                stub.write(f"#!/bin/sh\necho 'past the checks: {name}' >&2\nexit 99\n")
            os.chmod(os.path.join(stubs, name), 0o755)
        self.environment["PATH"] = f"{stubs}:{os.environ['PATH']}"
        return tree

    def run_ci(self, tree, foreign, folder):
        """.ci/run in the tree, where the path foreign, a folder if folder, is another user's."""
        command = ["bash", os.path.join(tree, ".ci", "run")]
        path = os.path.join(tree, foreign)
        if folder:
            os.makedirs(path, exist_ok=True)
        else:
            open(path, "w", encoding="utf-8").close()
        if ROOT:
            os.chown(path, 65534, 65534)
        else:
            command = [UNSHARE, "--user", "--map-root-user", "--mount", "sh", "-c",
                       'mount --bind "$0" "$1" && shift && exec "$@"', OTHERS[folder], path,
                       *command]
        return subprocess.run(command, env=self.environment, capture_output=True, text=True,
                              check=False)

    def test_a_user_who_is_not_root_is_told_at_once(self):
        tree = self.make_tree()
        command = ["bash", os.path.join(tree, ".ci", "run")]
        with open(command[1], "rb") as script:
            if ROOT:
                # As nobody, who may not reach the tree, but reads the script that root opened.
                command = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "bash",
                           f"/dev/fd/{script.fileno()}"]
            result = subprocess.run(command, env=self.environment, capture_output=True, text=True,
                                    pass_fds=(script.fileno(),), check=False)
        self.assertEqual(1, result.returncode)
        self.assertTrue(result.stderr.startswith(".ci/run: CI needs root"), result.stderr)
        self.assertEqual([], os.listdir(os.path.join(tree, "build", "ci")))

    def test_another_users_file_or_folder_is_refused_but_in_git_objects_and_ci_s_folder(self):
        cases = [("src/foreign", False, False), ("src", True, False), ("build", True, False),
                 (".git/objects/ab/cdef", False, True)]
        # What a run left, which the next removes, as no mount can be.
        cases += [("build/ci/left", False, True)] if ROOT else []
        if not ROOT and subprocess.run([UNSHARE, "--user", "--map-root-user", "--mount", "true"],
                                       capture_output=True, check=False).returncode:
            self.skipTest("unshare --user --map-root-user --mount cannot run here")
        for foreign, folder, taken in cases:
            with self.subTest(foreign=foreign):
                tree = self.make_tree()
                result = self.run_ci(tree, foreign, folder)
                self.assertEqual(1, result.returncode, result.stderr)
                self.assertNotIn("past the checks", result.stderr)
                if taken:
                    self.assertIn("CMAKE_BUILD_PARALLEL_LEVEL='none'", result.stderr)
                    self.assertFalse(os.path.exists(os.path.join(tree, "build", "ci")))
                else:
                    self.assertEqual(f".ci/run: {os.path.join(tree, foreign)} is nobody's",
                                     result.stderr.split(", not ")[0])
                    self.assertIn("git clone --no-hardlinks", result.stderr)
                    if foreign != "build":
                        self.assertEqual([], os.listdir(os.path.join(tree, "build", "ci")))


if __name__ == "__main__":
    CI_FOLDER = os.path.abspath(sys.argv[1])
    unittest.main(argv=sys.argv[:1], verbosity=2)

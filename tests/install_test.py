"""Installs the build into a temporary prefix and runs the dialogue test on the installed program.
It installs the component power, which holds every file, so that CMake's record of the user's own
install, install_manifest.txt, stays as it was.

Usage: install_test.py CMAKE BUILD_DIR
"""

import os
import subprocess
import sys
import tempfile

INSTALLED = ["bin/power", "share/man/man1/power.1", "share/doc/power/README.md",
             "share/doc/power/LICENSE"]


def read_if_any(path):
    try:
        with open(path, "rb") as file:
            return file.read()
    except FileNotFoundError:
        return None


def main(cmake, build_dir):
    users_manifest = os.path.join(build_dir, "install_manifest.txt")
    users_record = read_if_any(users_manifest)
    with tempfile.TemporaryDirectory(prefix="power-install-") as prefix:
        subprocess.run([cmake, "--install", build_dir, "--prefix", prefix, "--component", "power"],
                       check=True)
        if read_if_any(users_manifest) != users_record:
            print(f"the test's install changed {users_manifest}")
            return 1
        missing = [path for path in INSTALLED if not os.path.isfile(os.path.join(prefix, path))]
        if missing:
            print("not installed: " + ", ".join(missing))
            return 1
        dialogue_test = os.path.join(os.path.dirname(os.path.abspath(__file__)), "dialogue_test.py")
        return subprocess.run([sys.executable, dialogue_test, os.path.join(prefix, "bin/power")],
                              check=False).returncode


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))

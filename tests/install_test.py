"""Installs the build into a temporary prefix and runs the dialogue test on the installed program.

Usage: install_test.py CMAKE BUILD_DIR
"""

import os
import subprocess
import sys
import tempfile

INSTALLED = ["bin/power", "share/man/man1/power.1.gz", "share/doc/power/README.md",
             "share/doc/power/copyright", "share/doc/power/changelog.gz"]


def main(cmake, build_dir):
    with tempfile.TemporaryDirectory(prefix="power-install-") as prefix:
        subprocess.run([cmake, "--install", build_dir, "--prefix", prefix], check=True)
        missing = [path for path in INSTALLED if not os.path.isfile(os.path.join(prefix, path))]
        if missing:
            print("not installed: " + ", ".join(missing))
            return 1
        dialogue_test = os.path.join(os.path.dirname(os.path.abspath(__file__)), "dialogue_test.py")
        return subprocess.run([sys.executable, dialogue_test, os.path.join(prefix, "bin/power")],
                              check=False).returncode


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))

"""Installs the build with DESTDIR into a temporary folder and runs the dialogue test on the
installed program. It checks that the install puts exactly its files into the install folders
that CMake has, absolute ones included, so nothing lands outside the temporary folder. It installs
the component power, which holds every file, so that CMake's record of the user's own install,
install_manifest.txt, stays as it was.

Usage: install_test.py CMAKE BUILD_DIR BINDIR MANDIR DOCDIR
The three folders are the absolute ones of the build, as GNUInstallDirs' CMAKE_INSTALL_FULL_*
give them.
"""

import os
import subprocess
import sys
import tempfile

# Each installed file: the install folder that holds it, as GNUInstallDirs names it, and its path
# there.
FILES = [("BINDIR", "power"), ("MANDIR", "man1/power.1"), ("DOCDIR", "README.md"),
         ("DOCDIR", "LICENSE")]


def read_if_any(path):
    try:
        with open(path, "rb") as file:
            return file.read()
    except FileNotFoundError:
        return None


def files_below(root):
    return {os.path.relpath(os.path.join(folder, name), root)
            for folder, _, names in os.walk(root) for name in names}


def main(cmake, build_dir, bindir, mandir, docdir):
    folders = {"BINDIR": bindir, "MANDIR": mandir, "DOCDIR": docdir}
    users_manifest = os.path.join(build_dir, "install_manifest.txt")
    users_record = read_if_any(users_manifest)
    with tempfile.TemporaryDirectory(prefix="power-install-") as destdir:
        # DESTDIR goes before every path, those of the absolute install folders too.
        expected = {os.path.relpath(os.path.join(folders[folder], path), "/")
                    for folder, path in FILES}
        subprocess.run([cmake, "--install", build_dir, "--component", "power"],
                       env={**os.environ, "DESTDIR": destdir}, check=True)
        if read_if_any(users_manifest) != users_record:
            print(f"the test's install changed {users_manifest}")
            return 1
        installed = files_below(destdir)
        for files, what in [(expected - installed, "not installed"),
                            (installed - expected, "installed beyond the program's files")]:
            if files:
                print(f"{what}: {', '.join(sorted(files))}")
        if installed != expected:
            return 1
        dialogue_test = os.path.join(os.path.dirname(os.path.abspath(__file__)), "dialogue_test.py")
        program = os.path.join(destdir, os.path.relpath(bindir, "/"), "power")
        return subprocess.run([sys.executable, dialogue_test, program], check=False).returncode


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:6]))

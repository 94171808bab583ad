"""Cross-builds the 32-bit Windows program and runs its tests under Wine.

Usage: windows_test.py CMAKE SOURCE_DIR
       windows_test.py --check
Skips, with the reason, where a tool it needs is missing; where the environment variable CI is
set, the Windows tests are required and a missing tool fails instead. With --check, it only
names the Debian packages without which it would skip, if any, for the build's configure step.
"""

import os
import shutil
import subprocess
import sys

SKIP = 77
REQUIRED = bool(os.environ.get("CI"))
# Each tool and the Debian packages that bring it; wine32 runs 32-bit programs.
TOOLS = {
    "i686-w64-mingw32-g++-posix": ["g++-mingw-w64-i686"],
    "wine": ["wine", "wine32"],
    "wrestool": ["icoutils"],
}


def missing_packages():
    return [package for tool, packages in TOOLS.items() if shutil.which(tool) is None
            for package in packages]


def install_command(packages):
    """The commands that install packages on Debian, run as root."""
    steps = ["dpkg --add-architecture i386", "apt-get update"] if "wine32" in packages else []
    return " && ".join(steps + ["apt-get install " + " ".join(packages)])


def main(cmake, source_dir):
    missing = missing_packages()
    if missing:
        print(f"Windows tests {'required in CI' if REQUIRED else 'skipped'}: they need "
              f"{install_command(missing)}")
        return 1 if REQUIRED else SKIP
    environment = {"CMAKE_BUILD_PARALLEL_LEVEL": str(os.cpu_count() or 1), **os.environ}
    return subprocess.run([cmake, "--workflow", "--preset", "windows"], cwd=source_dir,
                          env=environment, check=False).returncode


if __name__ == "__main__":
    if sys.argv[1:] == ["--check"]:
        print("" if REQUIRED else " ".join(missing_packages()))
    else:
        sys.exit(main(*sys.argv[1:3]))

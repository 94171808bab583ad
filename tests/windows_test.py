"""Cross-builds the 32-bit Windows program and runs its tests under Wine.

Usage: windows_test.py CMAKE SOURCE_DIR
       windows_test.py --check
Skips, with the reason, where a tool it needs is missing; where the environment variable CI is
set, the Windows tests are required and a missing tool fails instead. With --check, it only says
which tools are missing, if any, for the build's configure step to show.
"""

import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
REQUIRED = bool(os.environ.get("CI"))
TOOLS = {
    "i686-w64-mingw32-g++-posix": "g++-mingw-w64-i686",
    "wine": "wine, and wine32 after dpkg --add-architecture i386",
    "wrestool": "icoutils",
}


def missing_tools():
    """What to say about the tools that are missing; empty when none is."""
    missing = [f"{tool} (Debian: {package})" for tool, package in TOOLS.items()
               if shutil.which(tool) is None]
    if not missing:
        return ""
    return (f"Windows tests {'required in CI' if REQUIRED else 'skipped'}: not found: "
            + ", ".join(missing))


def main(cmake, source_dir):
    missing = missing_tools()
    if missing:
        print(missing)
        return 1 if REQUIRED else SKIP
    with tempfile.TemporaryDirectory(prefix="wine-prefix-") as prefix:
        environment = {**os.environ, "WINEPREFIX": prefix,
                       "CMAKE_BUILD_PARALLEL_LEVEL": str(os.cpu_count() or 1)}
        return subprocess.run([cmake, "--workflow", "--preset", "windows"], cwd=source_dir,
                              env=environment, check=False).returncode


if __name__ == "__main__":
    if sys.argv[1:] == ["--check"]:
        print(missing_tools())
    else:
        sys.exit(main(*sys.argv[1:3]))

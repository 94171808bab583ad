"""Cross-builds the 32-bit Windows program and runs its tests under Wine.

Usage: windows_test.py CMAKE SOURCE_DIR
Skips, with the reason, where the cross compiler or Wine is missing; where the environment
variable CI is set, the Windows tests are required and a missing tool fails instead.
"""

import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
TOOLS = {
    "i686-w64-mingw32-g++-posix": "g++-mingw-w64-i686",
    "wine": "wine, and wine32 after dpkg --add-architecture i386",
}


def main(cmake, source_dir):
    missing = [f"{tool} (Debian: {package})" for tool, package in TOOLS.items()
               if shutil.which(tool) is None]
    if missing:
        required = bool(os.environ.get("CI"))
        print(f"Windows tests {'required in CI' if required else 'skipped'}: not found: "
              + ", ".join(missing))
        return 1 if required else SKIP
    with tempfile.TemporaryDirectory(prefix="wine-prefix-") as prefix:
        environment = {**os.environ, "WINEPREFIX": prefix,
                       "CMAKE_BUILD_PARALLEL_LEVEL": str(os.cpu_count() or 1)}
        return subprocess.run([cmake, "--workflow", "--preset", "windows"], cwd=source_dir,
                              env=environment, check=False).returncode


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))

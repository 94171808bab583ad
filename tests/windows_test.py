"""Cross-builds the 32-bit Windows program in BUILD_DIR with the preset windows and runs its tests
under Wine.

Usage: windows_test.py CMAKE CTEST SOURCE_DIR BUILD_DIR
       windows_test.py --check
The host's compilers and their flags, which a packager may set in the environment, are no
MinGW's: the cross build gets none of them.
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
HOST_COMPILERS_AND_FLAGS = ["CC", "CXX", "RC", "CFLAGS", "CXXFLAGS", "CPPFLAGS", "LDFLAGS",
                            "RCFLAGS"]


def missing_packages():
    return [package for tool, packages in TOOLS.items() if shutil.which(tool) is None
            for package in packages]


def install_command(packages):
    """The commands that install packages on Debian, run as root."""
    steps = ["dpkg --add-architecture i386", "apt-get update"] if "wine32" in packages else []
    return " && ".join(steps + ["apt-get install " + " ".join(packages)])


def main(cmake, ctest, source_dir, build_dir):
    missing = missing_packages()
    if missing:
        print(f"Windows tests {'required in CI' if REQUIRED else 'skipped'}: they need "
              f"{install_command(missing)}")
        return 1 if REQUIRED else SKIP
    # As many jobs as the CPUs that this process may run on, which taskset or a container may make
    # fewer than the machine has.
    jobs = len(os.sched_getaffinity(0))
    environment = {"CMAKE_BUILD_PARALLEL_LEVEL": str(jobs), **os.environ}
    for variable in HOST_COMPILERS_AND_FLAGS:
        environment.pop(variable, None)
    # The steps of the preset's workflow, in a build folder of the caller's choosing. Each ends
    # with this test where setpriv can have the kernel send it SIGTERM then, as this test ends
    # with the ctest that runs it.
    setpriv = shutil.which("setpriv")
    ends_with_this_test = [setpriv, "--pdeathsig", "TERM"] if setpriv else []
    steps = [[cmake, "--preset", "windows", "-B", build_dir],
             [cmake, "--build", build_dir],
             [ctest, "--test-dir", build_dir, "--output-on-failure", "--no-tests=error"]]
    for step in steps:
        status = subprocess.run(ends_with_this_test + step, cwd=source_dir, env=environment,
                                check=False).returncode
        if status != 0:
            return status
    return 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--check"]:
        print("" if REQUIRED else " ".join(missing_packages()))
    else:
        sys.exit(main(*sys.argv[1:5]))

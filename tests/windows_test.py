"""Cross-builds the 32-bit Windows program in BUILD_DIR with the preset windows and runs its tests
under Wine.

Usage: windows_test.py CMAKE CTEST SOURCE_DIR BUILD_DIR RELEASE_JSON
       windows_test.py --check
RELEASE_JSON is the calling build's record of the release: the cross build is of its time,
whatever SOURCE_DATE_EPOCH holds now, and its own record must be the same, so that its zip and
the calling build's packages are of one release.
Skips, with the reason, where a tool it needs is missing; where the environment variable CI is
set, the Windows tests are required and a missing tool fails instead. With --check, it only
names the Debian packages without which it would skip, if any, for the build's configure step.
"""

import json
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


def record_of(path):
    with open(path, encoding="utf-8") as record:
        return json.load(record)


def main(cmake, ctest, source_dir, build_dir, release_json):
    release = record_of(release_json)
    missing = missing_packages()
    if missing:
        print(f"Windows tests {'required in CI' if REQUIRED else 'skipped'}: they need "
              f"{install_command(missing)}")
        return 1 if REQUIRED else SKIP
    # As many jobs as the CPUs that this process may run on, which taskset or a container may make
    # fewer than the machine has.
    jobs = len(os.sched_getaffinity(0))
    environment = {"CMAKE_BUILD_PARALLEL_LEVEL": str(jobs), **os.environ,
                   "SOURCE_DATE_EPOCH": str(release["time"])}
    # The steps of the preset's workflow, in a build folder of the caller's choosing. Each ends
    # with this test where setpriv can have the kernel send it SIGTERM then, as this test ends
    # with the ctest that runs it.
    setpriv = shutil.which("setpriv")
    ends_with_this_test = [setpriv, "--pdeathsig", "TERM"] if setpriv else []

    def run(step):
        return subprocess.run(ends_with_this_test + step, cwd=source_dir, env=environment,
                              check=False).returncode

    status = run([cmake, "--preset", "windows", "-B", build_dir])
    if status != 0:
        return status
    cross_release = record_of(os.path.join(build_dir, "release.json"))
    if cross_release != release:
        print(f"the cross build's release {cross_release} is not the build's {release}")
        return 1
    status = (run([cmake, "--build", build_dir]) or
              run([ctest, "--test-dir", build_dir, "--output-on-failure", "--no-tests=error"]))
    # Debian's Wine names its server's folder in this file of the prefix, which the tests' last
    # step removes with the folder.
    server_folder_name = os.path.join(build_dir, "wine-prefix", "wineserver")
    if status == 0 and os.path.exists(server_folder_name):
        print(f"the tests leave the Wine server's folder that {server_folder_name} names")
        return 1
    return status


if __name__ == "__main__":
    if sys.argv[1:] == ["--check"]:
        print("" if REQUIRED else " ".join(missing_packages()))
    else:
        sys.exit(main(*sys.argv[1:6]))

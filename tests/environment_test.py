"""Checks that nothing in the environment changes what a preset builds: configures the preset in a
temporary folder in an environment without any of the variables that the installed CMake's
manual cmake-env-variables(7) lists, then again in the same folder with each of those that could
change the build set to a value that would, and requires the same generated build, file for file.
Every variable of the manual is accounted for below, as tried or with the reason why it cannot
change what a preset builds, so that one that a newer CMake reads is named until it is.

Usage: environment_test.py CMAKE SOURCE_DIR PRESET...
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

NOWHERE = "/nonexistent/from-the-environment"
# Each variable that could change what a preset builds, with a value that would: a path that
# does not exist, where a preset that took it would fail.
TRIED = {
    "CMAKE_TOOLCHAIN_FILE": f"{NOWHERE}/toolchain.cmake",
    "CMAKE_BUILD_TYPE": "Debug",
    "CMAKE_CONFIGURATION_TYPES": "Debug",
    "CMAKE_GENERATOR": "Ninja",
    "CMAKE_GENERATOR_INSTANCE": NOWHERE,
    "CMAKE_GENERATOR_PLATFORM": "x64",
    "CMAKE_GENERATOR_TOOLSET": "v143",
    "CMAKE_INSTALL_PREFIX": NOWHERE,
    "CMAKE_CROSSCOMPILING_EMULATOR": f"{NOWHERE}/emulator",
    "CC": f"{NOWHERE}/cc",
    "CXX": f"{NOWHERE}/c++",
    "RC": f"{NOWHERE}/windres",
    "CFLAGS": "-DFROM_THE_ENVIRONMENT",
    "CXXFLAGS": "-DFROM_THE_ENVIRONMENT",
    "RCFLAGS": "-DFROM_THE_ENVIRONMENT",
    "LDFLAGS": "-Wl,--defsym=from_the_environment=0",
}
# Those that cannot change what a preset builds, by why.
UNTRIED = {
    "only say or count, or choose how many jobs run": [
        "VERBOSE", "CMAKE_NO_VERBOSE", "CMAKE_COLOR_DIAGNOSTICS", "CMAKE_EXPORT_COMPILE_COMMANDS",
        "CMAKE_EXPORT_BUILD_DATABASE", "CMAKE_CONFIG_DIR", "CMAKE_MAXIMUM_RECURSION_DEPTH",
        "CMAKE_BUILD_PARALLEL_LEVEL", "CMAKE_INSTALL_PARALLEL_LEVEL", "CCMAKE_COLORS",
        "CTEST_OUTPUT_ON_FAILURE", "CTEST_PROGRESS_OUTPUT", "CTEST_PARALLEL_LEVEL",
        "CTEST_NO_TESTS_ACTION", "CTEST_INTERACTIVE_DEBUG_MODE", "CTEST_USE_LAUNCHERS_DEFAULT",
        "DASHBOARD_TEST_FROM_CTEST"],
    "run a compiler, a linker or a test under another program, as ccache or valgrind do": [
        "CMAKE_<LANG>_COMPILER_LAUNCHER", "CMAKE_<LANG>_LINKER_LAUNCHER", "CMAKE_TEST_LAUNCHER"],
    "say where the tests' libraries and tools are, which the program does not use": [
        "CMAKE_PREFIX_PATH", "CMAKE_INCLUDE_PATH", "CMAKE_LIBRARY_PATH", "CMAKE_PROGRAM_PATH",
        "CMAKE_APPBUNDLE_PATH", "CMAKE_FRAMEWORK_PATH", "<PackageName>_ROOT",
        "CMAKE_<LANG>_IMPLICIT_LINK_DIRECTORIES_EXCLUDE"],
    "pick one configuration of a build that has several; the presets' generator makes one": [
        "CMAKE_CONFIG_TYPE"],
    "act at install time, where the install rules and the tests' installs set their own": [
        "DESTDIR", "CMAKE_INSTALL_MODE"],
    "are for downloads, which the build makes none of": [
        "SSL_CERT_DIR", "SSL_CERT_FILE", "CMAKE_TLS_VERIFY", "CMAKE_TLS_VERSION"],
    "are for another platform": [
        "ADSP_ROOT", "CMAKE_APPLE_SILICON_PROCESSOR", "CMAKE_OSX_ARCHITECTURES",
        "MACOSX_DEPLOYMENT_TARGET", "CMAKE_MSVCIDE_RUN_PATH"],
    "are for a language that the project does not use": [
        "ASM<DIALECT>", "ASM<DIALECT>FLAGS", "CSFLAGS", "CUDAARCHS", "CUDACXX", "CUDAFLAGS",
        "CUDAHOSTCXX", "FC", "FFLAGS", "HIPCXX", "HIPFLAGS", "ISPC", "ISPCFLAGS", "OBJC",
        "OBJCFLAGS", "OBJCXX", "OBJCXXFLAGS", "SWIFTC"],
}
# What records a configure's own run rather than what it generates: its logs, and the programs
# that identify the compilers, which hold their link times.
OF_THE_RUN = re.compile(r"CMakeFiles/(CMakeOutput\.log|CMakeError\.log|CMakeConfigureLog\.yaml|"
                        r"[0-9.]+/(CompilerId\w+/a\.\w+|CMakeDetermineCompilerABI_\w+\.bin))$")


def documented_variables(cmake):
    """The names of the variables that the manual cmake-env-variables(7) gives its sections to,
    each a heading underlined with dashes."""
    manual = subprocess.run([cmake, "--help-manual", "cmake-env-variables"], capture_output=True,
                            text=True, check=True).stdout
    return {name for name, line in re.findall(r"^(\S+)\n(-+)$", manual, re.MULTILINE)
            if len(name) == len(line)}


def environment_without(names):
    """This process's environment without the variables names, and without those of a language
    or a package, whose names the manual gives as patterns."""
    patterns = [re.compile("^" + re.sub(r"<[^>]+>", "[A-Za-z0-9_]+", name) + "$") for name in names]
    return {name: value for name, value in os.environ.items()
            if not any(pattern.match(name) for pattern in patterns)}


def generated_build(folder):
    """The lines of each file that configuring wrote below folder, by its path there, sorted: the
    order of a makefile's rules varies from one run to the next."""
    files = {}
    for parent, _, names in os.walk(folder):
        for name in names:
            path = os.path.relpath(os.path.join(parent, name), folder)
            if not OF_THE_RUN.search(path):
                with open(os.path.join(parent, name), "rb") as file:
                    files[path] = sorted(file.read().split(b"\n"))
    return files


class Environment(unittest.TestCase):
    cmake = source_dir = presets = None

    def test_every_variable_of_the_manual_is_accounted_for(self):
        accounted = set(TRIED).union(*UNTRIED.values())
        self.assertEqual(set(), documented_variables(self.cmake) - accounted,
                         "variables that CMake reads, neither tried here nor given a reason")

    def test_the_environment_changes_no_preset(self):
        clean = environment_without(documented_variables(self.cmake) | set(TRIED))
        for preset in self.presets:
            with self.subTest(preset=preset), tempfile.TemporaryDirectory() as folder:
                build = os.path.join(folder, "build")
                builds = []
                for environment in [clean, {**clean, **TRIED}]:
                    configure = subprocess.run([self.cmake, "--preset", preset, "-B", build],
                                               cwd=self.source_dir, env=environment,
                                               capture_output=True, text=True, check=False)
                    self.assertEqual(0, configure.returncode, configure.stdout + configure.stderr)
                    builds.append(generated_build(build))
                    shutil.rmtree(build)
                differing = sorted(path for path in builds[0].keys() | builds[1].keys()
                                   if builds[0].get(path) != builds[1].get(path))
                self.assertEqual([], differing, "files that the environment changed")


if __name__ == "__main__":
    Environment.cmake, Environment.source_dir = sys.argv[1:3]
    Environment.presets = sys.argv[3:]
    unittest.main(argv=sys.argv[:1], verbosity=2)

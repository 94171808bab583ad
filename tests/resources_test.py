"""Reads the subsystem, the version information and the manifest back from a built Windows
program, as Windows reads them when it starts the program and Explorer when it shows its
properties.

Usage: resources_test.py WRESTOOL PROGRAM VERSION RELEASE
VERSION is MAJOR.MINOR.PATCH, which the numeric fields hold, and RELEASE what the texts show.
"""

import re
import struct
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ElementTree

RT_VERSION = 16
RT_MANIFEST = 24
FIXED_FILE_INFO_SIGNATURE = 0xFEEF04BD
# The optional header's Subsystem field, at the same offset in PE32 and PE32+.
SUBSYSTEM_OFFSET = 24 + 68
IMAGE_SUBSYSTEM_WINDOWS_CUI = 3
SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  # Windows Vista
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # Windows 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # Windows 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # Windows 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # Windows 10 and Windows 11
}


def aligned(offset):
    return (offset + 3) & ~3


def read_block(data):
    """Splits one block of a version resource into its key, its value and its child blocks."""
    length, value_length, is_text = struct.unpack_from("<HHH", data)
    end_of_key = 6
    while data[end_of_key:end_of_key + 2] != b"\0\0":
        end_of_key += 2
    key = data[6:end_of_key].decode("utf-16-le")
    value_start = aligned(end_of_key + 2)
    # A text value's length counts UTF-16 units, others count bytes.
    value_end = value_start + value_length * (2 if is_text else 1)
    value = data[value_start:value_end]
    if is_text:
        value = value.decode("utf-16-le").rstrip("\0")
    children = []
    child = aligned(value_end)
    while child < length:
        (child_length,) = struct.unpack_from("<H", data, child)
        children.append(read_block(data[child:child + child_length]))
        child = aligned(child + child_length)
    return key, value, children


class Resources(unittest.TestCase):
    wrestool = program = version = release = None

    def wrestool_output(self, *arguments):
        return subprocess.run([self.wrestool, *arguments, self.program], capture_output=True,
                              check=True).stdout

    def names(self, kind):
        listing = self.wrestool_output("--list").decode()
        return re.findall(rf"^--type={kind} --name=(\S+)", listing, re.MULTILINE)

    def resource(self, kind):
        return self.wrestool_output("--extract", "--raw", f"--type={kind}")

    def test_console_subsystem(self):
        # Windows gives a console to a console program that it starts from Explorer; a GUI
        # program started so would show nothing.
        with open(self.program, "rb") as program:
            image = program.read()
        (pe_header,) = struct.unpack_from("<I", image, 0x3C)
        self.assertEqual(b"PE\0\0", image[pe_header:pe_header + 4])
        (subsystem,) = struct.unpack_from("<H", image, pe_header + SUBSYSTEM_OFFSET)
        self.assertEqual(IMAGE_SUBSYSTEM_WINDOWS_CUI, subsystem)

    def test_version_information(self):
        key, fixed, children = read_block(self.resource(RT_VERSION))
        self.assertEqual("VS_VERSION_INFO", key)
        signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
        self.assertEqual(FIXED_FILE_INFO_SIGNATURE, signature)
        major, minor, patch = (int(part) for part in self.version.split("."))
        self.assertEqual((major << 16 | minor, patch << 16), (file_ms, file_ls))
        self.assertEqual((major << 16 | minor, patch << 16), (product_ms, product_ls))

        blocks = {key: children for key, _, children in children}
        [(language, _, strings)] = blocks["StringFileInfo"]
        self.assertEqual("040904B0", language.upper())
        # Explorer looks the strings up under the language and code page that Translation names.
        [(key, translation, _)] = blocks["VarFileInfo"]
        self.assertEqual("Translation", key)
        self.assertEqual(language.upper(), "%04X%04X" % struct.unpack("<HH", translation))

        strings = {key: value for key, value, _ in strings}
        # Task Manager and the taskbar show it as the program's name.
        description = strings.pop("FileDescription")
        self.assertTrue(0 < len(description) <= 40, f"FileDescription {description!r}")
        self.assertEqual({
            "CompanyName": "The power project",
            "FileVersion": self.release,
            "InternalName": "power",
            "LegalCopyright": "Copyright (C) 2026 The power project authors. MIT License.",
            "OriginalFilename": "power.exe",
            "ProductName": "power",
            "ProductVersion": self.release,
        }, strings)

    def test_manifest(self):
        # Windows reads resource 1 as a program's manifest; 2 is a DLL's.
        self.assertEqual(["1"], self.names(RT_MANIFEST))
        manifest = ElementTree.fromstring(self.resource(RT_MANIFEST))
        levels = [(element.get("level"), element.get("uiAccess")) for element in manifest.iter()
                  if element.tag.endswith("}requestedExecutionLevel")]
        # With uiAccess, Windows refuses to start a program that is not signed.
        self.assertEqual([("asInvoker", "false")], levels)
        systems = {element.get("Id") for element in manifest.iter()
                   if element.tag.endswith("}supportedOS")}
        self.assertEqual(SUPPORTED_OS, systems)


if __name__ == "__main__":
    Resources.wrestool, Resources.program, Resources.version, Resources.release = sys.argv[1:5]
    unittest.main(argv=sys.argv[:1], verbosity=2)

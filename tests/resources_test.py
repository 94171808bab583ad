"""Reads the version information and the manifest back from the built Windows program.

Usage: resources_test.py WRESTOOL PROGRAM VERSION DESCRIPTION
"""

import struct
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ElementTree

RT_VERSION = 16
RT_MANIFEST = 24
FIXED_FILE_INFO_SIGNATURE = 0xFEEF04BD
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
    wrestool = program = version = description = None

    def resource(self, kind):
        return subprocess.run([self.wrestool, "--extract", "--raw", f"--type={kind}",
                               self.program], capture_output=True, check=True).stdout

    def test_version_information(self):
        key, fixed, children = read_block(self.resource(RT_VERSION))
        self.assertEqual("VS_VERSION_INFO", key)
        signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
        self.assertEqual(FIXED_FILE_INFO_SIGNATURE, signature)
        major, minor, patch = (int(part) for part in self.version.split("."))
        self.assertEqual((major << 16 | minor, patch << 16), (file_ms, file_ls))
        self.assertEqual((major << 16 | minor, patch << 16), (product_ms, product_ls))

        string_file_info = {key: children for key, _, children in children}["StringFileInfo"]
        [(language, _, strings)] = string_file_info
        self.assertEqual("040904B0", language.upper())
        self.assertEqual({
            "FileDescription": self.description,
            "FileVersion": self.version,
            "InternalName": "power",
            "OriginalFilename": "power.exe",
            "ProductName": "power",
            "ProductVersion": self.version,
        }, {key: value for key, value, _ in strings})

    def test_manifest(self):
        manifest = ElementTree.fromstring(self.resource(RT_MANIFEST))
        levels = [element.get("level") for element in manifest.iter()
                  if element.tag.endswith("}requestedExecutionLevel")]
        self.assertEqual(["asInvoker"], levels)
        systems = {element.get("Id") for element in manifest.iter()
                   if element.tag.endswith("}supportedOS")}
        self.assertEqual(SUPPORTED_OS, systems)


if __name__ == "__main__":
    Resources.wrestool, Resources.program, Resources.version, Resources.description = sys.argv[1:5]
    unittest.main(argv=sys.argv[:1], verbosity=2)

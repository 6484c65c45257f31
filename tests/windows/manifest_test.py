#!/usr/bin/env python3
"""The application manifest of every shipped program, read from the built files as
Windows reads it (the RT_MANIFEST resource, ID 1, through icoutils' wrestool): Windows 10
and 11 as the supported systems, per-monitor DPI awareness (v2, as Qt 6 sets itself),
common controls 6 for the message boxes, long paths, and no elevation asked for.

    manifest_test.py PACKAGE_DIR"""

import pathlib
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ET

PACKAGE = pathlib.Path(sys.argv[1])
PROGRAMS = [p for p in ("qx7d.exe", "qx7dctl.exe", "qx7dctlw.exe")
            if (PACKAGE / "QX7D" / p).is_file()]
WINDOWS_10_AND_11 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
SETTINGS_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"


def manifest(program):
    """The program's manifest resource as an element tree; None when it has none."""
    resource = subprocess.run(["wrestool", "-x", "--raw", "-t", "24", "-n", "1",
                               str(PACKAGE / "QX7D" / program)],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    if resource.returncode != 0 or not resource.stdout:
        return None
    return ET.fromstring(resource.stdout)


class Manifest(unittest.TestCase):
    def test_programs_are_there(self):
        self.assertIn("qx7d.exe", PROGRAMS)
        self.assertIn("qx7dctl.exe", PROGRAMS)

    def test_every_program_has_its_manifest(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                root = manifest(program)
                self.assertIsNotNone(root, f"{program} has no manifest")
                self.assertEqual(root.tag, ASM_V1 + "assembly")

                supported = [e.get("Id") for e in root.iter(COMPATIBILITY + "supportedOS")]
                self.assertIn(WINDOWS_10_AND_11, supported)

                settings = root.find(f"{ASM_V3}application/{ASM_V3}windowsSettings")
                self.assertIsNotNone(settings, "no windowsSettings")
                awareness = settings.findtext(SETTINGS_2016 + "dpiAwareness", "")
                self.assertEqual(awareness.split(",")[0].strip().lower(), "permonitorv2")
                self.assertEqual(settings.findtext(SETTINGS_2005 + "dpiAware", "").lower(),
                                 "true/pm")
                self.assertEqual(settings.findtext(SETTINGS_2016 + "longPathAware", "").lower(),
                                 "true")

                controls = [a for a in root.iter(ASM_V1 + "assemblyIdentity")
                            if a.get("name") == "Microsoft.Windows.Common-Controls"]
                self.assertEqual(len(controls), 1, "no common controls 6")
                self.assertEqual(controls[0].get("version"), "6.0.0.0")
                self.assertEqual(controls[0].get("publicKeyToken"), "6595b64144ccf1df")

                levels = [e.get("level") for e in root.iter(ASM_V3 + "requestedExecutionLevel")]
                self.assertEqual(levels, ["asInvoker"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)

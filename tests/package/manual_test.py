#!/usr/bin/env python3
"""The manual pages the package installs, as the build made them: each says what its
program's --help says, line for line (read through groff, as man shows it), names the
person's data folder as ~/.local/share/QX7D and no folder of whoever built it, gives
man-db a whatis entry and no warning, and carries the program's version.

    manual_test.py MANUAL_DIR PROGRAM..."""

import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

MANUALS = Path(sys.argv[1])
PROGRAMS = [Path(p) for p in sys.argv[2:]]
del sys.argv[1:]


def squeezed(text):
    return re.sub(r"\s+", " ", text).strip()


def run(program, option, home):
    env = {k: v for k, v in os.environ.items() if k != "APPDATA" and k != "XDG_DATA_HOME"}
    env.update(HOME=home, LANG="C.UTF-8", LC_ALL="C.UTF-8")
    return subprocess.run([str(program), option], env=env, capture_output=True, check=True,
                          timeout=60).stdout.decode("utf-8")


def rendered(page, width=1000):
    """The page as man shows it, on a terminal of this many columns."""
    source = gzip.decompress(page.read_bytes())
    done = subprocess.run(["groff", "-k", "-man", "-Tutf8", "-P-cbou", f"-rLL={width}n"],
                          input=source, capture_output=True, check=True)
    return done.stdout.decode("utf-8")


class ManualPages(unittest.TestCase):
    def each(self):
        for program in PROGRAMS:
            page = MANUALS / f"{program.name}.1.gz"
            with self.subTest(program=program.name):
                self.assertTrue(page.is_file(), f"{page} was not made")
                yield program, page

    def test_every_line_of_the_help_is_on_the_page(self):
        for program, page in self.each():
            with tempfile.TemporaryDirectory() as home:
                help_text = run(program, "--help", home).replace(home, "~")
            shown = squeezed(rendered(page))
            # Headings are the page's sections ("files, in FOLDER" under FILES: "In
            # FOLDER"), so they are looked for without their case, commas and colons.
            loose = re.sub(r"[,:]", "", shown.lower())
            for line in help_text.splitlines():
                line = squeezed(re.sub(r"^usage:", "", line))
                if not line:
                    continue
                if line not in shown:
                    self.assertTrue(squeezed(re.sub(r"[,:]", "", line.lower())) in loose,
                                    f"{page.name} lacks the help's line: {line}")

    def test_the_data_folder_is_the_persons(self):
        for _, page in self.each():
            shown = rendered(page)
            self.assertTrue("In ~/.local/share/QX7D" in shown, f"{page.name} names no ~/.local")
            builders = {os.path.expanduser("~"), tempfile.gettempdir(), "/home/", "/root"}
            for folder in builders:
                self.assertFalse(folder in shown, f"{page.name} names {folder}")

    def test_man_reads_it_without_a_warning(self):
        if not shutil.which("man"):
            self.skipTest("man-db is missing (lintian, from scripts/setup, brings it)")
        for _, page in self.each():
            # As Debian's lintian reads a page, on a terminal 80 columns wide.
            done = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z",
                                   str(page)], capture_output=True, text=True,
                                  env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"))
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(done.stderr, "")

    def test_whatis_names_the_program(self):
        if not shutil.which("lexgrog"):
            self.skipTest("man-db is missing (lintian, from scripts/setup, brings it)")
        for program, page in self.each():
            done = subprocess.run(["lexgrog", str(page)], capture_output=True, text=True)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            self.assertRegex(done.stdout, rf'"{re.escape(program.name)} - \w')

    def test_the_page_carries_the_programs_version(self):
        for program, page in self.each():
            with tempfile.TemporaryDirectory() as home:
                version = run(program, "--version", home).split()[-1]
            footer = rendered(page, 80).rstrip("\n").splitlines()[-1]
            self.assertIn(f"QX7D {version}", footer)


if __name__ == "__main__":
    unittest.main(verbosity=2)

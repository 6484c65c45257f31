#!/usr/bin/env python3
"""scripts/changelog on changelogs written for each case: the notes of a version are its
section whole and only it (not the section of a version it is the start of, nor the
"Unreleased" one, nor the links at the end); a version without a section, or with an
empty or undated one, or a heading of another form is refused with its line; and the
package's Debian changelog, read back by dpkg-parsechangelog, has every released
version newest first with its date and every line of its section, in lines that fit 80
columns.

    changelog_test.py SOURCE_DIR"""

import re
import subprocess
import sys
import tempfile
import unicodedata
import unittest
from pathlib import Path

SCRIPT = Path(sys.argv[1]) / "scripts" / "changelog"
del sys.argv[1:]

CHANGELOG = """\
# Changelog

Some words about this file.

## [Unreleased]

### Fixed

- Not released yet.

## [1.1.10] - 2027-03-02

### Added

- The tenth of 1.1, in `code`, with a [link](https://qx7d.invalid/), and a long line
  that goes on to the next one and beyond the width a Debian changelog's line may have.
- "예약" in Korean.

### Fixed

- A fault of 1.1.9.

## [1.1.1] - 2027-01-20

The first of 1.1.

- One item.

## [1.0.0] - 2026-12-31

- The first.

[Unreleased]: https://qx7d.invalid/compare/v1.1.10...HEAD
[1.1.10]: https://qx7d.invalid/compare/v1.1.1...v1.1.10
"""


def changelog(text, *args):
    with tempfile.TemporaryDirectory() as folder:
        path = Path(folder) / "CHANGELOG.md"
        path.write_text(text, encoding="utf-8")
        return subprocess.run([str(SCRIPT), "--file", str(path), *args], capture_output=True,
                              text=True)


def columns(line):
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in line)


class Notes(unittest.TestCase):
    def test_a_versions_section_whole_and_only_it(self):
        cases = [
            ("1.1.10", CHANGELOG.split("## [1.1.10] - 2027-03-02\n\n")[1].split("\n## ")[0]),
            ("1.1.1", "The first of 1.1.\n\n- One item.\n"),
            ("1.0.0", "- The first.\n"),
        ]
        for version, section in cases:
            with self.subTest(version=version):
                done = changelog(CHANGELOG, "notes", version)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stdout, section.rstrip("\n") + "\n")

    def test_the_date_of_a_version(self):
        done = changelog(CHANGELOG, "date", "1.1.1")
        self.assertEqual((done.returncode, done.stdout), (0, "2027-01-20\n"))

    def test_unreleased(self):
        cases = [
            ("holding a change", CHANGELOG, "### Fixed\n\n- Not released yet.\n"),
            ("empty", CHANGELOG.replace("### Fixed\n\n- Not released yet.\n", ""), ""),
            ("left out", CHANGELOG.replace("## [Unreleased]\n", ""), None),
        ]
        for name, text, said in cases:
            with self.subTest(name):
                done = changelog(text, "unreleased")
                self.assertEqual(done.returncode, 0, done.stderr)
                if said is None:
                    # Its lines are then the introduction's: none is a change.
                    self.assertEqual(done.stdout, "")
                else:
                    self.assertEqual(done.stdout, said)

    def test_refusals_say_why(self):
        cases = [
            ("no section", CHANGELOG, "1.2.0", r"has no section for 1\.2\.0"),
            ("a version it begins", CHANGELOG, "1.1", r"has no section for 1\.1\b"),
            ("empty", CHANGELOG.replace("- The first.\n", ""), "1.0.0",
             r":\d+: the section of 1\.0\.0 is empty"),
            ("undated", CHANGELOG.replace("## [1.1.1] - 2027-01-20", "## [1.1.1]"), "1.1.1",
             r":\d+: the section of 1\.1\.1 has no date"),
            ("a date of another form", CHANGELOG.replace("2027-01-20", "2027/01/20"), "1.1.1",
             r"is not YYYY-MM-DD"),
            ("twice", CHANGELOG + "\n## [1.0.0] - 2026-12-30\n\n- Again.\n", "1.0.0",
             r"has 2 sections for 1\.0\.0"),
            ("another heading", CHANGELOG.replace("## [1.1.1] - 2027-01-20", "## Version 1.1.1"),
             "1.1.1", r':\d+: a section heading reads "## \[VERSION\] - YYYY-MM-DD"'),
        ]
        for name, text, version, said in cases:
            with self.subTest(name):
                done = changelog(text, "notes", version)
                self.assertEqual(done.returncode, 1, done.stdout)
                self.assertEqual(done.stdout, "")
                self.assertRegex(done.stderr, said)


class DebianChangelog(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        done = changelog(CHANGELOG, "debian", "--package", "qx7d", "--maintainer",
                         "QX7D <support@qx7d.invalid>")
        if done.returncode != 0:
            raise AssertionError(done.stderr)
        cls.text = done.stdout
        with tempfile.NamedTemporaryFile("w", encoding="utf-8", suffix=".changelog") as file:
            file.write(cls.text)
            file.flush()
            cls.parsed = subprocess.run(
                ["dpkg-parsechangelog", "-l", file.name, "--all", "--format", "rfc822"],
                check=True, capture_output=True, text=True).stdout

    def entries(self):
        return [block for block in self.parsed.strip().split("\n\n") if block]

    def field(self, entry, name):
        return re.search(rf"^{name}: (.*)$", entry, re.M)[1]

    def test_every_released_version_newest_first_with_its_date(self):
        entries = self.entries()
        self.assertEqual([self.field(e, "Version") for e in entries],
                         ["1.1.10", "1.1.1", "1.0.0"])
        self.assertEqual([self.field(e, "Date") for e in entries],
                         ["Tue, 02 Mar 2027 00:00:00 +0000", "Wed, 20 Jan 2027 00:00:00 +0000",
                          "Thu, 31 Dec 2026 00:00:00 +0000"])
        for entry in entries:
            self.assertEqual(self.field(entry, "Source"), "qx7d")
            self.assertEqual(self.field(entry, "Maintainer"), "QX7D <support@qx7d.invalid>")

    def test_every_line_of_a_section_is_in_its_entry(self):
        entry = re.sub(r"\s+", " ", self.entries()[0])
        for item in ["The tenth of 1.1, in code, with a link, and a long line that goes on to "
                     "the next one and beyond the width a Debian changelog's line may have.",
                     '"예약" in Korean.', "Added:", "Fixed:", "A fault of 1.1.9."]:
            self.assertIn(item, entry)
        self.assertNotIn("Not released yet", self.text)
        self.assertNotIn("qx7d.invalid/compare", self.text)

    def test_lines_fit_80_columns(self):
        for line in self.text.splitlines():
            self.assertLessEqual(columns(line), 80, line)


if __name__ == "__main__":
    unittest.main(verbosity=2)

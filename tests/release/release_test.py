#!/usr/bin/env python3
"""scripts/release as a release manager meets it.

Its refusals, each in a copy of this tree made into a git repository of its own with
one fault added (a change not committed, a changelog that lacks the version's section
or still holds unreleased changes, dates that differ, a release without its Windows
files): asked with --check, it names the fault and exits 1, and makes nothing. The copy
as it is, committed, with what "Unreleased" lists moved into the version's section, is
ready.

Then a trial release of this tree's Linux parts (--trial --no-windows: the Windows build
comes later in CI, and rebuilding it here would cost minutes), its package built in the
folder that the package test builds it in: every file is in the folder, SHA256SUMS
covers each of them and sha256sum -c accepts it, the notes are this version's section of
CHANGELOG.md, whole, and the package is this version's.

    release_test.py SOURCE_DIR PACKAGE_BUILD_DIR WORK_DIR"""

import os
import re
import shutil
import subprocess
import sys
import unittest
from pathlib import Path

SOURCE, PACKAGE_BUILD, WORK = (Path(a).resolve() for a in sys.argv[1:4])
del sys.argv[1:4]

CMAKE_LISTS = (SOURCE / "CMakeLists.txt").read_text(encoding="utf-8")
VERSION = re.search(r"^project\(qx7d VERSION ([0-9.]+)", CMAKE_LISTS, re.M)[1]
RELEASE_DATE = re.search(r"^set\(QX7D_RELEASE_DATE ([0-9-]+)\)", CMAKE_LISTS, re.M)[1]


def git(repo, *args):
    identity = ["-c", "user.name=Release Test", "-c", "user.email=release-test@qx7d.invalid",
                "-c", "commit.gpgsign=false"]
    return subprocess.run(["git", "-C", str(repo), *identity, *args], check=True,
                          capture_output=True, text=True).stdout


def tree_copy(name):
    """This tree's files as they are now (changes not committed included), committed in
    a repository of their own."""
    copy = WORK / name
    shutil.rmtree(copy, ignore_errors=True)
    listed = subprocess.run(["git", "-C", str(SOURCE), "ls-files", "-z", "--cached", "--others",
                             "--exclude-standard"], check=True, capture_output=True).stdout
    for relative in sorted(set(listed.decode().split("\0")) - {""}):
        source = SOURCE / relative
        if source.is_file():
            (copy / relative).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(source, copy / relative)
    git(WORK, "init", "-q", name)
    git(copy, "add", "-A")
    git(copy, "commit", "-q", "-m", "The tree as the test found it")
    return copy


def release(tree, *args, env=None):
    return subprocess.run([str(tree / "scripts/release"), *args], capture_output=True, text=True,
                          env=env, timeout=1500)


def changelog_of(tree):
    return (tree / "CHANGELOG.md").read_text(encoding="utf-8")


def section_heading():
    return f"## [{VERSION}] - {RELEASE_DATE}"


# Each fault: what it does to the copy (committed unless it is about changes not
# committed), and what the refusal must name.
def uncommitted_change(tree):
    with open(tree / "README.md", "a", encoding="utf-8") as readme:
        readme.write("\nOne more line.\n")
    return False


def untracked_file(tree):
    (tree / "notes.txt").write_text("a file nobody added\n", encoding="utf-8")
    return False


def no_section(tree):
    text = changelog_of(tree).replace(section_heading(), "## [0.0.1] - 2000-01-01")
    (tree / "CHANGELOG.md").write_text(text, encoding="utf-8")
    return True


def other_date(tree):
    text = changelog_of(tree).replace(section_heading(), f"## [{VERSION}] - 2000-01-01")
    (tree / "CHANGELOG.md").write_text(text, encoding="utf-8")
    return True


def unreleased_changes(tree):
    text = changelog_of(tree).replace("## [Unreleased]\n",
                                      "## [Unreleased]\n\n### Fixed\n\n- Something.\n", 1)
    (tree / "CHANGELOG.md").write_text(text, encoding="utf-8")
    return True


def no_changelog(tree):
    (tree / "CHANGELOG.md").unlink()
    return True


FAULTS = [
    (uncommitted_change, [], r"not committed.*README\.md"),
    (untracked_file, [], r"not committed.*notes\.txt"),
    (no_section, [], rf"no section for {re.escape(VERSION)}"),
    (other_date, [], rf"dates {re.escape(VERSION)} 2000-01-01.*{RELEASE_DATE}"),
    (unreleased_changes, [], r'"Unreleased" section holds changes'),
    (no_changelog, [], r"CHANGELOG\.md"),
    (None, ["--no-windows"], r"--no-windows.*trial only"),
]


def released(tree):
    """The copy as a release manager makes it ready: the changes listed under
    "Unreleased" move into the version's own section, and the copy is committed."""
    text = changelog_of(tree)
    start = text.index("## [Unreleased]\n") + len("## [Unreleased]\n")
    end = text.index(section_heading())
    changes = text[start:end].strip("\n")
    text = text[:start] + "\n" + text[end:]
    if changes:
        heading_end = text.index(section_heading()) + len(section_heading())
        text = text[:heading_end] + "\n\n" + changes + text[heading_end:]
    (tree / "CHANGELOG.md").write_text(text, encoding="utf-8")
    git(tree, "commit", "-q", "-a", "--allow-empty", "-m", "Released")


class Refusals(unittest.TestCase):
    def test_a_tree_as_committed_is_ready(self):
        tree = tree_copy("ready")
        released(tree)
        done = release(tree, "--check")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(f"ready: {VERSION}", done.stderr)

    def test_each_fault_is_named_and_nothing_is_made(self):
        tree = tree_copy("faults")
        base = git(tree, "rev-parse", "HEAD").strip()
        for fault, args, said in FAULTS:
            with self.subTest(fault=fault.__name__ if fault else " ".join(args)):
                git(tree, "reset", "-q", "--hard", base)
                git(tree, "clean", "-q", "-fdx")
                if fault and fault(tree):
                    git(tree, "commit", "-q", "-a", "-m", "The fault")
                done = release(tree, "--check", *args)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertRegex(done.stderr, said)
                self.assertFalse((tree / "dist").exists(), "a refused release made its folder")

    def test_a_folder_that_is_there_is_not_replaced(self):
        tree = tree_copy("there")
        folder = WORK / "there-already"
        folder.mkdir(exist_ok=True)
        (folder / "kept").write_text("kept\n", encoding="utf-8")
        done = release(tree, "--trial", "--no-windows", str(folder))
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn("is there already", done.stderr)
        self.assertEqual([p.name for p in folder.iterdir()], ["kept"])


class TrialRelease(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = WORK / "dist" / VERSION
        shutil.rmtree(WORK / "dist", ignore_errors=True)
        env = dict(os.environ, QX7D_PACKAGE_BUILD=str(PACKAGE_BUILD))
        cls.done = release(SOURCE, "--trial", "--no-windows", str(cls.folder), env=env)
        if cls.done.returncode != 0:
            raise AssertionError(f"scripts/release failed:\n{cls.done.stderr[-4000:]}")

    def test_every_file_is_made(self):
        made = sorted(p.name for p in self.folder.iterdir())
        self.assertEqual(made, sorted([f"qx7d_{VERSION}_amd64.deb", "RELEASE-NOTES.md",
                                       "SHA256SUMS"]))
        self.assertFalse(Path(f"{self.folder}.partial").exists())
        self.assertRegex(self.done.stderr, r"NO WINDOWS")

    def test_the_checksums_cover_every_file_and_verify(self):
        sums = (self.folder / "SHA256SUMS").read_text(encoding="utf-8").splitlines()
        named = [line.split("  ", 1)[1] for line in sums]
        others = sorted(p.name for p in self.folder.iterdir() if p.name != "SHA256SUMS")
        self.assertEqual(sorted(named), others)
        checked = subprocess.run(["sha256sum", "-c", "--strict", "SHA256SUMS"], cwd=self.folder,
                                 capture_output=True, text=True)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

    def test_the_notes_are_the_versions_whole_section(self):
        notes = (self.folder / "RELEASE-NOTES.md").read_text(encoding="utf-8")
        title, blank, body = notes.split("\n", 2)
        self.assertEqual(title, f"# QX7D {VERSION} ({RELEASE_DATE})")
        self.assertEqual(blank, "")
        self.assertTrue(body.strip(), "the notes are empty")
        changelog = changelog_of(SOURCE)
        start = changelog.index(section_heading() + "\n") + len(section_heading()) + 1
        section = changelog[start:]
        following = re.search(r"^## ", section, re.M)
        if following:
            section = section[:following.start()]
        self.assertEqual(body.strip("\n"), section.strip("\n"))

    def test_the_package_is_this_versions(self):
        deb = self.folder / f"qx7d_{VERSION}_amd64.deb"
        fields = subprocess.run(["dpkg-deb", "-f", str(deb), "Package", "Version"],
                                check=True, capture_output=True, text=True).stdout
        self.assertEqual(fields, f"Package: qx7d\nVersion: {VERSION}\n")


if __name__ == "__main__":
    WORK.mkdir(parents=True, exist_ok=True)
    unittest.main(verbosity=2)

#!/usr/bin/env python3
"""The program's identity on Windows (its AppUserModelID, kr.qx7d.QX7D), by which the
notification centre shows its notifications under its name and icon and a click on one
finds its window: set on the process before anything else, and on the Start-menu
shortcut that "qx7d.exe --register-shortcut" makes (the installer runs it).

Wine keeps neither: it takes the process's ID without remembering it (it says so in its
"fixme" log, with the ID it was given, which is what this reads back), and it writes a
shortcut's properties nowhere. So here the shortcut is checked for what Wine writes (the
program, its folder, its icon, its description), and its ID only where the system kept it;
qx7d.exe tells which by reading the shortcut back itself.

    identity_test.py QX7D_EXE"""

import os
import pathlib
import subprocess
import sys
import time
import unittest

import winetest

APP = pathlib.Path(sys.argv[1])
APP_ID = "kr.qx7d.QX7D"
DESCRIPTION = "QX7D 전원 장치 관리"
# --register-shortcut: the shortcut was written, but this system kept no ID on it.
ID_NOT_KEPT = 4


class Identity(unittest.TestCase):
    def test_process_takes_the_id(self):
        env = dict(os.environ, WINEDEBUG="-all,fixme+shcore", WINEQT_QPA_PLATFORM="offscreen")
        app = subprocess.Popen(["wine", str(APP)], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
        lock = winetest.DATA / "application.lock"
        deadline = time.monotonic() + 120
        while not lock.exists() and app.poll() is None and time.monotonic() < deadline:
            time.sleep(0.3)
        self.assertTrue(lock.exists(), "the application did not start")
        quit_ = winetest.wine(APP, "--quit", timeout=120)
        self.assertEqual(quit_.returncode, 0, quit_.stderr)
        _, log = app.communicate(timeout=120)
        self.assertEqual(app.returncode, 0)
        calls = [line for line in log.decode("utf-8", "replace").splitlines()
                 if "SetCurrentProcessExplicitAppUserModelID" in line]
        self.assertEqual(len(calls), 1, "the process did not take its ID once")
        self.assertIn(f'L"{APP_ID}"', calls[0])

    def test_shortcut_made_by_the_program(self):
        link = winetest.APPDATA / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "QX7D.lnk"
        link.parent.mkdir(parents=True, exist_ok=True)
        made = winetest.wine(APP, "--register-shortcut", winetest.windows_path(link), timeout=120)
        self.assertIn(made.returncode, (0, ID_NOT_KEPT), made.stderr)
        data = link.read_bytes()
        self.assertEqual(data[:4], b"L\0\0\0", "not a shortcut")
        program = winetest.windows_path(APP)
        self.assertTrue(program.encode("utf-16-le") in data or program.encode() in data,
                        "the shortcut does not start this qx7d.exe")
        self.assertIn(DESCRIPTION.encode("utf-16-le"), data)
        if made.returncode == 0:
            self.assertIn(APP_ID.encode("utf-16-le"), data)
        else:
            self.assertIn(b"kept no AppUserModelID", made.stderr)

        # Made again over the one there: the same shortcut, not a second one.
        again = winetest.wine(APP, "--register-shortcut", winetest.windows_path(link),
                              timeout=120)
        self.assertEqual(again.returncode, made.returncode, again.stderr)
        self.assertEqual([p.name for p in link.parent.glob("*.lnk")], ["QX7D.lnk"])

    def test_shortcut_where_none_can_be_made(self):
        nowhere = winetest.windows_path(winetest.USER_DIR / "no such folder" / "QX7D.lnk")
        made = winetest.wine(APP, "--register-shortcut", nowhere, timeout=120)
        self.assertEqual(made.returncode, 1)
        self.assertIn(b"the shortcut could not be written", made.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)

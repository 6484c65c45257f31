#!/usr/bin/env python3
"""The installer and its uninstaller under Wine, silently (/S), as a person's computer
gets them: into %LOCALAPPDATA%\\Programs\\QX7D with a Start-menu and a desktop shortcut
and an uninstall entry for the user; the installed programs run from there alone (no
DLL path of the build); installing again while the application runs asks it to quit
first; the uninstaller removes the program, its shortcuts and its start with the session
and leaves the user's data folder (%APPDATA%\\QX7D) exactly as it was.

    installer_test.py PACKAGE_DIR QX7D_SIM"""

import json
import pathlib
import subprocess
import sys
import tempfile
import time
import unittest

import winetest

PACKAGE, SIM = pathlib.Path(sys.argv[1]), sys.argv[2]
INSTALLED, START_MENU, DESKTOP = winetest.INSTALLED, winetest.START_MENU, winetest.DESKTOP
RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
files_under, snapshot, uninstall_entry = (winetest.files_under, winetest.snapshot,
                                          winetest.uninstall_entry)


def run_value_there():
    """Whether the Run key holds the value that starts QX7D with the session."""
    query = subprocess.run(["wine", "reg", "query", RUN_KEY, "/v", "QX7D"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    return query.returncode == 0


class Installer(unittest.TestCase):
    def test_install_run_upgrade_uninstall(self):
        setup = next(PACKAGE.glob("QX7D-*-setup.exe"))
        version = setup.name.split("-")[1]
        shipped = files_under(PACKAGE / "QX7D")

        # The user's data from earlier: bridges (one under a Korean nickname, at a
        # loopback port nobody answers on, so nothing changes them), a sequence, a log.
        work = tempfile.TemporaryDirectory()
        peers = winetest.Peers(SIM, work.name)
        self.addCleanup(work.cleanup)
        self.addCleanup(peers.stop)
        address, _ = peers.sim("qx7d-hall", "127.0.0.1:0", "--power", "on")
        winetest.DATA.mkdir(parents=True, exist_ok=True)
        # In the registry's own form, which a save writes again byte for byte.
        (winetest.DATA / "devices.json").write_text(json.dumps(
            [{"ip": "127.0.0.1:9", "name": "qx7d-old", "nick": "창고", "version": "1.0",
              "key": ""}], ensure_ascii=False, separators=(",", ":")), encoding="utf-8")
        (winetest.DATA / "sequence.json").write_text(
            '{"pause":3,"bridges":[{"ip":"127.0.0.1:9","name":"qx7d-old"}]}', encoding="utf-8")
        (winetest.DATA / "operations.jsonl").write_bytes(b"")
        data_before = snapshot(winetest.DATA)
        env = winetest.without_dll_path()

        # Install.
        installed = winetest.wine(setup, "/S", env=env, timeout=300)
        self.assertEqual(installed.returncode, 0, installed.stderr)
        winetest.wait_for_wine()
        self.assertEqual(files_under(INSTALLED), sorted(shipped + ["Uninstall.exe"]))
        self.assertTrue(START_MENU.is_file(), "no Start-menu shortcut")
        # Made again by the program itself (qx7d.exe --register-shortcut), which gives it
        # the program's identity where the system keeps one, and its description.
        self.assertIn("QX7D 전원 장치 관리".encode("utf-16-le"), START_MENU.read_bytes())
        self.assertTrue(DESKTOP.is_file(), "no desktop shortcut")
        entry = uninstall_entry()
        self.assertEqual(entry.get("DisplayName"), "QX7D")
        self.assertEqual(entry.get("DisplayVersion"), version)
        self.assertEqual(entry.get("InstallLocation"),
                         r"C:\users\{}\AppData\Local\Programs\QX7D".format(
                             winetest.USER_DIR.name))
        self.assertTrue(entry.get("UninstallString", "").endswith(r'QX7D\Uninstall.exe"'))

        # The programs from the installed folder alone.
        ctl = INSTALLED / "qx7dctl.exe"
        shown = winetest.wine(ctl, "--version", env=env)
        self.assertEqual((shown.returncode, shown.stdout), (0, f"qx7dctl {version}\n".encode()))
        listed = winetest.wine(ctl, "devices", env=env)
        self.assertEqual(listed.returncode, 0, listed.stderr)
        self.assertIn("창고".encode("utf-8"), listed.stdout)
        added = winetest.wine(ctl, "add", address, env=env)
        self.assertEqual(added.returncode, 0, added.stderr)
        self.assertEqual(winetest.wine(ctl, "remove", address, env=env).returncode, 0)
        self.assertEqual(snapshot(winetest.DATA), data_before)
        shown = winetest.wine(INSTALLED / "qx7d.exe", "--version", env=env)
        self.assertEqual((shown.returncode, shown.stdout), (0, f"qx7d {version}\n".encode()))

        # The application from there, in a real window; installing again asks it to quit.
        app = subprocess.Popen(["wine", str(INSTALLED / "qx7d.exe")], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        lock = winetest.DATA / "application.lock"
        deadline = time.monotonic() + 120
        while not lock.exists() and app.poll() is None and time.monotonic() < deadline:
            time.sleep(0.5)
        self.assertTrue(lock.exists(), "the installed application did not start")
        time.sleep(2)
        self.assertIsNone(app.poll(), "the installed application ended by itself")
        again = winetest.wine(setup, "/S", env=env, timeout=300)
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual(app.wait(timeout=60), 0, "the application was not asked to quit")
        winetest.wait_for_wine()
        self.assertEqual(files_under(INSTALLED), sorted(shipped + ["Uninstall.exe"]))
        for name in shipped:
            self.assertEqual((INSTALLED / name).read_bytes(),
                             (PACKAGE / "QX7D" / name).read_bytes(), name)
        self.assertFalse(lock.exists())
        # Its energy record, made with the SQLite driver shipped in sqldrivers/, and read
        # by the installed qx7dctl.exe with it.
        record = winetest.DATA / "energy.sqlite"
        self.assertTrue(record.is_file(), "the installed application made no energy record")
        self.assertEqual(record.read_bytes()[:16], b"SQLite format 3\x00")
        energy = winetest.wine(ctl, "energy", "--json", env=env)
        self.assertEqual(energy.returncode, 0, energy.stderr)
        self.assertIn(b'"total":{"kwh":', energy.stdout)
        # The application kept its window's place as it ended: that is the person's data
        # from now on, which the uninstaller leaves as it is.
        data_before = snapshot(winetest.DATA)
        self.assertIn("settings.json", data_before)

        # Started with the session, as "설정" leaves it: the Run key's value.
        started = subprocess.run(
            ["wine", "reg", "add", RUN_KEY, "/v", "QX7D", "/d",
             '"C:\\users\\{}\\AppData\\Local\\Programs\\QX7D\\qx7d.exe" --tray'.format(
                 winetest.USER_DIR.name), "/f"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        self.assertEqual(started.returncode, 0)
        self.assertTrue(run_value_there())

        # Uninstall: the program, its shortcuts and its start with the session go, the
        # data stays byte for byte.
        removed = winetest.wine(INSTALLED / "Uninstall.exe", "/S", env=env, timeout=300)
        self.assertEqual(removed.returncode, 0, removed.stderr)
        winetest.wait_for_wine()  # the uninstaller goes on from a copy of itself
        self.assertFalse(INSTALLED.exists(), files_under(INSTALLED) if INSTALLED.exists() else "")
        self.assertFalse(START_MENU.exists())
        self.assertFalse(DESKTOP.exists())
        self.assertEqual(uninstall_entry(), {})
        self.assertFalse(run_value_there(), "the start with the session was left behind")
        self.assertEqual(snapshot(winetest.DATA), data_before)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)

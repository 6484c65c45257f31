#!/usr/bin/env python3
"""An upgrade under Wine as a venue's computer meets it: whatever holds the program's
files, an install ends with the old version whole or the new one whole, and its exit
status says which (0 installed, 1 cancelled, 3 files in use); an install into another
folder takes the older install's folder away and moves the schedules' tasks along;
/NODESKTOP leaves the desktop shortcut out; the uninstaller removes the tasks and keeps
the schedules.

The older version is the same build with a few bytes added to the end of each of its
programs and libraries: Windows loads them as before, and every file tells which
version it belongs to.

A run of the power sequence under way in the application is never cut short: an install
waits for it (silently, for /WAIT seconds) and otherwise leaves everything as it was.
sequence_holder.exe is the application at that moment (tests/windows/sequence_holder.cpp).

    installer_upgrade_test.py PACKAGE_DIR QX7D_SIM TEST_NAME SEQUENCE_HOLDER"""

import json
import os
import pathlib
import select
import subprocess
import sys
import tempfile
import time
import unittest

import winetest

PACKAGE, SIM, TEST, HOLDER = pathlib.Path(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
INSTALLED = winetest.INSTALLED
INSTALLED_WINDOWS = r"C:\users\{}\AppData\Local\Programs\QX7D".format(winetest.USER_DIR.name)
# Exit statuses of the installer and the uninstaller.
INSTALLED_OK, CANCELLED, FAILED, IN_USE = 0, 1, 2, 3


def setup_exe():
    return next(PACKAGE.glob("QX7D-*-setup.exe"))


def run(program, *arguments, timeout=300):
    return winetest.wine(program, *arguments, env=winetest.without_dll_path(), timeout=timeout)


def make_older(folder):
    """The install becomes an older version's: every program and library ends in bytes
    of its own. Returns the folder's snapshot."""
    for path in folder.rglob("*"):
        if path.suffix.lower() in (".exe", ".dll"):
            with open(path, "ab") as f:
                f.write(b"\0older version")
    return winetest.snapshot(folder)


def beside(folder):
    """The other entries of the folder's parent: what an install left next to it."""
    return sorted(p.name for p in folder.parent.iterdir() if p != folder)


def shortcut_points_at(link, folder_windows):
    data = link.read_bytes()
    return (folder_windows.encode("utf-16-le") in data or
            folder_windows.encode("utf-8") in data)


def read_line(process, bound=120):
    """The next line the process prints, without its line break; None when none came."""
    deadline = time.monotonic() + bound
    line = b""
    while time.monotonic() < deadline:
        ready, _, _ = select.select([process.stdout], [], [], 0.2)
        if not ready:
            continue
        byte = os.read(process.stdout.fileno(), 1)  # nothing kept back in a buffer
        if not byte:
            break
        if byte == b"\n":
            return line.rstrip(b"\r").decode()
        line += byte
    return None


def switched(racks, n):
    """How many times bridge n of racks was told to switch on."""
    return [c for _, c in winetest.Peers.commands(racks[n][1])].count("SWPZ")


def staged(bound=240):
    """Waits until an install has written the new version beside the installed one."""
    deadline = time.monotonic() + bound
    while time.monotonic() < deadline:
        if any((INSTALLED.parent / name / "qx7d.exe").is_file() for name in beside(INSTALLED)):
            return True
        time.sleep(0.2)
    return False


def new_window(seen, bound=120):
    """A window of the installer (its title begins with QX7D) that was not there before,
    once it is shown; None when none came."""
    deadline = time.monotonic() + bound
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^QX7D"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               text=True).stdout.split()
        fresh = [w for w in found if w not in seen]
        seen.update(found)
        if fresh:
            return fresh[-1]
        time.sleep(0.3)
    return None


def press(window, key):
    subprocess.run(["xdotool", "key", "--window", window, key], check=True, timeout=30,
                   stderr=subprocess.DEVNULL)


class Upgrade(unittest.TestCase):
    def setUp(self):
        self.shipped = winetest.snapshot(PACKAGE / "QX7D")
        installed = run(setup_exe(), "/S")
        self.assertEqual(installed.returncode, INSTALLED_OK, installed.stderr)
        winetest.wait_for_wine()
        self.assertEqual(winetest.files_under(INSTALLED),
                         sorted(list(self.shipped) + ["Uninstall.exe"]))

    def assertNewVersionWhole(self, folder=INSTALLED):
        now = winetest.snapshot(folder)
        uninstaller = now.pop("Uninstall.exe", None)
        self.assertIsNotNone(uninstaller, "no uninstaller")
        self.assertEqual(now, self.shipped, "not the new version whole")

    def test_upgrade_while_qx7dctl_is_held(self):
        older = make_older(INSTALLED)
        entry = winetest.uninstall_entry()
        start_menu = winetest.START_MENU.read_bytes()

        held = winetest.HeldProgram(INSTALLED / "qx7dctl.exe", env=winetest.without_dll_path())
        self.addCleanup(lambda: held.running() and held.release())
        self.assertTrue(held.reading(), "qx7dctl.exe did not come to its prompt")

        # Silently, waiting a second for the files: the older version stays whole, and
        # nothing of the new one is left beside it.
        refused = run(setup_exe(), "/S", "/WAIT=1")
        self.assertEqual(refused.returncode, IN_USE, refused.stderr)
        self.assertEqual(winetest.snapshot(INSTALLED), older)
        self.assertEqual(beside(INSTALLED), [])
        self.assertEqual(winetest.uninstall_entry(), entry)
        self.assertEqual(winetest.START_MENU.read_bytes(), start_menu)
        self.assertTrue(held.running(), "the installer ended qx7dctl.exe")

        # The uninstaller removes nothing while the program's files are held. (Run in
        # place, with NSIS's _?=, it ends with its own exit status; otherwise it goes on
        # from a copy of itself and the first process ends at once.)
        kept = run(INSTALLED / "Uninstall.exe", "/S", "/WAIT=1", "_?=" + INSTALLED_WINDOWS)
        self.assertEqual(kept.returncode, IN_USE, kept.stderr)
        self.assertEqual(winetest.snapshot(INSTALLED), older)
        self.assertEqual(winetest.uninstall_entry(), entry)
        self.assertTrue(winetest.START_MENU.is_file())
        self.assertTrue(held.running())

        # An install that waits goes on once the prompt is answered: the new files are
        # staged beside the old ones first.
        waiting = subprocess.Popen(["wine", str(setup_exe()), "/S", "/WAIT=300"],
                                   env=winetest.without_dll_path(), stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        self.assertTrue(staged())
        self.assertIsNone(waiting.poll(), "the installer did not wait for the held files")
        self.assertTrue(held.release(), "qx7dctl.exe did not end")
        self.assertEqual(waiting.wait(timeout=300), INSTALLED_OK, waiting.stderr.read())
        self.assertNewVersionWhole()
        self.assertEqual(beside(INSTALLED), [])
        self.assertEqual(winetest.uninstall_entry().get("InstallLocation"), INSTALLED_WINDOWS)

    def test_upgrade_when_the_folder_cannot_be_swapped(self):
        """Windows refuses to rename a folder while anything inside it is open (an
        Explorer window on it); Wine renames it anyway, so here the folder is made
        immutable instead. The install waits, then leaves the older version whole."""
        older = make_older(INSTALLED)
        if subprocess.run(["chattr", "+i", str(INSTALLED)], stderr=subprocess.DEVNULL).returncode:
            self.skipTest("this file system has no immutable folders (chattr +i)")
        self.addCleanup(subprocess.run, ["chattr", "-i", str(INSTALLED)], check=True)
        refused = run(setup_exe(), "/S", "/WAIT=1")
        self.assertEqual(refused.returncode, IN_USE, refused.stderr)
        self.assertEqual(winetest.snapshot(INSTALLED), older)
        self.assertEqual(beside(INSTALLED), [])
        self.assertEqual(winetest.uninstall_entry().get("InstallLocation"), INSTALLED_WINDOWS)

    def test_cancel_while_qx7dctl_is_held(self):
        """Interactively, on the installer's own pages: it names the files in use and
        lets the person try again or cancel; cancelled, the older version stays whole."""
        older = make_older(INSTALLED)
        start_menu = winetest.START_MENU.read_bytes()
        held = winetest.HeldProgram(INSTALLED / "qx7dctl.exe", env=winetest.without_dll_path())
        self.addCleanup(lambda: held.running() and held.release())
        self.assertTrue(held.reading(), "qx7dctl.exe did not come to its prompt")

        env = winetest.without_dll_path()
        env.pop("QT_QPA_PLATFORM", None)
        installer = subprocess.Popen(["wine", str(setup_exe())], env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: installer.poll() is None and installer.kill())
        seen = set()
        window = new_window(seen)
        self.assertIsNotNone(window, "the installer showed no window")
        # Welcome, components, folder: each page's default button.
        for _ in range(3):
            time.sleep(1)
            press(window, "Return")
        box = new_window(seen)
        self.assertIsNotNone(box, "no question about the files in use")
        self.assertIsNone(installer.poll())
        self.assertTrue(held.running())
        press(box, "Escape")  # 취소
        told = new_window(seen)
        self.assertIsNotNone(told, "not told what stayed")
        press(told, "Return")
        self.assertEqual(installer.wait(timeout=120), CANCELLED)
        self.assertEqual(winetest.snapshot(INSTALLED), older)
        self.assertEqual(beside(INSTALLED), [])
        self.assertEqual(winetest.START_MENU.read_bytes(), start_menu)

    def bridges_in_sequence(self):
        """Two simulated bridges, saved and in the power sequence with a pause of a
        minute between them; their addresses and request records."""
        work = tempfile.TemporaryDirectory()
        self.addCleanup(work.cleanup)
        peers = winetest.Peers(SIM, work.name)
        self.addCleanup(peers.stop)
        racks = [peers.sim(f"rack-{n}", "127.0.0.1:0", "--power", "off") for n in (1, 2)]
        winetest.DATA.mkdir(parents=True, exist_ok=True)
        (winetest.DATA / "devices.json").write_text(json.dumps(
            [{"ip": address, "name": f"rack-{n}", "nick": "", "version": "1", "key": ""}
             for n, (address, _) in enumerate(racks, 1)]), encoding="utf-8")
        (winetest.DATA / "sequence.json").write_text(json.dumps(
            {"pause": 60, "bridges": [{"ip": address, "name": f"rack-{n}"}
                                      for n, (address, _) in enumerate(racks, 1)]}),
            encoding="utf-8")
        return racks

    def test_upgrade_while_the_power_sequence_runs(self):
        older = make_older(INSTALLED)
        racks = self.bridges_in_sequence()

        app = subprocess.Popen(["wine", HOLDER], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: app.poll() is None and app.kill())
        self.assertEqual(read_line(app), "pausing")
        self.assertEqual(switched(racks, 0), 1)

        # Silently, with a wait shorter than the run: nothing changes, the run goes on.
        refused = run(setup_exe(), "/S", "/WAIT=2")
        self.assertEqual(refused.returncode, IN_USE, refused.stderr)
        self.assertIsNone(app.poll(), "the application was closed mid sequence")
        self.assertEqual(switched(racks, 1), 0)
        self.assertEqual(winetest.snapshot(INSTALLED), older)
        self.assertEqual(beside(INSTALLED), [])

        # With a wait long enough, the install goes on once the run has ended: the
        # application quits only then.
        waiting = subprocess.Popen(["wine", str(setup_exe()), "/S", "/WAIT=120"],
                                   env=winetest.without_dll_path(), stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        self.assertTrue(staged())
        (winetest.DATA / "go").touch()  # the pause is over
        self.assertEqual(read_line(app), "ended")
        self.assertEqual(read_line(app), "quit")
        self.assertEqual(app.wait(timeout=60), 0, "the run was cut short")
        self.assertEqual(switched(racks, 1), 1)
        self.assertEqual(waiting.wait(timeout=300), INSTALLED_OK, waiting.stderr.read())
        self.assertNewVersionWhole()
        self.assertEqual(beside(INSTALLED), [])

    def test_upgrade_while_a_scheduled_run_goes_on(self):
        """A scheduled run is qx7dctlw.exe from the install folder (the windowless twin
        of qx7dctl that the schedules' tasks start): the installer waits for it too."""
        older = make_older(INSTALLED)
        racks = self.bridges_in_sequence()
        run_ = subprocess.Popen(["wine", str(INSTALLED / "qx7dctlw.exe"), "sequence", "on",
                                 "--pause", "60"], env=winetest.without_dll_path(),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: run_.poll() is None and run_.kill())
        deadline = time.monotonic() + 120
        while switched(racks, 0) == 0 and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertEqual(switched(racks, 0), 1, "the scheduled run did not start")

        refused = run(setup_exe(), "/S", "/WAIT=1")
        self.assertEqual(refused.returncode, IN_USE, refused.stderr)
        self.assertEqual(winetest.snapshot(INSTALLED), older)
        self.assertEqual(beside(INSTALLED), [])
        self.assertIsNone(run_.poll(), "the installer ended the scheduled run")
        self.assertEqual(switched(racks, 1), 0)

        # Ended (as the task's limit ends it), the run lets the install through.
        ended = winetest.wine("taskkill", "/f", "/im", "qx7dctlw.exe", timeout=120)
        self.assertEqual(ended.returncode, 0, ended.stderr)
        run_.wait(timeout=120)
        installed = run(setup_exe(), "/S", "/WAIT=60")
        self.assertEqual(installed.returncode, INSTALLED_OK, installed.stderr)
        self.assertNewVersionWhole()

    def test_install_elsewhere_moves_the_old_install(self):
        # A schedule made with the older install: its task starts that install's qx7dctl.
        ctl = INSTALLED / "qx7dctl.exe"
        added = run(ctl, "schedule", "add", "--do", "on", "--days", "daily", "--at", "07:30")
        self.assertEqual(added.returncode, 0, added.stderr)
        entry_id = added.stdout.decode().strip()
        tasks = list(winetest.TASKS.glob(f"qx7d-schedule-*{entry_id}"))
        self.assertEqual(len(tasks), 1, "no task for the schedule")
        task = tasks[0]
        # Wine's Task Scheduler keeps no command of a task: that the installer registered
        # the task again for the program's new place shows in a task that was missing
        # being there again.
        task.unlink()
        schedules = (winetest.DATA / "schedules.json").read_bytes()
        self.assertTrue(winetest.DESKTOP.is_file())

        # A folder that holds other files is not the program's to swap: refused, and
        # left as it was.
        tools = winetest.PREFIX / "drive_c" / "Tools"
        tools.mkdir()
        (tools / "notes.txt").write_text("a venue's own file")
        refused = run(setup_exe(), "/S", r"/D=C:\Tools")
        self.assertEqual(refused.returncode, FAILED, refused.stderr)
        self.assertEqual(sorted(p.name for p in tools.parent.iterdir() if "Tools" in p.name),
                         ["Tools"])
        self.assertEqual([p.name for p in tools.iterdir()], ["notes.txt"])
        self.assertEqual(winetest.uninstall_entry().get("InstallLocation"), INSTALLED_WINDOWS)

        elsewhere_windows = r"C:\QX7D-다른곳"
        elsewhere = winetest.PREFIX / "drive_c" / "QX7D-다른곳"
        moved = run(setup_exe(), "/S", "/NODESKTOP", "/D=" + elsewhere_windows)
        self.assertEqual(moved.returncode, INSTALLED_OK, moved.stderr)
        winetest.wait_for_wine()
        self.assertNewVersionWhole(elsewhere)
        self.assertFalse(INSTALLED.exists(), "the older install's folder was left")
        self.assertEqual([p.name for p in elsewhere.parent.iterdir() if "QX7D" in p.name],
                         ["QX7D-다른곳"])
        self.assertEqual([p.name for p in winetest.PROGRAMS.iterdir() if "QX7D" in p.name], [])
        entry = winetest.uninstall_entry()
        self.assertEqual(entry.get("InstallLocation"), elsewhere_windows)
        self.assertTrue(shortcut_points_at(winetest.START_MENU, elsewhere_windows))
        self.assertFalse(winetest.DESKTOP.exists(), "/NODESKTOP left a desktop shortcut")
        # The tasks were registered again, to start the program where it is now.
        self.assertTrue(task.is_file(), "the schedules' tasks were not registered again")

        # Uninstalled: the tasks go, the schedules stay with the data.
        removed = run(elsewhere / "Uninstall.exe", "/S")
        self.assertEqual(removed.returncode, 0, removed.stderr)
        winetest.wait_for_wine()
        self.assertFalse(elsewhere.exists())
        self.assertEqual(winetest.uninstall_entry(), {})
        self.assertFalse(winetest.START_MENU.exists())
        self.assertEqual((winetest.DATA / "schedules.json").read_bytes(), schedules)
        self.assertFalse(task.exists(), "the uninstaller left the schedule's task")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + [f"Upgrade.{TEST}"], verbosity=2)

#!/usr/bin/env python3
"""qx7d.exe in a real window under Wine (Qt's windows platform plugin), on the virtual X
display this runs on, with two of this machine's simulated bridges saved under Korean
nicknames. Its home screen is photographed for the gallery ("Windows (Wine)"). Its
--help with nowhere to print, in a message box. And where its window opens on a desktop
smaller than it, with a taskbar: above the taskbar, the first time and when put back.

Wine has no Malgun Gothic, the font the program asks for on Windows: the prefix gets
Wine's replacement of it by Noto Sans CJK KR, so the Korean text is drawn as on Windows,
in a font of this machine.

    window_test.py QX7D_EXE QX7D_SIM PICTURE.png"""

import json
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import time
import unittest

import winetest

APP, SIM, PICTURE = sys.argv[1:4]


def x_window(name, bound=90):
    """The X window whose title is name, once it is there."""
    deadline = time.monotonic() + bound
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--name", f"^{name}$"],
                               stdout=subprocess.PIPE, text=True).stdout.split()
        if found:
            return found[0]
        time.sleep(0.5)
    return None


def x_picture(window, path, bound=60):
    """A picture of an X window into path. A window just mapped may refuse to be read
    for a moment ("Resource temporarily unavailable" on a busy machine): asked again
    until bound seconds have passed."""
    end = time.monotonic() + bound
    while True:
        done = subprocess.run(["/usr/bin/import", "-window", window, path],
                              stderr=subprocess.PIPE, text=True, timeout=bound)
        if done.returncode == 0:
            return
        if time.monotonic() > end:
            raise AssertionError(f"no picture of window {window}: {done.stderr.strip()}")
        time.sleep(0.5)


def x_children(parent):
    """The X windows directly inside parent: (name, x, y, width, height) each, the
    position relative to parent."""
    tree = subprocess.run(["xwininfo", "-children", "-id", parent], stdout=subprocess.PIPE,
                          text=True, check=True, timeout=30).stdout
    found = []
    for line in tree.splitlines():
        shape = re.match(r'\s+0x[0-9a-f]+ (?:"([^"]*)"|\(has no name\)).*?'
                         r'(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s', line)
        if shape:
            name, w, h, x, y = shape.groups()
            found.append((name or "", int(x), int(y), int(w), int(h)))
    return found


class Placement(unittest.TestCase):
    """qx7d.exe on Wine's desktop with its taskbar ("shell"), 1024×600: smaller than the
    window's 440×780. Wine frames the window as Windows does; the window, frame and
    all, lies on the desktop above the taskbar."""

    WIDTH, HEIGHT = 1024, 600
    TITLE = "전원 장치 관리 - QX7D"

    def setUp(self):
        self.work = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.work.cleanup()

    def opened(self, saved):
        """Starts the application with saved as the settings' "window" (none: the first
        start) and returns the window's rectangle and the room above the taskbar."""
        winetest.DATA.mkdir(parents=True, exist_ok=True)
        settings = winetest.DATA / "settings.json"
        if saved is None:
            settings.unlink(missing_ok=True)
        else:
            settings.write_text(json.dumps({"window": saved}), encoding="utf-8")
        winetest.wait_for_wine()
        env = dict(os.environ)
        env.pop("QT_QPA_PLATFORM", None)
        app = subprocess.Popen(
            ["wine", "explorer", f"/desktop=shell,{self.WIDTH}x{self.HEIGHT}", APP], env=env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            desktop = x_window("shell - Wine desktop")
            self.assertIsNotNone(desktop, "no Wine desktop window appeared")
            window = taskbar = None
            deadline = time.monotonic() + 90
            while time.monotonic() < deadline and not (window and taskbar):
                children = x_children(desktop)
                window = next((c for c in children if c[0] == self.TITLE), None)
                # Wine's taskbar: as wide as the desktop, along its bottom.
                taskbar = next((c for c in children if c[3] == self.WIDTH and c[4] < 100
                                and c[2] + c[4] == self.HEIGHT), None)
                time.sleep(0.5)
            self.assertIsNotNone(window, "the application's window did not appear")
            self.assertIsNotNone(taskbar, "no taskbar on Wine's desktop")
            # Where it is once it has been shown a moment: nothing moves it later.
            time.sleep(2)
            window = next(c for c in x_children(desktop) if c[0] == self.TITLE)
            quit_ = winetest.wine(APP, "--quit", timeout=60)
            self.assertEqual(quit_.returncode, 0, quit_.stderr)
            app.wait(timeout=60)
            return window[1:], (0, 0, self.WIDTH, taskbar[2])
        finally:
            if app.poll() is None:
                app.kill()
                app.wait()

    def assertAbove(self, rect, room):
        x, y, w, h = rect
        self.assertTrue(x >= room[0] and y >= room[1] and x + w <= room[2] and y + h <= room[3],
                        f"window {w}x{h}+{x}+{y} not within {room[2]}x{room[3]}")

    def test_the_first_window_above_the_taskbar(self):
        rect, room = self.opened(None)
        self.assertAbove(rect, room)
        # As tall as there is room for: the frame and a few pixels' margin of the estimate.
        self.assertGreater(rect[3], room[3] - 60)

    def test_a_saved_window_larger_than_the_desktop(self):
        rect, room = self.opened({"x": 0, "y": 0, "width": 30000, "height": 30000,
                                  "maximized": False})
        self.assertAbove(rect, room)

    def test_a_saved_window_off_the_desktop(self):
        rect, room = self.opened({"x": 5000, "y": 4000, "width": 400, "height": 500,
                                  "maximized": False})
        self.assertAbove(rect, room)


class Window(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.peers = winetest.Peers(SIM, self.work.name)

    def tearDown(self):
        self.peers.stop()
        self.work.cleanup()

    def test_home_screen_in_a_real_window(self):
        stage, stage_record = self.peers.sim("qx7d-1f", "127.0.0.1:0", "--power", "on",
                                             "--use", "85")
        amp, amp_record = self.peers.sim("qx7d-2f", "127.0.0.1:0", "--power", "off")
        winetest.DATA.mkdir(parents=True, exist_ok=True)
        (winetest.DATA / "devices.json").write_text(json.dumps(
            [{"ip": stage, "name": "qx7d-1f", "nick": "1층 무대", "version": "", "key": ""},
             {"ip": amp, "name": "qx7d-2f", "nick": "2층 앰프", "version": "", "key": ""}],
            ensure_ascii=False), encoding="utf-8")
        subprocess.run(["wine", "reg", "add", r"HKCU\Software\Wine\Fonts\Replacements",
                        "/v", "Malgun Gothic", "/t", "REG_SZ", "/d", "Noto Sans CJK KR", "/f"],
                       check=True, capture_output=True, timeout=120)

        # A desktop of Wine's own draws the window's frame as Windows does.
        env = dict(os.environ)
        env.pop("QT_QPA_PLATFORM", None)
        app = subprocess.Popen(["wine", "explorer", "/desktop=QX7D,480x860", APP], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            desktop = x_window("QX7D - Wine desktop")
            self.assertIsNotNone(desktop, "no Wine desktop window appeared")
            # The home list has shown both bridges once each has answered twice.
            deadline = time.monotonic() + 120
            while time.monotonic() < deadline and not all(
                    [c for _, c in winetest.Peers.commands(r)].count("SRsZ") >= 2
                    for r in (stage_record, amp_record)):
                time.sleep(0.5)
            for record in (stage_record, amp_record):
                self.assertGreaterEqual(
                    [c for _, c in winetest.Peers.commands(record)].count("SRsZ"), 2)
            time.sleep(1)
            pathlib.Path(PICTURE).parent.mkdir(parents=True, exist_ok=True)
            # The window and its frame, without the desktop around them.
            x_picture(desktop, PICTURE)
            desktop_colour = subprocess.run(
                ["/usr/bin/convert", PICTURE, "-format", "%[pixel:p{479,859}]", "info:"],
                stdout=subprocess.PIPE, text=True, check=True).stdout
            subprocess.run(["/usr/bin/convert", PICTURE, "-bordercolor", desktop_colour,
                            "-border", "1", "-trim", "+repage", PICTURE], check=True,
                           timeout=60)
            # Mostly the theme's dark surface, with text and cards on it.
            colours = subprocess.run(
                ["/usr/bin/convert", PICTURE, "-format", "%k %[fx:mean]", "info:"],
                stdout=subprocess.PIPE, text=True, check=True).stdout.split()
            self.assertGreater(int(colours[0]), 200, "a picture of few colours: no text")
            self.assertLess(float(colours[1]), 0.35, "not the dark home screen")
            self.assertIsNone(app.poll(), "the application ended")

            quit_ = winetest.wine(APP, "--quit", timeout=60)
            self.assertEqual(quit_.returncode, 0, quit_.stderr)
            app.wait(timeout=60)
        finally:
            if app.poll() is None:
                app.kill()
                app.wait()

    def test_help_in_a_message_box(self):
        """Started with nowhere to print (from Explorer, or with "start" at a console),
        --help answers in a message box, and the program ends with exit status 0 once the
        box is closed; nothing reaches the console that started it."""
        env = dict(os.environ)
        env.pop("QT_QPA_PLATFORM", None)
        app = subprocess.Popen(["wine", "start", "/wait", "/unix", APP, "--help"], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            box = x_window("QX7D")
            self.assertIsNotNone(box, "no message box appeared")
            picture = str(pathlib.Path(PICTURE).with_name("help-windows-wine.png"))
            pathlib.Path(picture).parent.mkdir(parents=True, exist_ok=True)
            x_picture(box, picture)
            width, height = subprocess.run(
                ["/usr/bin/convert", picture, "-format", "%w %h", "info:"],
                stdout=subprocess.PIPE, text=True, check=True).stdout.split()
            # The whole help, taller than wide: not a one-line message.
            self.assertGreater(int(height), int(width))
            self.assertIsNone(app.poll(), "the program ended with its box open")
            subprocess.run(["xdotool", "key", "--window", box, "Return"], check=True,
                           timeout=30)
            self.assertEqual(app.wait(timeout=60), 0)
            self.assertEqual(app.stdout.read(), b"")
        finally:
            if app.poll() is None:
                app.kill()
                app.wait()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)

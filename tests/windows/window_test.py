#!/usr/bin/env python3
"""qx7d.exe in a real window under Wine (Qt's windows platform plugin), on the virtual X
display this runs on, with two of this machine's simulated bridges saved under Korean
nicknames. Its home screen is photographed for the gallery ("Windows (Wine)"). And its
--help with nowhere to print, in a message box.

Wine has no Malgun Gothic, the font the program asks for on Windows: the prefix gets
Wine's replacement of it by Noto Sans CJK KR, so the Korean text is drawn as on Windows,
in a font of this machine.

    window_test.py QX7D_EXE QX7D_SIM PICTURE.png"""

import json
import os
import pathlib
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
            subprocess.run(["/usr/bin/import", "-window", desktop, PICTURE], check=True,
                           timeout=60)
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
            subprocess.run(["/usr/bin/import", "-window", box, picture], check=True, timeout=60)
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

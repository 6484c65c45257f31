#!/usr/bin/env python3
"""qx7dctl at a terminal, as a person types at it: Korean text comes out right, and
save-router asks for the password, takes it in Korean and does not show it. The
terminal is a pseudo-terminal this test drives; with --wine, qx7dctl.exe runs under
Wine, whose console then reads and writes that terminal.

    console_test.py [--wine] QX7DCTL QX7D_SIM"""

import json
import os
import pathlib
import pty
import re
import select
import sys
import tempfile
import termios
import time
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "journeys"))
from peers import Peers  # noqa: E402

WINE = sys.argv[1] == "--wine"
CTL, SIM = sys.argv[2:4] if WINE else sys.argv[1:3]
NICK = "2층 앰프"
NETWORK = "우리집"
PASSWORD = "비밀번호 123"


def squeezed(text):
    return re.sub(rb"\s+", b"", text)


def hex_text(text):
    return text.encode("utf-8").hex().upper()


class Terminal:
    """One run of qx7dctl with a pseudo-terminal as its standard input and output."""

    def __init__(self, *arguments, env):
        command = (["wine", CTL] if WINE else [CTL]) + list(arguments)
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                os.execvpe(command[0], command, env)
            finally:
                os._exit(127)
        self.seen = b""

    def read_until(self, wanted, bound=60):
        deadline = time.monotonic() + bound
        while wanted not in self.text() and time.monotonic() < deadline:
            if self._read(0.2) is False:
                break
        return wanted in self.text()

    def text(self, since=0):
        """What the terminal shows, as UTF-8, without its control sequences. Wine's
        console draws through them: a cursor moved right stands for spaces."""
        shown = re.sub(rb"\x1b\[(\d*)C", lambda m: b" " * int(m.group(1) or 1), self.seen[since:])
        shown = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", shown)
        return shown.replace(b"\r", b"")

    def wait_for_quiet_input(self, bound=60):
        """Waits until the terminal no longer echoes what is typed: the program reads
        the secret. (Under Wine the console takes the terminal over only when it reads,
        and drops what was typed before; a person types after that, and so does this.)"""
        deadline = time.monotonic() + bound
        while termios.tcgetattr(self.fd)[3] & termios.ECHO and time.monotonic() < deadline:
            if self._read(0.05) is False:
                break
        return not termios.tcgetattr(self.fd)[3] & termios.ECHO

    def type(self, text):
        os.write(self.fd, text.encode("utf-8"))

    def finish(self, bound=60):
        """Reads to the end; the exit status (None when it had to be killed)."""
        deadline = time.monotonic() + bound
        while time.monotonic() < deadline:
            closed = self._read(0.2) is False
            pid, status = os.waitpid(self.pid, 0 if closed else os.WNOHANG)
            if pid:
                while self._read(0.1):
                    pass
                os.close(self.fd)
                return os.waitstatus_to_exitcode(status)
        os.kill(self.pid, 9)
        os.waitpid(self.pid, 0)
        os.close(self.fd)
        return None

    def _read(self, wait):
        ready, _, _ = select.select([self.fd], [], [], wait)
        if not ready:
            return None
        try:
            chunk = os.read(self.fd, 4096)
        except OSError:  # the terminal closed with the program
            return False
        self.seen += chunk
        return bool(chunk)


class Console(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        cls.peers = Peers(SIM, cls.work.name)
        cls.address, cls.record = cls.peers.sim("qx7d-hall", "127.0.0.1:0")
        cls.env = dict(os.environ, LC_ALL="C.UTF-8", TERM="xterm")
        if WINE:
            # The Windows programs' APPDATA is the prefix's, whatever the environment says.
            import getpass
            appdata = (pathlib.Path(os.environ["WINEPREFIX"]) / "drive_c" / "users" /
                       getpass.getuser() / "AppData" / "Roaming")
        else:
            appdata = pathlib.Path(cls.work.name) / "appdata"
            cls.env["APPDATA"] = str(appdata)
        (appdata / "QX7D").mkdir(parents=True, exist_ok=True)
        (appdata / "QX7D" / "devices.json").write_text(json.dumps(
            [{"ip": cls.address, "name": "qx7d-hall", "nick": NICK, "version": "", "key": ""}],
            ensure_ascii=False), encoding="utf-8")

    @classmethod
    def tearDownClass(cls):
        cls.peers.stop()
        cls.work.cleanup()

    def test_korean_at_the_terminal(self):
        terminal = Terminal("devices", env=self.env)
        self.assertTrue(terminal.read_until(NICK.encode("utf-8")), terminal.seen)
        self.assertEqual(terminal.finish(), 0, terminal.seen)
        # The line as a person reads it; blanks are the terminal's business.
        self.assertIn(squeezed(f"{NICK}\t{self.address}\tqx7d-hall".encode("utf-8")),
                      squeezed(terminal.text()))

    def test_password_asked_in_korean_and_not_shown(self):
        terminal = Terminal("save-router", NICK, NETWORK, env=self.env)
        prompt = f"Password for {NETWORK}: ".encode("utf-8")
        self.assertTrue(terminal.read_until(prompt), terminal.seen)
        self.assertTrue(terminal.wait_for_quiet_input(), "what is typed would be shown")
        shown = len(terminal.seen)
        terminal.type(PASSWORD + "\r")
        self.assertEqual(terminal.finish(), 0, terminal.seen)
        self.assertNotIn(PASSWORD.split()[0].encode("utf-8"), terminal.text(shown))
        commands = [command for _, command in Peers.commands(self.record)]
        self.assertIn(f"SW@W{hex_text(NETWORK)},{hex_text(PASSWORD)}Z", commands)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)

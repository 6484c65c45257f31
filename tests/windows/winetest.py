"""What the tests of the Windows programs share: running a Windows program under Wine
in the test's prefix (scripts/windows/wine-run sets WINEPREFIX, WINEPATH and the rest),
the Windows user's folders inside that prefix, and this machine's simulated bridges
(Peers, from the journeys)."""

import getpass
import hashlib
import os
import pathlib
import pty
import re
import select
import subprocess
import sys
import tempfile
import termios
import time

# This machine's simulated bridges and broker, as the journeys start them.
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "journeys"))
from peers import Peers  # noqa: E402,F401

PREFIX = pathlib.Path(os.environ["WINEPREFIX"])
USER_DIR = PREFIX / "drive_c" / "users" / getpass.getuser()
APPDATA = USER_DIR / "AppData" / "Roaming"
LOCALAPPDATA = USER_DIR / "AppData" / "Local"
DATA = APPDATA / "QX7D"  # the registry folder of the Windows programs


def wine(program, *arguments, env=None, **options):
    """Runs a Windows program to its end; the CompletedProcess, output as bytes."""
    options.setdefault("stdout", subprocess.PIPE)
    options.setdefault("stderr", subprocess.PIPE)
    options.setdefault("timeout", 120)
    return subprocess.run(["wine", str(program), *map(str, arguments)], env=env, **options)


def without_dll_path():
    """The environment without the build's DLL folders: a program finds only what lies
    beside it, as on a computer it was installed on."""
    env = dict(os.environ)
    env.pop("WINEPATH", None)
    return env


def wait_for_wine():
    """Waits until every Windows program of the prefix has ended."""
    subprocess.run(["wineserver", "-w"], timeout=300, check=False)


def windows_path(path):
    """This machine's path as the Windows programs see it (drive Z:)."""
    return "Z:" + str(path).replace("/", "\\")


# What an install leaves in the Windows user's profile.
PROGRAMS = LOCALAPPDATA / "Programs"
INSTALLED = PROGRAMS / "QX7D"
START_MENU = APPDATA / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "QX7D.lnk"
DESKTOP = USER_DIR / "Desktop" / "QX7D.lnk"
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\QX7D"
# Task Scheduler's root folder, as Wine keeps it: a file per task.
TASKS = PREFIX / "drive_c" / "windows" / "system32" / "tasks"


def files_under(folder):
    return sorted(str(p.relative_to(folder)) for p in folder.rglob("*") if p.is_file())


def snapshot(folder):
    """Every file of a folder with its bytes' digest."""
    return {name: hashlib.sha256((folder / name).read_bytes()).hexdigest()
            for name in files_under(folder)}


def uninstall_entry():
    """The values of the program's uninstall entry for the user (text as it is, numbers
    in hex); empty when there is none. Read through an export, which keeps text that is
    not of the console's code page."""
    with tempfile.TemporaryDirectory() as work:
        exported = pathlib.Path(work) / "entry.reg"
        done = subprocess.run(["wine", "reg", "export", UNINSTALL_KEY, windows_path(exported)],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        if done.returncode != 0 or not exported.is_file():
            return {}
        text = exported.read_bytes().decode("utf-16")
    entry = {}
    for name, value in re.findall(r'^"((?:[^"\\]|\\.)*)"=(.*?)\r?$', text, re.M):
        if value.startswith('"'):
            value = re.sub(r"\\(.)", r"\1", value[1:-1])
        entry[re.sub(r"\\(.)", r"\1", name)] = value
    return entry


class HeldProgram:
    """A Windows program held open at a terminal, as a person leaves a prompt waiting:
    qx7dctl's save-router asking for a password. Wine's console turns the terminal's
    echo off once the program reads the secret: by then it has loaded everything it
    runs on."""

    def __init__(self, ctl, env=None):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                command = ["wine", str(ctl), "save-router", "127.0.0.1:9", "net"]
                os.execvpe("wine", command, env if env is not None else os.environ)
            finally:
                os._exit(127)
        self.status = None

    def reading(self, bound=120):
        deadline = time.monotonic() + bound
        while termios.tcgetattr(self.fd)[3] & termios.ECHO and time.monotonic() < deadline:
            if not self._drain(0.1):
                return False
        return not termios.tcgetattr(self.fd)[3] & termios.ECHO

    def running(self):
        if self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = os.waitstatus_to_exitcode(status)
        return self.status is None

    def release(self, bound=120):
        """Answers the prompt (an open network, for a bridge nobody answers at) and
        waits for the program to end; whether it ended."""
        os.write(self.fd, b"\r")
        deadline = time.monotonic() + bound
        while self.running() and time.monotonic() < deadline:
            self._drain(0.2)
        if self.running():
            os.kill(self.pid, 9)
            os.waitpid(self.pid, 0)
            self.status = -9
        os.close(self.fd)
        return self.status != -9

    def _drain(self, wait):
        ready, _, _ = select.select([self.fd], [], [], wait)
        if ready:
            try:
                return bool(os.read(self.fd, 4096))
            except OSError:
                return False
        return True

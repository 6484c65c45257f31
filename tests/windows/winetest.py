"""What the tests of the Windows programs share: running a Windows program under Wine
in the test's prefix (scripts/windows/wine-run sets WINEPREFIX, WINEPATH and the rest),
the Windows user's folders inside that prefix, and this machine's simulated bridges
(Peers, from the journeys)."""

import getpass
import os
import pathlib
import subprocess
import sys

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

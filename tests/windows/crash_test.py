#!/usr/bin/env python3
"""qx7d.exe crashed on purpose under Wine, from outside (crash_thread.exe starts a thread
at address 0 in it, or at the C runtime's abort()): the crash leaves a minidump in
%LOCALAPPDATA%\\QX7D\\crashes (for the access violation, with that exception), of a
process whose modules include qx7d.exe, and the next start notes it as told; the one
after has nothing new.

    crash_test.py QX7D_EXE CRASH_THREAD_EXE"""

import os
import re
import shutil
import struct
import subprocess
import sys
import time
import unittest

import winetest

APP, CRASH = sys.argv[1:3]
CRASHES = winetest.LOCALAPPDATA / "QX7D" / "crashes"
LOCK = winetest.DATA / "application.lock"

EXCEPTION_STREAM, MODULE_LIST_STREAM, THREAD_LIST_STREAM = 6, 4, 3
ACCESS_VIOLATION = 0xC0000005


def environment():
    env = dict(os.environ)
    env["WINEQT_QPA_PLATFORM"] = "offscreen"
    return env


def wait_for(what, bound=90):
    deadline = time.monotonic() + bound
    while time.monotonic() < deadline:
        if what():
            return True
        time.sleep(0.2)
    return what()


def minidump(path):
    """The streams of a minidump: {type: bytes}, and the whole file."""
    data = path.read_bytes()
    signature, _, count, directory = struct.unpack_from("<4sIII", data, 0)
    if signature != b"MDMP":
        raise AssertionError(f"{path.name} is not a minidump")
    streams = {}
    for i in range(count):
        kind, size, rva = struct.unpack_from("<III", data, directory + 12 * i)
        streams[kind] = data[rva:rva + size]
    return streams, data


def module_names(streams, data):
    listing = streams[MODULE_LIST_STREAM]
    (count,) = struct.unpack_from("<I", listing, 0)
    names = []
    for i in range(count):
        # MINIDUMP_MODULE is 108 bytes; its name's offset in the file is at 20.
        (name_rva,) = struct.unpack_from("<I", listing, 4 + 108 * i + 20)
        (length,) = struct.unpack_from("<I", data, name_rva)
        names.append(data[name_rva + 4:name_rva + 4 + length].decode("utf-16-le"))
    return names


class Crash(unittest.TestCase):
    def setUp(self):
        # Each test's crash is the only one.
        winetest.wait_for_wine()
        shutil.rmtree(CRASHES, ignore_errors=True)
        LOCK.unlink(missing_ok=True)

    def started(self):
        """qx7d.exe running, past the start of main(): it holds the registry's lock. Its
        Windows process id, from the lock."""
        winetest.DATA.mkdir(parents=True, exist_ok=True)
        app = subprocess.Popen(["wine", APP], env=environment(), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: app.poll() is None and (app.kill(), app.wait()))
        self.assertTrue(wait_for(lambda: LOCK.exists() and LOCK.read_text().strip()),
                        "the application did not start")
        return app, int(LOCK.read_text().splitlines()[0])

    def quit(self, app):
        quit_ = winetest.wine(APP, "--quit", env=environment(), timeout=120)
        self.assertEqual(quit_.returncode, 0, quit_.stderr)
        self.assertEqual(app.wait(timeout=60), 0)

    def crashed(self, *how):
        """qx7d.exe started and crashed by crash_thread.exe; its one minidump, read."""
        app, pid = self.started()
        self.assertFalse(list(CRASHES.glob("*.dmp")) if CRASHES.exists() else [])
        crash = winetest.wine(CRASH, pid, *how, timeout=60)
        self.assertEqual(crash.returncode, 0, crash.stderr)
        self.assertNotEqual(app.wait(timeout=120), 0)
        dumps = sorted(CRASHES.glob("*.dmp"))
        self.assertEqual(len(dumps), 1, dumps)
        self.assertRegex(dumps[0].name, rf"^qx7d-\d{{8}}-\d{{6}}-{pid}\.dmp$")
        streams, data = minidump(dumps[0])
        self.assertIn(THREAD_LIST_STREAM, streams)
        self.assertTrue(any(re.search(r"(^|\\)qx7d\.exe$", n, re.I)
                            for n in module_names(streams, data)),
                        module_names(streams, data))
        return dumps, streams

    def test_an_abort_leaves_a_minidump(self):
        dumps, streams = self.crashed("abort")
        self.assertNotIn(EXCEPTION_STREAM, streams)
        self.told_once(dumps)

    def test_an_access_violation_leaves_a_minidump_told_at_the_next_start(self):
        dumps, streams = self.crashed()
        thread, _, code, _, _, address = struct.unpack_from("<IIIIQQ", streams[EXCEPTION_STREAM])
        self.assertEqual(code, ACCESS_VIOLATION)
        self.assertEqual(address, 0)
        self.told_once(dumps)

    def told_once(self, dumps):
        # The next start tells it: it is noted as told once the window is up.
        LOCK.unlink(missing_ok=True)
        again, _ = self.started()
        told = CRASHES / "told.txt"
        self.assertTrue(wait_for(lambda: told.exists() and dumps[0].name in told.read_text()))
        self.quit(again)
        # The one after has nothing new to tell: the list stays as it was.
        before = told.read_text()
        LOCK.unlink(missing_ok=True)
        third, _ = self.started()
        self.quit(third)
        self.assertEqual(told.read_text(), before)
        self.assertEqual(sorted(CRASHES.glob("*.dmp")), dumps)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)

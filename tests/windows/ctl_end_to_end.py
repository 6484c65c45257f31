#!/usr/bin/env python3
"""qx7dctl.exe under Wine against this machine's simulated bridges on loopback: a
technician's script run on Windows. Its output, redirected to a file or a pipe, is
compared byte for byte with what the Linux qx7dctl prints for the same registry.

    ctl_end_to_end.py QX7DCTL_EXE LINUX_QX7DCTL QX7D_SIM
(run by scripts/windows/wine-run --unix, which sets up the Wine prefix)"""

import json
import os
import subprocess
import sys
import tempfile
import unittest

import winetest

CTL_EXE, LINUX_CTL, SIM = sys.argv[1:4]
NICK = "2층 앰프"  # a Korean nickname


def ctl(*arguments, **options):
    return winetest.wine(CTL_EXE, *arguments, **options)


def linux_ctl(*arguments):
    """The Linux qx7dctl on the same registry folder (APPDATA is its parent)."""
    env = dict(os.environ, APPDATA=str(winetest.APPDATA))
    return subprocess.run([LINUX_CTL, *arguments], env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=60)


class CtlEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        cls.peers = winetest.Peers(SIM, cls.work.name)
        cls.address, cls.record = cls.peers.sim("qx7d-hall", "127.0.0.1:0", "--power", "off",
                                                "--use", "81")

    @classmethod
    def tearDownClass(cls):
        cls.peers.stop()
        cls.work.cleanup()

    def commands(self):
        return [command for _, command in winetest.Peers.commands(self.record)]

    def test_1_add_and_rename(self):
        added = ctl("add", self.address)
        self.assertEqual(added.returncode, 0, added.stderr)
        renamed = ctl("rename", self.address, NICK)
        self.assertEqual(renamed.returncode, 0, renamed.stderr)
        saved = json.loads((winetest.DATA / "devices.json").read_text(encoding="utf-8"))
        self.assertEqual([(d["ip"], d["name"], d["nick"]) for d in saved],
                         [(self.address, "qx7d-hall", NICK)])

    def test_2_list_is_exact_utf8(self):
        expected = linux_ctl("devices")
        self.assertEqual(expected.returncode, 0, expected.stderr)
        self.assertIn(NICK.encode("utf-8"), expected.stdout)
        piped = ctl("devices")
        self.assertEqual(piped.returncode, 0, piped.stderr)
        self.assertEqual(piped.stdout, expected.stdout)
        with tempfile.TemporaryFile() as file:
            to_file = ctl("devices", stdout=file)
            self.assertEqual(to_file.returncode, 0, to_file.stderr)
            file.seek(0)
            self.assertEqual(file.read(), expected.stdout)
        as_json = ctl("devices", "--json")
        self.assertEqual(as_json.stdout, linux_ctl("devices", "--json").stdout)

    def test_3_power_by_korean_nickname(self):
        on = ctl("power", NICK, "on")
        self.assertEqual(on.returncode, 0, on.stderr)
        self.assertIn("SWPZ", self.commands())
        status = ctl("status", NICK)
        self.assertEqual(status.returncode, 0, status.stderr)
        self.assertEqual(status.stdout, linux_ctl("status", NICK).stdout)

    def test_4_sequence_on(self):
        # The sequence as the application's screen saves it; the bridge is on already.
        (winetest.DATA / "sequence.json").write_text(json.dumps(
            {"pause": 0, "bridges": [{"ip": self.address, "name": "qx7d-hall"}]}),
            encoding="utf-8")
        off = ctl("power", NICK, "off")
        self.assertEqual(off.returncode, 0, off.stderr)
        run = ctl("sequence", "on", "--step-limit", "20")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn(NICK.encode("utf-8"), run.stdout)
        self.assertIn(b"confirmed on", run.stdout)

    def test_5_log(self):
        log = ctl("log")
        self.assertEqual(log.returncode, 0, log.stderr)
        self.assertEqual(log.stdout, linux_ctl("log").stdout)
        self.assertEqual(log.stdout.count(NICK.encode("utf-8")), 3, log.stdout.decode())

    def test_6_exit_codes(self):
        dead = ctl("status", "127.0.0.1:9")  # nothing listens there
        self.assertEqual(dead.returncode, 1, dead.stdout + dead.stderr)
        for wrong in (["power", NICK], ["no-such-command"], ["power", NICK, "sideways"]):
            with self.subTest(arguments=wrong):
                usage = ctl(*wrong)
                self.assertEqual(usage.returncode, 2, usage.stdout + usage.stderr)
                self.assertTrue(usage.stderr.endswith(b"see qx7dctl --help\n"), usage.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)

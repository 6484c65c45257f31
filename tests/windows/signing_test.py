#!/usr/bin/env python3
"""scripts/windows/package with a code-signing certificate, as a venue's build signs
its release: every program and library it ships, the uninstaller inside the installer
and the installer itself carry an Authenticode signature that osslsigncode verifies
against the test's own certificate authority, with an RFC 3161 time stamp from a time
stamp server on loopback (openssl ts, behind a small HTTP server of this test). The
installer, installed under Wine, puts exactly the signed files in place and a signed
uninstaller beside them.

    signing_test.py REPOSITORY BUILD_DIR"""

import http.server
import os
import pathlib
import subprocess
import sys
import tempfile
import threading
import unittest

import winetest

REPOSITORY, BUILD = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
PASSWORD = "시험 password 1"
SUBJECT = "QX7D Test Signing"


def openssl(*arguments, cwd):
    subprocess.run(["openssl", *arguments], cwd=cwd, check=True, timeout=120,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def make_certificates(folder):
    """A root authority, a code-signing certificate and a time-stamping one under it."""
    (folder / "ts.cnf").write_text(
        "[ tsa ]\ndefault_tsa = tsa_config\n"
        "[ tsa_config ]\n"
        f"serial = {folder / 'tsaserial'}\n"
        "signer_digest = sha256\n"
        "default_policy = 1.2.3.4.1\n"
        "digests = sha256, sha384, sha512\n"
        "accuracy = secs:1\n"
        "ess_cert_id_chain = no\n"
        "ess_cert_id_alg = sha256\n")
    (folder / "tsaserial").write_text("01\n")
    (folder / "ext.cnf").write_text(
        "[ req ]\ndistinguished_name = dn\nprompt = no\n[ dn ]\nCN = QX7D Test Authority\n"
        "[ ca ]\nbasicConstraints = critical, CA:true\nkeyUsage = critical, keyCertSign, cRLSign\n"
        "[ code ]\nbasicConstraints = CA:false\nkeyUsage = critical, digitalSignature\n"
        "extendedKeyUsage = codeSigning\n"
        "[ tsa ]\nbasicConstraints = CA:false\nkeyUsage = critical, digitalSignature\n"
        "extendedKeyUsage = critical, timeStamping\n")
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out",
            "ca.pem", "-days", "2", "-config", "ext.cnf", "-extensions", "ca", cwd=folder)
    for name, subject, section in (("code", SUBJECT, "code"), ("tsa", "QX7D Test Stamps", "tsa")):
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{name}.key", "-out",
                f"{name}.csr", "-subj", f"/CN={subject}", "-config", "ext.cnf", cwd=folder)
        openssl("x509", "-req", "-in", f"{name}.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                "-CAcreateserial", "-days", "2", "-extfile", "ext.cnf", "-extensions", section,
                "-out", f"{name}.pem", cwd=folder)
    openssl("pkcs12", "-export", "-inkey", "code.key", "-in", "code.pem", "-certfile", "ca.pem",
            "-passout", f"pass:{PASSWORD}", "-out", "code.pfx", cwd=folder)


class StampServer(http.server.ThreadingHTTPServer):
    """An RFC 3161 time-stamp server on loopback: each request is answered by
    "openssl ts -reply" with the test's time-stamping certificate."""

    def __init__(self, folder):
        self.folder = folder
        self.requests = 0
        super().__init__(("127.0.0.1", 0), StampHandler)


class StampHandler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        folder = self.server.folder
        query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with tempfile.TemporaryDirectory(dir=folder) as work:
            (pathlib.Path(work) / "query.tsq").write_bytes(query)
            made = subprocess.run(
                ["openssl", "ts", "-reply", "-config", str(folder / "ts.cnf"), "-queryfile",
                 "query.tsq", "-inkey", str(folder / "tsa.key"), "-signer",
                 str(folder / "tsa.pem"), "-chain", str(folder / "ca.pem"), "-out", "reply.tsr"],
                cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
            reply = (pathlib.Path(work) / "reply.tsr").read_bytes() if made.returncode == 0 else b""
        self.server.requests += 1
        self.send_response(200 if reply else 500)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


def verify(path, folder):
    """osslsigncode's verdict on a file's signature, against the test's authority."""
    return subprocess.run(["osslsigncode", "verify", "-in", str(path), "-CAfile",
                           str(folder / "ca.pem"), "-TSA-CAfile", str(folder / "ca.pem")],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120,
                          text=True, errors="replace")


class Signing(unittest.TestCase):
    def test_signed_package(self):
        work = tempfile.TemporaryDirectory()
        self.addCleanup(work.cleanup)
        folder = pathlib.Path(work.name)
        make_certificates(folder)
        stamps = StampServer(folder)
        threading.Thread(target=stamps.serve_forever, daemon=True).start()
        self.addCleanup(stamps.shutdown)

        package = folder / "package"
        env = {k: v for k, v in os.environ.items() if "proxy" not in k.lower()}
        env.update(QX7D_WINDOWS_BUILD=str(BUILD), QX7D_PACKAGE_DIR=str(package),
                   QX7D_SIGN_PFX=str(folder / "code.pfx"), QX7D_SIGN_PASSWORD=PASSWORD,
                   QX7D_SIGN_TIMESTAMP=f"http://127.0.0.1:{stamps.server_address[1]}/",
                   no_proxy="127.0.0.1", NO_PROXY="127.0.0.1")
        made = subprocess.run([str(REPOSITORY / "scripts" / "windows" / "package"),
                               "--no-build"], env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=900, text=True, errors="replace")
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertNotIn("UNSIGNED", made.stdout + made.stderr)
        # The password reached no command line and no file of the package.
        self.assertNotIn(PASSWORD, made.stdout + made.stderr)

        setup = next(package.glob("QX7D-*-setup.exe"))
        shipped = sorted(p for p in (package / "QX7D").rglob("*")
                         if p.suffix.lower() in (".exe", ".dll"))
        self.assertIn(package / "QX7D" / "qx7d.exe", shipped)
        self.assertIn(package / "QX7D" / "qx7dctl.exe", shipped)
        self.assertTrue(any(p.name == "Qt6Core.dll" for p in shipped))
        for path in shipped + [setup]:
            with self.subTest(file=path.name):
                verdict = verify(path, folder)
                self.assertEqual(verdict.returncode, 0, verdict.stdout)
                self.assertIn(f"CN={SUBJECT}", verdict.stdout)
                self.assertIn("Timestamp Server Signature verification: ok", verdict.stdout)
        # One stamp for each signed file, the uninstaller's among them.
        self.assertEqual(stamps.requests, len(shipped) + 2)

        # Installed, the files are those signed, and the uninstaller is signed too.
        installed = winetest.wine(setup, "/S", env=winetest.without_dll_path(), timeout=300)
        self.assertEqual(installed.returncode, 0, installed.stderr)
        winetest.wait_for_wine()
        for path in shipped:
            relative = path.relative_to(package / "QX7D")
            self.assertEqual((winetest.INSTALLED / relative).read_bytes(), path.read_bytes(),
                             str(relative))
        verdict = verify(winetest.INSTALLED / "Uninstall.exe", folder)
        self.assertEqual(verdict.returncode, 0, verdict.stdout)
        self.assertIn(f"CN={SUBJECT}", verdict.stdout)
        self.assertIn("Timestamp Server Signature verification: ok", verdict.stdout)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)

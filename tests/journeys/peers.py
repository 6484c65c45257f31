"""The journeys' peers: simulated bridges, a relay of our own, and network namespaces.

Everything listens on loopback or inside namespaces that this harness makes and removes;
nothing here can reach this machine's real network."""

import os
import subprocess
import time
import urllib.parse


class PeerFailure(RuntimeError):
    pass


class Peers:
    def __init__(self, sim_binary, work):
        self.sim_binary = sim_binary
        self.work = work
        self.processes = []
        self.namespaces = []
        self.links = []
        self._count = 0

    # -- simulated bridges ----------------------------------------------------------------

    def sim(self, name, listen="127.0.0.1:0", *args, netns=None):
        """Starts one simulated bridge; returns (address, record file)."""
        self._count += 1
        record = os.path.join(self.work, f"{name}-{self._count}.record")
        out_path = os.path.join(self.work, f"{name}-{self._count}.out")
        command = [self.sim_binary, "--listen", listen, "--name", name, "--record", record, *args]
        if netns:
            command = ["ip", "netns", "exec", netns, *command]
        out = open(out_path, "wb")
        process = subprocess.Popen(command, stdout=out, stderr=subprocess.STDOUT)
        self.processes.append(process)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            lines = open(out_path, encoding="utf-8", errors="replace").read().splitlines()
            if "ready" in lines:
                address = next(line.split(" ", 1)[1] for line in lines if line.startswith("listening "))
                return address, record
            if process.poll() is not None:
                break
            time.sleep(0.05)
        raise PeerFailure(f"qx7d-sim {name} did not start: " + open(out_path, errors="replace").read())

    @staticmethod
    def commands(record):
        """The commands a simulated bridge received, in order, as (path, command)."""
        if not os.path.exists(record):
            return []
        found = []
        for line in open(record, encoding="utf-8").read().splitlines():
            parts = line.split("\t")
            if len(parts) >= 4:
                found.append((parts[2], urllib.parse.unquote(parts[3])))
        return found

    # -- the relay ----------------------------------------------------------------------------

    def relay(self):
        """mosquitto over TLS on loopback with a certificate made now; returns (port, cert)."""
        key = os.path.join(self.work, "relay-key.pem")
        cert = os.path.join(self.work, "relay-cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "2", "-subj", "/CN=localhost", "-addext",
                        "subjectAltName=DNS:localhost,IP:127.0.0.1"], check=True, capture_output=True)
        for _ in range(10):
            import socket
            probe = socket.socket()
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
            probe.close()
            conf = os.path.join(self.work, "mosquitto.conf")
            with open(conf, "w") as f:
                f.write("per_listener_settings false\nallow_anonymous true\npersistence false\n")
                if os.geteuid() == 0:
                    f.write("user root\n")
                f.write(f"listener {port} 127.0.0.1\ncertfile {cert}\nkeyfile {key}\n")
            log = open(os.path.join(self.work, "mosquitto.log"), "wb")
            process = subprocess.Popen(["mosquitto", "-c", conf], stdout=log, stderr=subprocess.STDOUT)
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline and process.poll() is None:
                try:
                    socket.create_connection(("127.0.0.1", port), 0.2).close()
                    self.processes.append(process)
                    return port, cert
                except OSError:
                    time.sleep(0.05)
            process.kill()
            process.wait()
        raise PeerFailure("mosquitto did not start")

    # -- network namespaces ----------------------------------------------------------------

    def namespace(self, tag, local_cidr, peer_cidrs):
        """A namespace joined to ours by a veth pair: our end gets local_cidr, the peer's
        end every address of peer_cidrs. Returns the namespace's name."""
        name = f"qx7dj-{tag}-{os.getpid()}"
        ours = f"qj{tag[:4]}{os.getpid() % 10000}"
        theirs = ours + "p"
        self._ip("netns", "add", name)
        self.namespaces.append(name)
        self._ip("link", "add", ours, "type", "veth", "peer", "name", theirs, "netns", name)
        self.links.append(ours)
        self._ip("addr", "add", local_cidr, "dev", ours)
        self._ip("link", "set", ours, "up")
        for cidr in peer_cidrs:
            self._ip("-n", name, "addr", "add", cidr, "dev", theirs)
        self._ip("-n", name, "link", "set", theirs, "up")
        self._ip("-n", name, "link", "set", "lo", "up")
        return name

    def drop_namespace(self, name):
        """Removes the namespace and our end of its veth pair (the bridges in it should
        have been stopped first)."""
        self._ip("netns", "del", name, check=False)
        if name in self.namespaces:
            index = self.namespaces.index(name)
            link = self.links.pop(index)
            self.namespaces.pop(index)
            # The pair goes with the namespace, sometimes a moment later; take our end now.
            if subprocess.run(["ip", "link", "show", link], capture_output=True).returncode == 0:
                self._ip("link", "del", link, check=False)

    @staticmethod
    def _ip(*args, check=True):
        result = subprocess.run(["ip", *args], capture_output=True, text=True)
        if check and result.returncode != 0:
            raise PeerFailure(f"ip {' '.join(args)}: {result.stderr.strip()}")

    # -- the end ------------------------------------------------------------------------------

    def stop(self):
        for process in self.processes:
            if process.poll() is None:
                process.terminate()
        for process in self.processes:
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self.processes.clear()
        for name in list(self.namespaces):
            self.drop_namespace(name)

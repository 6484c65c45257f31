#!/usr/bin/env python3
"""Starts this machine's test peers (qx7d-sim, mosquitto, openssl) for Windows test
programs running under Wine.

Wine starts a Unix program from a Windows one, but hands back no process handle and no
pipes: a Windows test could neither read the simulator's "ready" line nor wait for it
to end. So a Windows test starts qx7d-peer.exe in its place, which connects here over
loopback and relays: its arguments start the program here, the program's output comes
back as its own output, its exit code as its own, and when its standard input closes,
or the connection drops because it was killed, the program here is ended.

    peer_host.py --ready-file FILE --program NAME=PATH [--program NAME=PATH...]

Listens on 127.0.0.1 at a free port, writes "PORT TOKEN" into FILE once it listens,
and serves until it is terminated. Only the named programs can be started, and only
by a client that knows the token.

Frames, both ways: one type byte, a 4-byte big-endian length, the payload.
  to the host:   S start (JSON: token, program, arguments)  I input bytes
                 C input closed (the program is asked to end)  K kill
  to the client: P started (pid)  F failed (why)  O output  E error output
                 X ended (JSON: code, signal)
"""

import argparse
import asyncio
import json
import os
import secrets
import shutil
import signal
import struct
import sys


def frame(kind, payload=b""):
    return kind + struct.pack(">I", len(payload)) + payload


async def read_frame(reader):
    head = await reader.readexactly(5)
    (size,) = struct.unpack(">I", head[1:])
    return head[:1], await reader.readexactly(size)


class Host:
    def __init__(self, programs, token):
        self.programs = programs
        self.token = token
        self.children = set()

    async def serve(self, reader, writer):
        child = None
        try:
            kind, payload = await read_frame(reader)
            request = json.loads(payload) if kind == b"S" else {}
            if not secrets.compare_digest(str(request.get("token", "")), self.token):
                return
            program = self.programs.get(request.get("program"))
            if program is None:
                writer.write(frame(b"F", b"not a peer program"))
                return
            try:
                child = await asyncio.create_subprocess_exec(
                    program, *request.get("arguments", []),
                    stdin=asyncio.subprocess.PIPE, stdout=asyncio.subprocess.PIPE,
                    stderr=asyncio.subprocess.PIPE, start_new_session=True)
            except OSError as error:
                writer.write(frame(b"F", str(error).encode()))
                return
            self.children.add(child)
            writer.write(frame(b"P", str(child.pid).encode()))
            await writer.drain()

            async def pump(stream, kind):
                while chunk := await stream.read(65536):
                    writer.write(frame(kind, chunk))
                    await writer.drain()

            async def commands():
                while True:
                    try:
                        kind, payload = await read_frame(reader)
                    except (asyncio.IncompleteReadError, ConnectionError):
                        kind = b"K"  # the client is gone: so is its program
                    if kind == b"I" and child.stdin:
                        child.stdin.write(payload)
                    elif kind == b"C":
                        child.send_signal(signal.SIGTERM)
                    elif kind == b"K":
                        child.kill()
                        return

            pumps = asyncio.gather(pump(child.stdout, b"O"), pump(child.stderr, b"E"))
            listening = asyncio.ensure_future(commands())
            await pumps
            code = await child.wait()
            listening.cancel()
            ended = {"code": code if code >= 0 else 128 - code, "signal": max(0, -code)}
            writer.write(frame(b"X", json.dumps(ended).encode()))
            await writer.drain()
        except (asyncio.IncompleteReadError, ConnectionError):
            pass
        finally:
            if child is not None:
                if child.returncode is None:
                    child.kill()
                    await child.wait()
                self.children.discard(child)
            writer.close()

    def end_all(self):
        for child in list(self.children):
            if child.returncode is None:
                child.kill()


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ready-file", required=True)
    parser.add_argument("--program", action="append", default=[])
    options = parser.parse_args()
    programs = {}
    for entry in options.program:
        name, _, path = entry.partition("=")
        found = shutil.which(path or name)
        if found:
            programs[name] = found

    host = Host(programs, secrets.token_hex(16))
    server = await asyncio.start_server(host.serve, "127.0.0.1", 0)
    port = server.sockets[0].getsockname()[1]
    part = options.ready_file + ".part"
    with open(part, "w") as f:
        f.write(f"{port} {host.token}\n")
    os.replace(part, options.ready_file)

    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for s in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(s, stop.set)
    await stop.wait()
    server.close()
    host.end_all()


if __name__ == "__main__":
    sys.exit(asyncio.run(main()))

"""Starts the simulator for a self-test on a loopback address of its own.

The address is taken with the lock files that the end-to-end harness uses, so the
self-test never shares one with a test running at the same time.
"""
import fcntl
import json
import os
import random
import shutil
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SIMULATOR = os.path.join(os.path.dirname(HERE), "zentag_sim.py")
LOCK_DIR = os.environ.get("ZENTAG_LOOPBACK_LOCK_DIR") or "/tmp/zentag-loopback-locks"


class LoopbackLock:
    def __init__(self):
        try:
            os.mkdir(LOCK_DIR, 0o1777)
            os.chmod(LOCK_DIR, 0o1777)  # shared by every user: not narrowed by the umask
        except FileExistsError:
            pass
        hosts = list(range(2, 255))
        random.shuffle(hosts)
        for host in hosts:
            fd = os.open(os.path.join(LOCK_DIR, "%d.lock" % host), os.O_RDWR | os.O_CREAT, 0o666)
            try:
                os.fchmod(fd, 0o666)  # another user's runs take the same addresses
            except OSError:
                pass
            try:
                fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except OSError:
                os.close(fd)
                continue
            self.fd = fd
            self.address = "127.0.0.%d" % host
            return
        raise RuntimeError("no free loopback address")

    def release(self):
        os.close(self.fd)


class SimProcess:
    def __init__(self, usb=False, config=None, scale=None):
        self.lock = LoopbackLock()
        self.address = self.lock.address
        self.root = tempfile.mkdtemp(prefix="zsim-test-")
        self.state = os.path.join(self.root, "state")
        root = os.geteuid() == 0
        self.ports = {"tcp": 9100 if root else 19100, "https": 443 if root else 10443,
                      "snmp": 161 if root else 10161}
        args = [sys.executable, SIMULATOR, "--address", self.address, "--state", self.state,
                "--tcp-port", str(self.ports["tcp"]), "--https-port", str(self.ports["https"]),
                "--snmp-port", str(self.ports["snmp"]), "--ready-file", os.path.join(self.root, "ready.json"),
                "--watch-parent"]
        self.usb_path = os.path.join(self.root, "usb.sock") if usb else None
        if usb:
            args += ["--usb", self.usb_path]
        if config is not None:
            path = os.path.join(self.root, "config.json")
            with open(path, "w", encoding="utf-8") as out:
                json.dump(config, out)
            args += ["--config", path]
        env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
        if scale is not None:
            env["ZENTAG_TIME_SCALE"] = str(scale)
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        ready = os.path.join(self.root, "ready.json")
        deadline = time.monotonic() + 20
        while not os.path.exists(ready):
            if self.proc.poll() is not None or time.monotonic() > deadline:
                err = self.proc.stderr.read().decode("utf-8", "replace")
                self.close()
                raise RuntimeError("the simulator did not start: " + err)
            time.sleep(0.02)
        with open(ready, encoding="utf-8") as handle:
            self.info = json.load(handle)
        self.ready_line = self.proc.stdout.readline().decode("utf-8").strip()
        self.seen = 0

    def control(self, request):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as sock:
            sock.settimeout(10)
            sock.connect(self.info["control"])
            sock.sendall((json.dumps(request) + "\n").encode("utf-8"))
            data = b""
            while not data.endswith(b"\n"):
                chunk = sock.recv(65536)
                if not chunk:
                    break
                data += chunk
        return json.loads(data)

    def events(self, **match):
        """The recorded events since mark() that have the given fields."""
        path = os.path.join(self.info["record"], "events.jsonl")
        with open(path, encoding="ascii") as handle:
            found = [json.loads(line) for line in handle if line.strip()]
        return [e for e in found
                if e["seq"] > self.seen and all(e.get(k) == v for k, v in match.items())]

    def mark(self):
        """Later calls of events() see only what happens from now on."""
        self.seen = 0
        last = self.events()
        self.seen = last[-1]["seq"] if last else 0

    def wait_event(self, timeout=10, **match):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.events(**match)
            if found:
                return found[0]
            time.sleep(0.02)
        raise AssertionError("no event %r within %s s" % (match, timeout))

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        for stream in (self.proc.stdout, self.proc.stderr):
            if stream:
                stream.close()
        shutil.rmtree(self.root, ignore_errors=True)
        self.lock.release()

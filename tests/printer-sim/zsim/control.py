"""The control socket: a test changes the printer and scripts its transports here.

An AF_UNIX stream socket; each request is one JSON object on one line and gets one
JSON object on one line back: {"ok": true, ...} or {"ok": false, "error": "..."}.
"""
import json
import os
import socket
import threading
import traceback

from .printer import SettingsError

MAX_REQUEST = 4 * 1024 * 1024


class ControlServer:
    def __init__(self, printer, recorder, path, stop):
        self.printer = printer
        self.recorder = recorder
        self.path = path
        self.stop = stop
        self.sock = None

    def open(self):
        if os.path.exists(self.path):
            os.unlink(self.path)
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        sock.bind(self.path)
        os.chmod(self.path, 0o600)
        sock.listen(8)
        sock.settimeout(0.1)
        self.sock = sock

    def start(self):
        threading.Thread(target=self._run, name="control", daemon=True).start()

    def close(self):
        if self.sock is not None:
            self.sock.close()
            self.sock = None
            try:
                os.unlink(self.path)
            except OSError:
                pass

    def _run(self):
        while not self.stop.is_set():
            try:
                client, _ = self.sock.accept()
            except (socket.timeout, OSError):
                continue
            threading.Thread(target=self._client, args=(client,), name="control-client", daemon=True).start()

    def _client(self, client):
        client.settimeout(None)
        buf = bytearray()
        try:
            while not self.stop.is_set():
                data = client.recv(65536)
                if not data:
                    break
                buf += data
                while True:
                    end = buf.find(b"\n")
                    if end < 0:
                        break
                    line = bytes(buf[:end])
                    del buf[:end + 1]
                    if line.strip():
                        client.sendall((json.dumps(self.handle(line)) + "\n").encode("utf-8"))
                if len(buf) > MAX_REQUEST:
                    client.sendall(b'{"ok": false, "error": "request too long"}\n')
                    break
        except OSError:
            pass
        finally:
            client.close()

    def handle(self, line):
        try:
            request = json.loads(line)
        except ValueError as error:
            return {"ok": False, "error": "not JSON: %s" % error}
        if not isinstance(request, dict) or not isinstance(request.get("op"), str):
            return {"ok": False, "error": "a request is an object with an \"op\""}
        op = request.pop("op")
        self.recorder.event("control", "request", op=op)
        try:
            if op == "ping":
                return {"ok": True}
            if op == "state":
                return {"ok": True, "state": self.printer.snapshot()}
            if op == "set":
                self.printer.apply(request)
                self.printer.settings_set()
                return {"ok": True}
            if op == "reset":
                self.printer.reset()
                return {"ok": True}
            if op == "restart":
                seconds = request.get("seconds")
                if seconds is not None and (isinstance(seconds, bool) or not isinstance(seconds, (int, float))
                                            or seconds < 0):
                    raise SettingsError("seconds is a number, not negative")
                self.printer.restart_now(seconds)
                return {"ok": True}
            return {"ok": False, "error": "unknown op %r" % op}
        except SettingsError as error:
            return {"ok": False, "error": str(error)}
        except Exception:
            self.recorder.event("control", "internal_error", error=traceback.format_exc())
            return {"ok": False, "error": "internal error"}

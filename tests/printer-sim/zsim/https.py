"""The printer's HTTPS management interface on port 443.

Two paths take the verb "Post" (exactly so; any other verb is refused with 405):
"vireon/pjl" answers a PJL inquiry, "/vireon/firmware" takes printer data (a
package, a raw file, a command) and carries it out like port 9100 does. Each path is
taken only as written here (the PJL path without a leading slash, the firmware path
with one); any other spelling is a recorded protocol error answered with 404. The
request target is recorded as it came. Logins follow the "https" section (Digest by default); a
"read_rate" (bytes a second) makes the printer take requests slowly, and "location" is the
Location header of a forced 3xx answer; answers are JSON with
a "status" member first: 0 accepted, 1 content refused, 5 the login password is
still the initial one.
"""
import json
import socket
import ssl
import time

from . import timescale
from .commands import CommandStream
from .httpauth import Authenticator, ConnectionAuth
from .listener import Listener, reset

IDLE_SECONDS = 30
MAX_LINE = 8192
MAX_HEADERS = 100
REASONS = {
    100: "Continue", 200: "OK", 400: "Bad Request", 401: "Unauthorized", 403: "Forbidden",
    404: "Not Found", 405: "Method Not Allowed", 411: "Length Required", 500: "Internal Server Error",
    503: "Service Unavailable",
}
PATHS = {"vireon/pjl": "pjl", "/vireon/firmware": "firmware"}


class _Closed(Exception):
    """The connection ended (peer, reset, fault); how is the message."""


class _Reader:
    def __init__(self, tls, rec, alive, close_after, read_rate):
        self.tls = tls
        self.rec = rec
        self.alive = alive
        self.close_after = close_after
        self.read_rate = read_rate
        self.buf = bytearray()
        self.total = 0

    def _fill(self):
        idle_until = time.monotonic() + IDLE_SECONDS
        while True:
            if not self.alive():
                raise _Closed("reset: printer restarting or stopping")
            try:
                data = self.tls.recv(self._chunk())
            except socket.timeout:
                if time.monotonic() > idle_until:
                    raise _Closed("idle")
                continue
            except (ssl.SSLError, OSError) as error:
                raise _Closed("error: %s" % error)
            if not data:
                raise _Closed("closed by peer")
            if self.close_after is not None and self.total + len(data) >= self.close_after:
                data = data[:self.close_after - self.total]
                self.rec.received(data)
                self.total += len(data)
                raise _Closed("fault: reset after %d bytes" % self.total)
            self.rec.received(data)
            self.total += len(data)
            self.buf += data
            if self.read_rate is not None:
                time.sleep(timescale.real_seconds(len(data) / self.read_rate))
            return

    def _chunk(self):
        """At most a twentieth of a second's worth when the printer reads slowly."""
        if self.read_rate is None:
            return 65536
        return max(1, min(65536, self.read_rate // 20))

    def line(self):
        while True:
            end = self.buf.find(b"\n")
            if end >= 0:
                line = bytes(self.buf[:end + 1])
                del self.buf[:end + 1]
                return line.rstrip(b"\r\n").decode("latin-1")
            if len(self.buf) > MAX_LINE:
                raise _Closed("line too long")
            self._fill()

    def body(self, length, sink):
        left = length
        while left:
            if not self.buf:
                self._fill()
            take = min(left, len(self.buf))
            sink(bytes(self.buf[:take]))
            del self.buf[:take]
            left -= take


class HttpsServer:
    def __init__(self, printer, recorder, address, port, store_dir, stop, certfile, keyfile):
        self.printer = printer
        self.recorder = recorder
        self.store_dir = store_dir
        self.stop = stop
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(certfile, keyfile)
        self.auth = Authenticator(printer)
        self.listener = Listener("https", address, port, self._wanted, self._serve, recorder, stop)

    def _wanted(self):
        return not self.printer.is_down() and not self.printer.section("https")["refuse"]

    def open(self):
        self.listener.open()

    def start(self):
        self.listener.start()

    def _serve(self, conn, peer, alive, rec):
        conn.settimeout(10)
        with self.printer.lock:
            close_after = self.printer.section("https")["close_after"]
            read_rate = self.printer.section("https")["read_rate"]
        if read_rate is not None:
            # A printer's small receive buffer: what it has not read stays with the sender.
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        try:
            tls = self.context.wrap_socket(conn, server_side=True)
        except (ssl.SSLError, OSError) as error:
            self.recorder.event("https", "tls_error", conn=rec.id, error=str(error))
            rec.close()
            return
        tls.settimeout(0.1)
        reader = _Reader(tls, rec, alive, close_after, read_rate)
        conn_auth = ConnectionAuth()
        number = 0
        how = "closed"
        try:
            while True:
                number += 1
                if not self._request(tls, reader, rec, number, conn_auth):
                    how = "closed after the answer"
                    break
        except _Closed as closed:
            how = str(closed)
            if how.startswith("fault") or how.startswith("reset"):
                reset(tls)
        finally:
            rec.close()
            self.recorder.event("https", "close", conn=rec.id, bytes_in=reader.total, how=how)

    def _send(self, tls, rec, data):
        rec.sent(data)
        tls.sendall(data)

    def _send_answer(self, tls, rec, data):
        """An answer at once, or its first trickle_after bytes and then trickle bytes a second."""
        with self.printer.lock:
            script = self.printer.section("https")
            rate, after = script["trickle"], script["trickle_after"]
        if rate is None or len(data) <= after:
            self._send(tls, rec, data)
            return
        self._send(tls, rec, data[:after])
        for at in range(after, len(data), rate):
            time.sleep(timescale.real_seconds(1.0))
            try:
                self._send(tls, rec, data[at:at + rate])
            except (ssl.SSLError, OSError) as error:
                raise _Closed("closed by peer while trickling: %s" % error)

    def _request(self, tls, reader, rec, number, conn_auth):
        """Serves one request; False when the connection is to be closed."""
        try:
            request_line = reader.line()
        except _Closed as closed:
            if str(closed) == "closed by peer" and not reader.buf:
                return False
            raise
        while request_line == "":
            request_line = reader.line()
        parts = request_line.split(" ")
        headers = {}
        count = 0
        while True:
            line = reader.line()
            if line == "":
                break
            count += 1
            if count > MAX_HEADERS:
                raise _Closed("too many headers")
            name, _, value = line.partition(":")
            headers[name.strip().lower()] = value.strip()
        if len(parts) != 3 or not parts[2].startswith("HTTP/"):
            self._answer(tls, rec, number, 400, {"status": 1, "message": "bad request"}, close=True)
            return False
        method, target, version = parts
        keep_alive = headers.get("connection", "").lower() != "close" and version == "HTTP/1.1"
        if "chunked" in headers.get("transfer-encoding", "").lower():
            self._answer(tls, rec, number, 411, {"status": 1, "message": "length required"}, close=True)
            return False
        try:
            length = int(headers.get("content-length", "0"))
            if length < 0:
                raise ValueError
        except ValueError:
            self._answer(tls, rec, number, 400, {"status": 1, "message": "bad length"}, close=True)
            return False

        with self.printer.lock:
            script = self.printer.section("https")
            forced = script["statuses"].pop(0) if script["statuses"] else script["status"]
            initial_password = script["initial_password"]
            delay = script["delay"]
            drop = script["drop"]
            location = script["location"]
            body_override = script["body"]
            json_status = script["json_status"]
        path = PATHS.get(target)
        if path is None and any(target.lstrip("/") == known.lstrip("/") for known in PATHS):
            self.recorder.event("https", "protocol_error", conn=rec.id, what="path spelled otherwise",
                                target=target)
        verdict, scheme, user, extra, reason = "open", None, None, None, None
        if forced is None and method == "Post" and path is not None:
            verdict, scheme, user, extra, reason = self.auth.check(
                method, target, headers.get("authorization"), conn_auth)
        carry_out = forced is None and method == "Post" and path is not None \
            and verdict in ("ok", "open") and not initial_password

        if headers.get("expect", "").lower() == "100-continue":
            self._send(tls, rec, b"HTTP/1.1 100 Continue\r\n\r\n")
        body_path = rec.extra_file("-%d.body" % number)
        stream = None
        if carry_out:
            stream = CommandStream(self.printer, self.recorder, "https", lambda name, data: None, self.store_dir)
        with open(body_path, "wb") as body_file:
            def sink(data):
                body_file.write(data)
                if stream is not None:
                    stream.feed(data, rec.id)
            reader.body(length, sink)
        rejected = False
        if stream is not None:
            stream.end()
            rejected = stream.rejections > 0 or stream.protocol_errors > 0
        shown = {k: ("<recorded in the .in file>" if k == "authorization" else v) for k, v in headers.items()}
        self.recorder.event("https", "request", conn=rec.id, number=number, method=method, target=target,
                            version=version, headers=shown, auth_scheme=scheme, auth_user=user,
                            auth=verdict, auth_reason=reason, body_bytes=length, body_file=body_path)
        if drop:
            raise _Closed("fault: dropped without an answer")
        if delay:
            time.sleep(timescale.real_seconds(delay))

        challenges = []
        if forced is not None:
            status = forced
            answer = {"status": 0 if status == 200 else 1}
            if status == 401:
                challenges = self.auth.challenges()
        elif method != "Post":
            status, answer = 405, {"status": 1, "message": "method not allowed"}
        elif path is None:
            status, answer = 404, {"status": 1, "message": "not found"}
        elif verdict == "ntlm-challenge":
            status, answer, challenges = 401, {"status": 1, "message": "login"}, [extra]
        elif verdict not in ("ok", "open"):
            status, answer, challenges = 401, {"status": 1, "message": "login"}, self.auth.challenges()
        elif initial_password:
            status, answer = 200, {"status": 5, "message": "change the initial login password"}
        elif path == "pjl":
            status, answer = 200, {"status": 0, "modelcode": self.printer.device_code()}
        else:
            status, answer = 200, {"status": 1 if rejected else 0, "message": "accepted"}
        if json_status is not None and status == 200:
            answer["status"] = json_status
        text = body_override if body_override is not None and status == 200 else json.dumps(answer)
        self._answer(tls, rec, number, status, text, close=not keep_alive, challenges=challenges,
                     location=location if 300 <= status < 400 else None)
        return keep_alive

    def _answer(self, tls, rec, number, status, body, close=False, challenges=(), location=None):
        text = body if isinstance(body, str) else json.dumps(body)
        payload = text.encode("utf-8")
        lines = ["HTTP/1.1 %d %s" % (status, REASONS.get(status, "Status")),
                 "Content-Type: application/json",
                 "Content-Length: %d" % len(payload),
                 "Connection: %s" % ("close" if close else "keep-alive")]
        lines += ["WWW-Authenticate: %s" % value for value in challenges]
        if location is not None:
            lines.append("Location: %s" % location)
        data = ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + payload
        self._send_answer(tls, rec, data)
        self.recorder.event("https", "response", conn=rec.id, number=number, status=status, body=text,
                            challenges=list(challenges))

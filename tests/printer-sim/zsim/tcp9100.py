"""Raw TCP on port 9100: the printer reads its command stream and sends nothing back.

The program never reads this channel (its replies come over SNMP), so the printer
carries out what arrives and keeps its replies to itself. A test can make it reset
the connection after N bytes, stop reading after N bytes (the sender's buffers fill
up and it stalls), read slowly, keep its end open after the sender's end, or refuse
connections.
"""
import socket
import time

from . import timescale
from .commands import CommandStream
from .listener import Listener, reset

RECV_SIZE = 256 * 1024


class Tcp9100:
    def __init__(self, printer, recorder, address, port, store_dir, stop):
        self.printer = printer
        self.recorder = recorder
        self.store_dir = store_dir
        self.stop = stop
        self.listener = Listener("tcp", address, port, self._wanted, self._serve, recorder, stop)

    def _wanted(self):
        return not self.printer.is_down() and not self.printer.section("tcp")["refuse"]

    def open(self):
        self.listener.open()

    def start(self):
        self.listener.start()

    def _serve(self, conn, peer, alive, rec):
        with self.printer.lock:
            script = dict(self.printer.section("tcp"))
        if script["stall_after"] is not None:
            # A small window makes the sender notice the stall after little data.
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        conn.settimeout(0.1)
        stream = CommandStream(self.printer, self.recorder, "tcp", lambda name, data: None, self.store_dir)
        total = 0
        how = "closed by peer"
        try:
            while True:
                if not alive():
                    how = "reset: printer restarting" if self.printer.is_down() else "reset: stopping"
                    reset(conn)
                    break
                if script["stall_after"] is not None and total >= script["stall_after"]:
                    if how != "stalled":
                        how = "stalled"
                        self.recorder.event("tcp", "stalled", conn=rec.id, after=total)
                    time.sleep(0.05)
                    continue
                if script["delay"]:
                    time.sleep(timescale.real_seconds(script["delay"]))
                try:
                    data = conn.recv(RECV_SIZE)
                except socket.timeout:
                    continue
                except OSError as error:
                    how = "error: %s" % error
                    break
                if not data:
                    if script["keep_open"] is not None:
                        # Everything read; the printer keeps its end open a while.
                        how = "kept open"
                        until = time.monotonic() + timescale.real_seconds(script["keep_open"])
                        while alive() and time.monotonic() < until:
                            time.sleep(0.02)
                    break
                limit = None
                for key in ("close_after", "stall_after"):
                    if script[key] is not None:
                        limit = script[key] if limit is None else min(limit, script[key])
                if limit is not None and total + len(data) > limit:
                    data = data[:max(0, limit - total)]
                rec.received(data)
                total += len(data)
                stream.feed(data, rec.id)
                if script["close_after"] is not None and total >= script["close_after"]:
                    how = "reset after %d bytes" % total
                    self.recorder.event("tcp", "fault", conn=rec.id, what="reset", after=total)
                    reset(conn)
                    break
        finally:
            stream.end()
            rec.close()
            self.recorder.event("tcp", "close", conn=rec.id, bytes_in=total,
                                text_bytes=stream.text_bytes, how=how)

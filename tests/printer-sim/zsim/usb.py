"""The printer's USB side: AF_UNIX SOCK_SEQPACKET endpoints, one message per transfer.

Every message the host writes is printer data; all endpoints of the printer feed one
command stream, as the bytes of one device do, whatever handle wrote them. A host
message is at most one packet ("usb.packet" bytes, 512); a longer one is refused, as
a device refuses a transfer larger than its endpoint's packets.

The printer has one output buffer, as a device has its bulk-in endpoint: what it says
waits there until some reader takes it, whichever connection or process that is. It
hands out one message at a time (at most a packet) on the newest open connection,
and the next only once the host has received it (the socket's output queue is
empty). A connection that ends with a message of ours unread gives it back to the
device, where it waits, with the rest, for the next reader; what a connection left
behind is recorded ("reply_unread"). What the host wrote before it closed is read and
carried out first, even when the kernel reports the close as a reset (it does so when
our message was left unread, before the messages still queued).

A reply can be scripted per name ("usb.replies"): dropped, replaced, patched, cut
short, prefixed with garbage, repeated, split into pieces, delayed. "usb.unplug_after"
pulls the plug in the middle of a transfer: after that many further bytes the
printer goes dark as in a restart (reason "unplugged").

While the printer restarts its endpoints disappear (the socket files are removed), as
a device that leaves the bus, and come back afterwards; what was waiting in the
device is lost.
"""
import collections
import errno
import fcntl
import os
import select
import socket
import stat
import struct
import termios
import threading
import time
import traceback

from . import timescale
from .commands import CMD, CommandStream

MAX_MESSAGE = 1 << 20
MAX_DRAIN = 4096
MAX_SOCKET_PATH = 107


class UsbError(RuntimeError):
    pass


def _output_queued(sock):
    try:
        raw = fcntl.ioctl(sock.fileno(), termios.TIOCOUTQ, b"\0\0\0\0")
    except OSError:
        return 0
    return struct.unpack("i", raw)[0]


def _hung_up(sock):
    poller = select.poll()
    poller.register(sock.fileno(), select.POLLHUP | select.POLLERR | select.POLLRDHUP)
    return any(events & (select.POLLHUP | select.POLLERR | select.POLLRDHUP) for _, events in poller.poll(0))


class _Out:
    __slots__ = ("data", "name", "ready_at", "conn")

    def __init__(self, data, name, ready_at, conn):
        self.data = data
        self.name = name
        self.ready_at = ready_at
        self.conn = conn  # the id of the connection whose command it answers


class _Conn:
    def __init__(self, sock, rec, endpoint):
        self.sock = sock
        self.rec = rec
        self.endpoint = endpoint


class UsbDevice:
    def __init__(self, printer, recorder, paths, store_dir, stop):
        for path in paths:
            if len(os.fsencode(path)) > MAX_SOCKET_PATH:
                raise UsbError("USB endpoint path longer than %d bytes: %s" % (MAX_SOCKET_PATH, path))
        self.printer = printer
        self.recorder = recorder
        self.paths = list(paths)
        self.stop = stop
        self.listeners = {}
        self.conns = []
        self.queue = collections.deque()
        self.inflight = None
        self.lock = threading.Lock()
        self.stream = CommandStream(printer, recorder, "usb", self._reply, store_dir,
                                    reply_pending=self._reply_pending)
        self.thread = None
        self.unplug_count = 0
        printer.add_quiet_check(self.quiet)
        printer.add_reset_hook(self._empty)
        # What the printer is to say of its own accord is in the device once the
        # request that asks for it is answered.
        printer.add_set_hook(self._take_waiting)

    # --- endpoints ----------------------------------------------------------------------

    def open(self):
        for path in self.paths:
            self._listen(path)

    def _listen(self, path):
        try:
            mode = os.lstat(path).st_mode
        except FileNotFoundError:
            mode = None
        if mode is not None:
            if not stat.S_ISSOCK(mode):
                raise UsbError("%s exists and is not a socket" % path)
            os.unlink(path)
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        sock.bind(path)
        sock.listen(8)
        self.listeners[path] = sock

    def _unplug(self):
        for conn in list(self.conns):
            self._drop(conn, "unplugged: printer restarting")
        for path, sock in self.listeners.items():
            sock.close()
            try:
                os.unlink(path)
            except OSError:
                pass
        self.listeners.clear()
        with self.lock:
            self.queue.clear()
            self.inflight = None
        self.stream.end()
        self.recorder.event("usb", "endpoint_down", paths=self.paths)

    def _plug(self):
        for path in self.paths:
            self._listen(path)
        self.recorder.event("usb", "endpoint_up", paths=self.paths)

    def close(self):
        for conn in list(self.conns):
            self._drop(conn, "simulator stopping")
        for path, sock in self.listeners.items():
            sock.close()
            try:
                os.unlink(path)
            except OSError:
                pass
        self.listeners.clear()

    def _empty(self):
        """A reset of the printer empties its buffer, as a restart does."""
        with self.lock:
            self.queue.clear()

    def quiet(self):
        """True when no reply is waiting for the host."""
        with self.lock:
            return not self.queue and self.inflight is None

    def start(self):
        self.thread = threading.Thread(target=self._run, name="usb", daemon=True)
        self.thread.start()

    # --- replies ------------------------------------------------------------------------

    def _reply(self, name, data):
        with self.printer.lock:
            usb = self.printer.section("usb")
            silent = usb["silent"]
            packet = usb["packet"]
            replies = usb["replies"]
            key = name if name in replies else ("*" if "*" in replies else None)
            script = replies.get(key) if key is not None else None
            if script is not None and "times" in script:
                script["times"] -= 1
                if script["times"] <= 0:
                    del replies[key]
            script = dict(script or {})
        conn = self.stream.conn
        if silent:
            self.recorder.event("usb", "reply_dropped", conn=conn, name=name, reason="silent")
            return
        data = bytearray(script.get("bytes", data))
        for offset, value in script.get("patch", {}).items():
            if offset < len(data):
                data[offset] = value
        if "truncate" in script:
            del data[script["truncate"]:]
        data = bytes(script.get("prefix", b"")) + bytes(data)
        if script.get("drop") or not data:
            self.recorder.event("usb", "reply_dropped", conn=conn, name=name,
                                reason="scripted" if script else "empty")
            return
        data = data * script.get("repeat", 1)
        pieces = []
        rest = data
        for size in script.get("split", []):
            if not rest:
                break
            pieces.append(rest[:size])
            rest = rest[size:]
        if rest:
            pieces.append(rest)
        now = time.monotonic()
        ready = now + timescale.real_seconds(script.get("delay", 0))
        gap = timescale.real_seconds(script.get("gap", 0))
        with self.lock:
            for number, piece in enumerate(pieces):
                at = ready + gap * number
                for start in range(0, len(piece), packet):
                    self.queue.append(_Out(piece[start:start + packet], name, at, conn))
        self.recorder.event("usb", "reply", conn=conn, name=name, length=len(data),
                            bytes_hex=data[:64].hex(), scripted=bool(script))

    def _reply_pending(self, name):
        """True while a reply of that name is queued or not yet taken by the host."""
        with self.lock:
            self._refresh_inflight()
            if self.inflight is not None and self.inflight[1].name == name:
                return True
            return any(out.name == name for out in self.queue)

    def _refresh_inflight(self):
        # An empty output queue means the host took the message, unless the host has
        # hung up: its close frees what it left unread, a moment after it marks the
        # connection closed. That case is left to the close.
        if self.inflight is not None and _output_queued(self.inflight[0].sock) == 0 \
                and not _hung_up(self.inflight[0].sock):
            self.inflight = None

    # --- the device loop ------------------------------------------------------------------

    def _run(self):
        down = False
        while not self.stop.is_set():
            try:
                now_down = self.printer.is_down()
                if now_down and not down:
                    self._unplug()
                elif down and not now_down:
                    self._plug()
                down = now_down
                self._step()
            except Exception:
                self.recorder.event("usb", "internal_error", error=traceback.format_exc())
                traceback.print_exc()
                time.sleep(0.05)
        self.close()

    def _take_waiting(self):
        """Bytes the printer has to say of its own accord: queued for whoever reads next."""
        with self.printer.lock:
            usb = self.printer.section("usb")
            data = usb["waiting"]
            usb["waiting"] = None
            packet = usb["packet"]
        if not data:
            return
        now = time.monotonic()
        with self.lock:
            for start in range(0, len(data), packet):
                self.queue.append(_Out(bytes(data[start:start + packet]), "waiting", now, None))
        self.recorder.event("usb", "reply", conn=None, name="waiting", length=len(data),
                            bytes_hex=bytes(data[:64]).hex(), scripted=True)

    def _step(self):
        self._take_waiting()
        with self.lock:
            busy = self.inflight is not None or bool(self.queue)
        watched = list(self.listeners.values()) + [conn.sock for conn in self.conns]
        if not watched:
            time.sleep(0.02)
            return
        ready, _, _ = select.select(watched, [], [], 0.002 if busy else 0.02)
        for sock in ready:
            listener = next((p for p, s in self.listeners.items() if s is sock), None)
            if listener is not None:
                self._accept(sock, listener)
                continue
            conn = next((c for c in self.conns if c.sock is sock), None)
            if conn is not None:
                self._receive(conn)
        self._deliver()

    def _accept(self, sock, endpoint):
        try:
            peer, _ = sock.accept()
        except OSError:
            return
        peer.setblocking(False)
        rec = self.recorder.connection("usb")
        self.conns.append(_Conn(peer, rec, endpoint))
        self.recorder.event("usb", "connect", conn=rec.id, endpoint=endpoint)

    def _receive(self, conn):
        """Carries out what the host wrote, message by message: all that is waiting,
        up to MAX_DRAIN messages (a bulk transfer comes as thousands of them)."""
        try:
            self._drain(conn)
        finally:
            conn.rec.flush()

    def _drain(self, conn):
        reset = False
        taken = 0
        while True:
            try:
                data, _, flags, _ = conn.sock.recvmsg(MAX_MESSAGE)
            except BlockingIOError:
                if reset:
                    self._drop(conn, "reset by host", unread=True)
                return
            except OSError as error:
                if error.errno == errno.ECONNRESET and not reset:
                    # The host closed with our message unread. The kernel says so
                    # before the messages it wrote last: read those first.
                    reset = True
                    self._give_back(conn)
                    continue
                self._drop(conn, "error: %s" % error, unread=reset)
                return
            if not data and not flags & socket.MSG_TRUNC:
                self._drop(conn, "reset by host" if reset else "closed by host", unread=reset)
                return
            if not self._take(conn, data, flags):
                return
            taken += 1
            if taken >= MAX_DRAIN and not reset:
                return

    def _take(self, conn, data, flags):
        """Carries out one message; False when the printer went dark on it."""
        if flags & socket.MSG_TRUNC:
            self.recorder.event("usb", "protocol_error", conn=conn.rec.id,
                                what="message longer than %d bytes was cut" % MAX_MESSAGE)
        with self.printer.lock:
            usb = self.printer.section("usb")
            packet = usb["packet"]
            limit = usb["unplug_after"]
            unplug = False
            if limit is None:
                self.unplug_count = 0
            elif self.unplug_count + len(data) >= limit:
                data = data[:limit - self.unplug_count]
                usb["unplug_after"] = None
                self.unplug_count = 0
                unplug = True
            else:
                self.unplug_count += len(data)
        conn.rec.received(data, flush=False)
        if len(data) > packet:
            # The device takes no transfer larger than its packets: the message is lost.
            self.stream.refuse(data, "host message of %d bytes, larger than the %d-byte packet"
                               % (len(data), packet), conn.rec.id)
        else:
            self.stream.feed(data, conn.rec.id)
        if unplug:
            self.recorder.event("usb", "fault", conn=conn.rec.id, what="unplugged", after=limit)
            self.printer.restart_now(reason="unplugged")
            return False
        return True

    def _give_back(self, conn):
        """The message in flight on a connection that ended unread waits in the device
        again, first in line."""
        with self.lock:
            if self.inflight is not None and self.inflight[0] is conn:
                self.queue.appendleft(self.inflight[1])
                self.inflight = None

    def _drop(self, conn, how, unread=False):
        try:
            unread = unread or conn.sock.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR) == errno.ECONNRESET
        except OSError:
            pass
        with self.lock:
            if self.inflight is not None and self.inflight[0] is conn:
                if not (unread or _output_queued(conn.sock) > 0):
                    self.inflight = None
        self._give_back(conn)
        conn.sock.close()
        self.conns.remove(conn)
        conn.rec.close()
        with self.lock:
            left = list(self.queue)
        for out in left:
            self.recorder.event("usb", "reply_unread", conn=conn.rec.id, name=out.name,
                                length=len(out.data), reply_to=out.conn)
        self.recorder.event("usb", "close", conn=conn.rec.id, how=how, bytes_in=conn.rec.bytes_in,
                            bytes_out=conn.rec.bytes_out)
        if not self.conns and self.stream.state != CMD:
            self.stream.end()

    def _deliver(self):
        with self.lock:
            self._refresh_inflight()
            if self.inflight is not None or not self.queue or not self.conns:
                return
            out = self.queue[0]
            if out.ready_at > time.monotonic():
                return
            conn = self.conns[-1]
            try:
                conn.sock.send(out.data)
            except BlockingIOError:
                return
            except OSError:
                return
            self.queue.popleft()
            self.inflight = (conn, out)
        conn.rec.sent(out.data)

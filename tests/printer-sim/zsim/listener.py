"""A TCP listener that is there only while the printer is up.

While the printer restarts (or a test refuses the transport) the listening socket is
closed, so a connect is refused as by a printer that is switched off, and the open
connections are reset: each handler polls alive() and resets its own connection, so
no thread closes a socket that another one is using. Each accepted connection runs
on its own thread.
"""
import select
import socket
import struct
import threading
import traceback


def reset(sock):
    """Closes a connection with a reset, as a printer that drops it does."""
    try:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    except OSError:
        pass
    try:
        sock.close()
    except OSError:
        pass


class Listener:
    def __init__(self, name, address, port, wanted, handler, recorder, stop):
        self.name = name
        self.address = address
        self.port = port
        self.wanted = wanted          # wanted() -> bool: listen now?
        self.handler = handler        # handler(sock, peer, alive, rec) runs one connection
        self.recorder = recorder
        self.stop = stop
        self.sock = None
        self.lock = threading.Lock()
        self.generation = 0           # grows each time the connections are reset
        self.thread = threading.Thread(target=self._run, name=name + "-listener", daemon=True)

    def open(self):
        """Binds now, so a port in use is reported at start-up."""
        self._open()

    def _open(self):
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        sock.bind((self.address, self.port))
        sock.listen(16)
        self.sock = sock

    def _close(self):
        if self.sock is not None:
            self.sock.close()
            self.sock = None
        with self.lock:
            self.generation += 1

    def start(self):
        self.thread.start()

    def _run(self):
        while not self.stop.is_set():
            want = self.wanted()
            if want and self.sock is None:
                try:
                    self._open()
                    self.recorder.event(self.name, "listening", port=self.port)
                except OSError as error:
                    self.recorder.event(self.name, "listen_failed", error=str(error))
                    self.stop.wait(0.2)
                    continue
            elif not want and self.sock is not None:
                self._close()
                self.recorder.event(self.name, "not_listening")
            if self.sock is None:
                self.stop.wait(0.02)
                continue
            try:
                ready, _, _ = select.select([self.sock], [], [], 0.02)
            except (OSError, ValueError):
                continue
            if not ready:
                continue
            try:
                conn, peer = self.sock.accept()
            except OSError:
                continue
            with self.lock:
                generation = self.generation
            alive = lambda g=generation: self.generation == g and not self.stop.is_set()
            # Named and recorded here, in the order the connections came: a test
            # reads the connections of a run in that order.
            rec = self.recorder.connection(self.name)
            self.recorder.event(self.name, "connect", conn=rec.id, peer="%s:%d" % peer)
            threading.Thread(target=self._serve, args=(conn, peer, alive, rec),
                             name=self.name + "-conn", daemon=True).start()
        self._close()

    def _serve(self, conn, peer, alive, rec):
        try:
            self.handler(conn, peer, alive, rec)
        except Exception:
            self.recorder.event(self.name, "internal_error", error=traceback.format_exc())
            traceback.print_exc()
        finally:
            try:
                conn.close()
            except OSError:
                pass

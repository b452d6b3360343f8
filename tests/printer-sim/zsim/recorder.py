"""What the simulator saw, for tests to read.

<record>/events.jsonl holds one JSON object per line, in the order things happened;
<record>/<connection>.in and .out hold the raw bytes received and sent on one
connection (HTTPS: the decrypted bytes). The folder is emptied when the simulator
starts, so a test reads only its own run.
"""
import json
import os
import shutil
import threading
import time


class ConnectionRecord:
    """The raw byte files of one connection, opened on first use."""

    def __init__(self, recorder, conn_id):
        self._recorder = recorder
        self.id = conn_id
        self.bytes_in = 0
        self.bytes_out = 0
        self._files = {}
        self._lock = threading.Lock()

    def _write(self, suffix, data, flush=True):
        with self._lock:
            handle = self._files.get(suffix)
            if handle is None:
                handle = open(os.path.join(self._recorder.folder, self.id + suffix), "ab")
                self._files[suffix] = handle
            handle.write(data)
            if flush:
                handle.flush()
        if not flush:
            self._recorder.unflushed(self)

    def received(self, data, flush=True):
        """`flush` False leaves the bytes buffered until flush() or the next event (a
        transport that reads many messages in a row flushes once after them)."""
        if data:
            self.bytes_in += len(data)
            self._write(".in", data, flush)

    def flush(self):
        with self._lock:
            for handle in self._files.values():
                handle.flush()

    def sent(self, data):
        if data:
            self.bytes_out += len(data)
            self._write(".out", data)

    def extra_file(self, suffix):
        """The path of a further file of this connection (an HTTP body, for example)."""
        return os.path.join(self._recorder.folder, self.id + suffix)

    def close(self):
        with self._lock:
            for handle in self._files.values():
                handle.close()
            self._files.clear()
        self._recorder.closed(self)


class Recorder:
    def __init__(self, folder):
        self.folder = folder
        if os.path.isdir(folder):
            shutil.rmtree(folder)
        os.makedirs(folder)
        self._lock = threading.Lock()
        self._seq = 0
        self._connections = 0
        self._start = time.monotonic()
        self._events = open(os.path.join(folder, "events.jsonl"), "w", encoding="ascii")
        # Connection records holding buffered bytes. An event is written only after
        # the bytes that came before it are in their files, so a test that reads the
        # bytes once it has seen an event finds them all.
        self._unflushed = set()
        self._unflushed_lock = threading.Lock()

    def unflushed(self, record):
        with self._unflushed_lock:
            self._unflushed.add(record)

    def closed(self, record):
        with self._unflushed_lock:
            self._unflushed.discard(record)

    def _flush_records(self):
        with self._unflushed_lock:
            records = list(self._unflushed)
            self._unflushed.clear()
        for record in records:
            record.flush()

    def connection(self, transport):
        with self._lock:
            self._connections += 1
            conn_id = "%s-%04d" % (transport, self._connections)
        return ConnectionRecord(self, conn_id)

    def event(self, transport, event, conn=None, **fields):
        self._flush_records()
        with self._lock:
            self._seq += 1
            entry = {
                "seq": self._seq,
                "time": round(time.monotonic() - self._start, 6),
                "transport": transport,
                "conn": conn,
                "event": event,
            }
            entry.update(fields)
            if self._events.closed:
                return
            self._events.write(json.dumps(entry, separators=(",", ":"), ensure_ascii=True) + "\n")
            self._events.flush()

    def close(self):
        with self._lock:
            self._events.close()

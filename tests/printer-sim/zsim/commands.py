"""The printer's command language, read from a byte stream.

Every transport that carries printer data (raw TCP, the HTTPS firmware path, USB)
feeds what it receives into a CommandStream. The stream understands the escape
commands (ESC i ..., ESC ~ e U), the PJL lines after a universal exit, the
file-transfer mode entered with ESC i F D (a template header, then data in pieces
that each carry a 4-byte length), font uploads and the certificate records; other
bytes are print data and are only counted. Replies go to the transport's reply
function: a transport that carries answers back hands them to the host, the others
drop them.
"""
import os
import re
import struct

from . import certinfo
from .printer import RESTART_TYPES, header_checksum, header_size, header_title, header_type

ESC = 0x1B
UEL = b"\x1b%-12345X"
MAX_UNKNOWN_EVENTS = 200
MAX_PJL_LINE = 4096
NEED = None  # a handler needs more bytes before it can go on

FONT_HEADER_SIZE = 45
CERT_OPS = {
    0x10: ("cert_list", "client"), 0x60: ("cert_list", "ca"),
    0x15: ("cert_remove_all", "client"), 0x66: ("cert_remove_all", "ca"),
    0x32: ("cert_result", "client"), 0x65: ("cert_result", "ca"),
    0x11: ("cert_remove", "client"), 0x61: ("cert_remove", "ca"),
}
CERT_PARTS = {0x30: "password", 0x31: "client", 0x64: "ca"}
RASTER_ARGS = (0x01, 0xFF)  # enter, leave
PAGE_COUNT_OBJECT = "2.3.9.4.2.1.5.5.10"

CMD, PJL, HEADER, LENGTH, CHUNK, FONT_DATA = range(6)


def _safe_name(text):
    return re.sub(r"[^A-Za-z0-9_.-]", "_", text)[:32] or "untitled"


class _Transfer:
    """A template in file-transfer mode: its header, the bytes received so far."""

    def __init__(self, header, batch):
        self.header = bytes(header)
        self.total = header_size(header)
        self.received = 0
        self.sum = 0
        self.batch = batch
        self.batch_end = self.next_batch(0)
        self.chunk_left = 0
        self.file = None
        self.path = None
        self.errors = []
        self.batches = []        # data bytes of each batch, as they came
        self.batch_waited = []   # per batch: whether the file status before it had been read
        self.awaiting = False    # a file status went out; the next piece starts a batch

    def next_batch(self, start):
        left = self.total - start
        return start + (min(self.batch, left) if self.batch else left)


class CommandStream:
    def __init__(self, printer, recorder, transport, reply, store_dir, reply_pending=None):
        self.printer = printer
        self.recorder = recorder
        self.transport = transport
        self.reply = reply
        # Set by a transport that carries replies back: whether a reply of that name
        # still waits for the host. Only there does the printer take data in batches.
        self.reply_pending = reply_pending
        self.store_dir = store_dir
        self.conn = None
        self.buf = bytearray()
        self.state = CMD
        self.xfer = None
        self.font = None
        self.text_bytes = 0
        self.unknown = 0
        self.rejections = 0
        self.protocol_errors = 0
        self.cert_password = None
        self.cert_failed = {"client": False, "ca": False}
        self.header_list_begun = set()  # the connections that sent ESC i F I

    # --- entry points ----------------------------------------------------------

    def feed(self, data, conn=None):
        self.conn = conn
        self.buf += data
        pos = self._run(0)
        del self.buf[:pos]

    def refuse(self, data, what, conn=None):
        """Bytes the transport would not take as printer data (recorded, not carried out)."""
        self.conn = conn
        self._refuse(data, what)

    def end(self):
        """The stream ended (connection closed, printer restarted): drop what was half done."""
        if self.xfer is not None:
            self._event("protocol_error", what="stream ended in a file transfer",
                        received=self.xfer.received, expected=self.xfer.total)
            self._close_transfer_file(delete=True)
            self.xfer = None
        if self.font is not None:
            self._event("protocol_error", what="stream ended in a font upload")
            self.font = None
        if self.buf:
            where = {HEADER: "a template header", LENGTH: "a piece length"}.get(self.state, "a command")
            self._event("protocol_error", what="stream ended inside " + where,
                        bytes_hex=bytes(self.buf[:64]).hex())
        self.buf.clear()
        self.state = CMD
        self.cert_password = None
        self.cert_failed = {"client": False, "ca": False}

    def _event(self, event, **fields):
        self.recorder.event(self.transport, event, conn=self.conn, **fields)

    def _refuse(self, data, what):
        """An argument a printer does not take: recorded, and the command is not carried out."""
        self.protocol_errors += 1
        self._event("protocol_error", what=what, bytes_hex=bytes(data[:64]).hex())

    # --- the parser ------------------------------------------------------------------

    def _run(self, pos):
        b = self.buf
        n = len(b)
        while pos < n:
            if self.state == CHUNK:
                take = min(self.xfer.chunk_left, n - pos)
                self._transfer_bytes(bytes(b[pos:pos + take]))
                pos += take
                self.xfer.chunk_left -= take
                if self.xfer.chunk_left == 0:
                    self._chunk_done()
            elif self.state == FONT_DATA:
                take = min(self.font["left"], n - pos)
                piece = b[pos:pos + take]
                self.font["sum"] = (self.font["sum"] + sum(piece)) & 0xFFFF
                self.font["left"] -= take
                pos += take
                if self.font["left"] == 0:
                    self._font_done()
            elif self.state == LENGTH:
                if n - pos < 4:
                    break
                length = struct.unpack_from("<I", b, pos)[0]
                pos += 4
                self._chunk_start(length)
            elif self.state == HEADER:
                used = self._header(b, pos, n)
                if used is None:
                    break
                pos += used
            elif self.state == PJL:
                used = self._pjl(b, pos, n)
                if used is None:
                    break
                pos += used
            else:
                esc = b.find(ESC, pos)
                if esc < 0:
                    self.text_bytes += n - pos
                    pos = n
                    break
                self.text_bytes += esc - pos
                pos = esc
                used = self._command(b, pos, n)
                if used is None:
                    break
                pos += used
        return pos

    def _unknown(self, data):
        self.unknown += 1
        if self.unknown <= MAX_UNKNOWN_EVENTS:
            self._event("unknown_command", bytes_hex=bytes(data[:32]).hex())
        elif self.unknown == MAX_UNKNOWN_EVENTS + 1:
            self._event("unknown_command", bytes_hex="", note="further unknown commands not recorded")

    def _command(self, b, p, n):
        """Consumes one escape command at p; 0 when more bytes are needed."""
        avail = n - p
        if avail < 2:
            return NEED
        c1 = b[p + 1]
        if c1 == 0x25:  # ESC %: the universal exit of PJL
            if avail < len(UEL):
                return NEED if UEL.startswith(bytes(b[p:n])) else self._unknown_len(b, p, 2)
            if b[p:p + len(UEL)] == UEL:
                self._event("command", name="uel")
                self.state = PJL
                return len(UEL)
            return self._unknown_len(b, p, 2)
        if c1 == 0x7E:  # ESC ~
            if avail < 5:
                return NEED
            if b[p + 2] == 0x65 and b[p + 3] == 0x55:
                if b[p + 4] != 0:
                    self._refuse(b[p:p + 5], "paper request argument")
                    return 5
                self._event("command", name="paper", arg=b[p + 4])
                self.reply("paper", self._paper_reply())
                return 5
            return self._unknown_len(b, p, 3)
        if c1 == 0x40:  # ESC @
            self._event("command", name="initialise")
            return 2
        if c1 == 0x0D:  # ESC CR !<digits><letter>: the language switch after the PJL preamble
            end = p + 3
            while end < n and end < p + 24 and 0x30 <= b[end] <= 0x39:
                end += 1
            if end >= n:
                return NEED if end < p + 24 else self._unknown_len(b, p, 2)
            if b[p + 2] == 0x21 and 0x41 <= b[end] <= 0x5A:
                self._event("command", name="switch_mode", text=bytes(b[p + 2:end + 1]).decode("latin-1"))
                return end + 1 - p
            return self._unknown_len(b, p, 2)
        if c1 != 0x69:  # ESC i is the printer's own family
            return self._unknown_len(b, p, 2)
        if avail < 3:
            return NEED
        c2 = b[p + 2]
        if c2 == 0x53:  # ESC i S
            self._event("command", name="status")
            self.reply("status", self.printer.status_block())
            return 3
        if c2 == 0x61:  # ESC i a n
            if avail < 4:
                return NEED
            if b[p + 3] not in RASTER_ARGS:
                self._refuse(b[p:p + 4], "raster mode argument")
                return 4
            self._event("command", name="raster_mode", arg=b[p + 3])
            return 4
        if c2 == 0x55:  # ESC i U x
            if avail < 4:
                return NEED
            if b[p + 3] == 0x78:
                self._event("command", name="restart")
                self.printer.schedule_restart("command", self.transport)
                return 4
            return self._refuse_len(b, p, 4, "unknown command")
        if c2 == 0x69:  # ESC i i 00 <text> 00
            return self._page_count(b, p, n)
        if c2 == 0x46:  # ESC i F
            return self._file_command(b, p, n)
        if c2 == 0x58:  # ESC i X
            return self._x_command(b, p, n)
        return self._refuse_len(b, p, 3, "unknown command")

    def _unknown_len(self, b, p, length):
        self._unknown(b[p:p + length])
        return length

    def _refuse_len(self, b, p, length, what):
        """An ESC i command the printer does not know: refused like a bad argument."""
        self._refuse(b[p:p + length], what)
        return length

    def _page_count(self, b, p, n):
        if n - p < 4:
            return NEED
        end = b.find(0, p + 4, min(n, p + 4 + 64))
        if end < 0:
            if n - p < 4 + 64:
                return NEED
            return self._unknown_len(b, p, 4)
        text = bytes(b[p + 4:end]).decode("latin-1")
        if b[p + 3] != 0 or text != PAGE_COUNT_OBJECT:
            self._refuse(b[p:end + 1], "page count object")
            return end + 1 - p
        self._event("command", name="page_count", object=text)
        reply = bytearray(12)
        with self.printer.lock:
            count = self.printer.cfg["page_count"]
        struct.pack_into(">I", reply, 4, count)
        self.reply("page_count", bytes(reply))
        return end + 1 - p

    def _file_command(self, b, p, n):
        if n - p < 4:
            return NEED
        c3 = b[p + 3]
        if c3 == 0x53:  # ESC i F S
            self._event("command", name="file_status")
            self.reply("file_status", self.printer.status_block(file_status=True))
            return 4
        if c3 == 0x49:  # ESC i F I
            self._event("command", name="header_list_begin")
            self.header_list_begun.add(self.conn)
            return 4
        if c3 == 0x44:  # ESC i F D
            self._event("command", name="file_transfer")
            self.state = HEADER
            return 4
        if c3 == 0x6C:  # ESC i F l 00
            if n - p < 5:
                return NEED
            if b[p + 4] != 0:
                self._refuse(b[p:p + 5], "header list argument")
                return 5
            if self.conn not in self.header_list_begun:
                self._refuse(b[p:p + 5], "header list before ESC i F I")
                return 5
            self._event("command", name="header_list", arg=b[p + 4])
            self.reply("header_list", self._header_list_reply())
            return 5
        if c3 == 0x69:  # ESC i F i k 00
            if n - p < 6:
                return NEED
            kind = b[p + 4]
            if b[p + 5] != 0 or kind not in (0x10, 0x11):
                self._refuse(b[p:p + 6], "memory request argument")
            elif kind == 0x10:
                self._event("command", name="memory_free")
                self.reply("memory_free", struct.pack("<I", self.printer.memory_free()))
            elif kind == 0x11:
                self._event("command", name="memory_total")
                self.reply("memory_total", struct.pack("<I", self.printer.memory_total()))
            return 6
        if c3 == 0x74:  # ESC i F t n m
            if n - p < 6:
                return NEED
            if (b[p + 4], b[p + 5]) != (0x01, 0x3C):
                self._refuse(b[p:p + 6], "time-out extension argument")
                return 6
            self._event("command", name="timeout_extension", args=[b[p + 4], b[p + 5]])
            return 6
        if c3 == 0x66:  # ESC i F f op ...
            return self._font_command(b, p, n)
        return self._refuse_len(b, p, 4, "unknown command")

    def _x_command(self, b, p, n):
        if n - p < 4:
            return NEED
        c3 = b[p + 3]
        if c3 == 0x47:  # ESC i X G
            self._event("command", name="config")
            self.reply("config", self.printer.configuration_text())
            return 4
        if c3 == 0x39:  # ESC i X 9 1 L L payload
            if n - p < 7:
                return NEED
            if b[p + 4] != 0x31:
                return self._refuse_len(b, p, 5, "unknown command")
            length = b[p + 5] | (b[p + 6] << 8)
            if n - p < 7 + length:
                return NEED
            self._certificate(bytes(b[p + 7:p + 7 + length]))
            return 7 + length
        return self._refuse_len(b, p, 4, "unknown command")

    # --- PJL --------------------------------------------------------------------------

    def _pjl(self, b, p, n):
        if b[p] in (0x0D, 0x0A, 0x20, 0x09, 0x0C):
            return 1
        if b[p] == ESC:
            self.state = CMD
            return 0
        head = bytes(b[p:min(n, p + 4)])
        if len(head) < 4:
            return NEED if b"@PJL".startswith(head) else self._leave_pjl()
        if head != b"@PJL":
            return self._leave_pjl()
        end = b.find(0x0A, p, min(n, p + MAX_PJL_LINE))
        if end < 0:
            if n - p < MAX_PJL_LINE:
                return NEED
            self._event("protocol_error", what="PJL line too long")
            self.state = CMD
            return MAX_PJL_LINE
        line = bytes(b[p:end]).rstrip(b"\r").decode("latin-1")
        self._event("pjl", line=line)
        words = line.split()
        if len(words) >= 2 and words[1].upper() == "ENTER":
            self.state = CMD
        elif len(words) >= 3 and words[1].upper() == "INQUIRE":
            answer = self.pjl_inquiry(words[2])
            if answer is not None:
                text = "%s\r\n%s\r\n\x0c" % (line, answer)
                self.reply("pjl_inquire", text.encode("latin-1", "replace"))
        return end + 1 - p

    def _leave_pjl(self):
        self.state = CMD
        return 0

    def pjl_inquiry(self, variable):
        if variable.upper() == "TVMODELCODE":
            return self.printer.device_code()
        return None

    # --- file transfer ----------------------------------------------------------------

    def _header(self, b, p, n):
        if n - p < 2:
            return NEED
        mark, size = b[p], b[p + 1]
        if mark != 0x90 or size not in (0x40, 0x80):
            self._event("protocol_error", what="not a template header after ESC i F D",
                        bytes_hex=bytes(b[p:p + 2]).hex())
            # The bytes after a refused ESC i F D are read again as commands.
            self.state = CMD
            return 0
        if n - p < size:
            return NEED
        header = bytes(b[p:p + size])
        with self.printer.lock:
            batch = self.printer.cfg["transfer_batch"]
        if self.reply_pending is None:
            batch = 0  # a host that hears no answer gets the whole file at once
        self.xfer = _Transfer(header, batch)
        problem = self.printer.check_template(header)
        if problem:
            self.xfer.errors.append(problem)
        self._event("transfer_header", title=header_title(header), type=header_type(header),
                    size=self.xfer.total, checksum=header_checksum(header), header_size=size,
                    header_hex=header.hex())
        self._open_transfer_file()
        first = self.xfer.batch_end
        self.reply("transfer_status", self.printer.status_block(file_status=True, expect=first))
        self.xfer.awaiting = True
        if self.xfer.total == 0:
            self._transfer_done()
        else:
            self.state = LENGTH
        return size

    def _open_transfer_file(self):
        folder = os.path.join(self.store_dir, "templates")
        os.makedirs(folder, exist_ok=True)
        count = len(os.listdir(folder)) + 1
        name = "%04d-%s.tq3" % (count, _safe_name(header_title(self.xfer.header)))
        self.xfer.path = os.path.join(folder, name)
        self.xfer.file = open(self.xfer.path, "wb")
        self.xfer.file.write(self.xfer.header)

    def _close_transfer_file(self, delete=False):
        if self.xfer is not None and self.xfer.file is not None:
            self.xfer.file.close()
            self.xfer.file = None
            if delete:
                try:
                    os.unlink(self.xfer.path)
                except OSError:
                    pass

    def _batch_start(self):
        """The first piece after a file status: the host must have read that status."""
        xfer = self.xfer
        xfer.awaiting = False
        waited = self.reply_pending is None or not self.reply_pending("transfer_status")
        first = not xfer.batches
        xfer.batches.append(0)
        xfer.batch_waited.append(waited)
        # Before the first batch a host may send without reading: what it may send
        # is bounded by the batch below.
        if not waited and not first:
            xfer.errors.append("batch %d sent before the file status was read" % len(xfer.batches))
            self._event("protocol_error", what="next batch before the file status was read",
                        batch=len(xfer.batches), offset=xfer.received)

    def _chunk_start(self, length):
        xfer = self.xfer
        if xfer.awaiting or not xfer.batches:
            self._batch_start()
        if xfer.batch and xfer.received + length > xfer.batch_end:
            xfer.errors.append("a piece of %d bytes with %d bytes left of the batch"
                               % (length, xfer.batch_end - xfer.received))
            self._event("protocol_error", what="data past the announced batch", length=length,
                        left_in_batch=xfer.batch_end - xfer.received, offset=xfer.received)
        left = xfer.total - xfer.received
        if length > left:
            xfer.errors.append("a piece of %d bytes with %d bytes left" % (length, left))
            self._event("protocol_error", what="data piece longer than the template",
                        length=length, left=left)
        xfer.chunk_left = length
        if length == 0:
            self._chunk_done()
        else:
            self.state = CHUNK

    def _transfer_bytes(self, data):
        xfer = self.xfer
        left = xfer.total - xfer.received
        useful = data[:left] if len(data) > left else data
        xfer.sum = (xfer.sum + sum(useful)) & 0xFFFF
        xfer.received += len(useful)
        if xfer.batches:
            xfer.batches[-1] += len(useful)
        if xfer.file is not None:
            xfer.file.write(useful)

    def _chunk_done(self):
        xfer = self.xfer
        if xfer.received >= xfer.total:
            self._transfer_done()
            return
        self.state = LENGTH
        if xfer.received >= xfer.batch_end:
            xfer.batch_end = xfer.next_batch(xfer.received)
            expect = xfer.batch_end - xfer.received
            self.reply("transfer_status", self.printer.status_block(file_status=True, expect=expect))
            xfer.awaiting = True

    def _transfer_done(self):
        xfer = self.xfer
        self.xfer = None
        self.state = CMD
        if xfer.file is not None:
            xfer.file.close()
            xfer.file = None
        with self.printer.lock:
            check = self.printer.cfg["check_checksum"]
        if check and xfer.sum != header_checksum(xfer.header):
            xfer.errors.append("checksum %04x, header says %04x" % (xfer.sum, header_checksum(xfer.header)))
        kind = header_type(xfer.header)
        if xfer.errors:
            self.rejections += 1
            self._event("template_rejected", title=header_title(xfer.header), type=kind,
                        reasons=xfer.errors, file=xfer.path, batches=xfer.batches,
                        waited=xfer.batch_waited)
            self.reply("transfer_complete", self.printer.status_block(file_status=True, error=0x0001))
            return
        index = self.printer.store_template(xfer.header)
        self._event("template_stored" if index is not None else "template_skipped",
                    title=header_title(xfer.header), type=kind, size=xfer.total,
                    checksum=xfer.sum, index=index, file=xfer.path, batches=xfer.batches,
                    waited=xfer.batch_waited)
        self.reply("transfer_complete", self.printer.status_block(file_status=True))
        if kind in RESTART_TYPES:
            self.printer.schedule_restart("restart_records", self.transport)

    def _header_list_reply(self):
        with self.printer.lock:
            headers = [bytes(h) for h in self.printer.headers]
        return struct.pack("<H", len(headers) & 0xFFFF) + b"".join(headers)

    def _paper_reply(self):
        reply = bytearray(32)
        with self.printer.lock:
            cfg = self.printer.cfg
            struct.pack_into("<H", reply, 2, cfg["paper_code"])
            reply[20] = cfg["form_length"]
            reply[26] = cfg["bottom_margin"]
        return bytes(reply)

    # --- fonts ------------------------------------------------------------------------

    def _font_command(self, b, p, n):
        if n - p < 5:
            return NEED
        op = b[p + 4]
        if op in (0x02, 0x03, 0x04):
            if n - p < 7:
                return NEED
            if b[p + 5] != 0 or (op != 0x02 and b[p + 6] != 0):
                self._refuse(b[p:p + 7], "font command argument")
                return 7
            if op == 0x04:
                self._event("command", name="font_list")
                self.reply("font_list", self._font_list_reply())
            elif op == 0x03:
                self._event("command", name="font_remove_all")
                self.printer.remove_all_fonts()
                self.reply("font_remove", bytes([0x46, 0x66, op, 0x00, 0x00]))
            else:
                index = b[p + 6]
                found = self.printer.remove_font(index)
                self._event("command", name="font_remove", index=index, found=found)
                self.reply("font_remove", bytes([0x46, 0x66, op, 0x00, 0x00 if found else 0x01]))
            return 7
        if op == 0x00:
            if n - p < FONT_HEADER_SIZE:
                return NEED
            head = bytes(b[p:p + FONT_HEADER_SIZE])
            name = head[7:22].split(b"\0", 1)[0].decode("latin-1")
            checksum = struct.unpack_from("<H", head, 39)[0]
            size = struct.unpack_from("<I", head, 41)[0]
            self.font = {"index": head[6], "name": name, "checksum": checksum,
                         "size": size, "left": size, "sum": 0, "problems": []}
            # A refused head: the data still follows; it is taken and the font refused.
            if head[5] != 0:
                self._refuse(head, "font upload argument")
                self.font["problems"].append("font upload argument %02x" % head[5])
            if any(head[22:39]):
                self._refuse(head, "font head bytes 22-38 not zero")
                self.font["problems"].append("font head bytes 22-38 not zero")
            if size == 0:
                self._refuse(head, "font without data")
                self.font["problems"].append("font without data")
            self._event("command", name="font_upload", index=head[6], font_name=name,
                        checksum=checksum, size=size)
            if size == 0:
                self._font_done()
            else:
                self.state = FONT_DATA
            return FONT_HEADER_SIZE
        return self._refuse_len(b, p, 5, "unknown command")

    def _font_done(self):
        font = self.font
        self.font = None
        self.state = CMD
        problems = list(font["problems"])
        if not self.printer.user_fonts_supported():
            problems.append("user fonts are not supported")
        if font["sum"] != font["checksum"]:
            problems.append("checksum %04x, header says %04x" % (font["sum"], font["checksum"]))
        if problems:
            self.rejections += 1
            self._event("font_rejected", index=font["index"], font_name=font["name"], reasons=problems)
            self.reply("font_upload", bytes([0x46, 0x66, 0x00, 0x00, 0x01]))
            return
        self.printer.store_font(font["index"], font["name"], font["sum"], font["size"])
        self._event("font_stored", index=font["index"], font_name=font["name"],
                    checksum=font["sum"], size=font["size"])
        self.reply("font_upload", bytes([0x46, 0x66, 0x00, 0x00, 0x00]))

    def _font_list_reply(self):
        entries = []
        for font in self.printer.font_list():
            entry = bytearray(40)
            entry[0] = font["index"]
            name = font["name"].encode("latin-1", "replace")[:31]
            entry[2:2 + len(name)] = name
            struct.pack_into("<H", entry, 34, font["checksum"])
            struct.pack_into("<I", entry, 36, font["size"])
            entries.append(bytes(entry))
        body = b"".join(entries)
        return struct.pack("<I", len(body)) + body

    # --- certificates -----------------------------------------------------------------

    def _certificate(self, payload):
        if len(payload) < 2:
            self._refuse(b"\x1biX91" + payload, "certificate record without its operation byte")
            return
        code = payload[1]
        if payload[0] != 0:
            self._refuse(b"\x1biX91" + payload[:8], "certificate record argument")
            # An upload it belongs to fails, as its result tells.
            part = CERT_PARTS.get(code)
            if part is not None:
                self.cert_failed["client" if part == "password" else part] = True
                if part == "password":
                    self.cert_password = None
            return
        if code in CERT_PARTS:
            self._certificate_upload(CERT_PARTS[code], payload[2:])
            return
        if code not in CERT_OPS:
            self._refuse(b"\x1biX91" + payload[:8], "unknown certificate operation")
            return
        action, kind = CERT_OPS[code]
        form = 3 if action == "cert_remove" else 2
        if len(payload) != form:
            self._refuse(b"\x1biX91" + payload[:8], "certificate command of %d bytes, its form has %d"
                         % (len(payload), form))
            return
        certs = self.printer.client_certs if kind == "client" else self.printer.ca_certs
        if action == "cert_list":
            self.printer.certificates_read()
            self._event("command", name=action, kind=kind)
            self.reply("%s_%s" % (action, kind), self._certificate_list_reply(certs))
        elif action == "cert_remove_all":
            self._event("command", name=action, kind=kind)
            with self.printer.lock:
                certs.clear()
        elif action == "cert_remove":
            index = payload[2]
            with self.printer.lock:
                found = index < len(certs)
                if found:
                    del certs[index]
            self._event("command", name=action, kind=kind, index=index, found=found)
        else:
            with self.printer.lock:
                result = self.printer.cfg["cert_result_" + kind]
            if self.cert_failed[kind]:
                result = result or 1
                self.cert_failed[kind] = False
            self._event("command", name=action, kind=kind, result=result)
            self.reply("%s_%s" % (action, kind), bytes([0x58, code, result, 0x00]))

    def _certificate_upload(self, part, data):
        if part == "password":
            # Kept only until the certificate it opens arrives; never recorded.
            self.cert_password = data
            self._event("command", name="cert_upload", part=part, length=len(data))
            return
        self._event("command", name="cert_upload", part=part, length=len(data))
        with self.printer.lock:
            result = self.printer.cfg["cert_result_" + part]
        password = self.cert_password or b""
        self.cert_password = None
        if self.cert_failed[part]:
            result = result or 1
        if result != 0:
            self._event("certificate_rejected", kind=part, result=result)
            return
        folder = os.path.join(self.store_dir, "certificates")
        os.makedirs(folder, exist_ok=True)
        with self.printer.lock:
            certs = self.printer.client_certs if part == "client" else self.printer.ca_certs
            number = len(certs) + 1
        path = os.path.join(folder, "%s-%d.%s" % (part, number, "p12" if part == "client" else "pem"))
        with open(path, "wb") as handle:
            handle.write(data)
        entry = {"name": "%s-%d" % (part, number), "year": 2030, "month": 12, "day": 31}
        with self.printer.lock:
            certs.append(entry)
        conn = self.conn

        def describe():
            info = certinfo.describe(data, pkcs12=(part == "client"), password=password)
            with self.printer.lock:
                entry.update({key: info[key] for key in ("name", "year", "month", "day") if info.get(key)})
            self.recorder.event(self.transport, "certificate_stored", conn=conn, kind=part, name=entry["name"],
                                file=path)

        # Reading the certificate takes the openssl command a while on a loaded
        # machine; the printer answers the commands after the upload meanwhile and
        # lists the certificate once it is read.
        self.printer.describe_certificate(describe)

    @staticmethod
    def _certificate_list_reply(certs):
        fields = []
        for cert in certs:
            fields.append(cert["name"].encode("latin-1", "replace"))
            fields.append(b"0")
            fields.append(struct.pack("<H", cert["year"] - 1900))
            fields.append(bytes([cert["month"] - 1]))
            fields.append(bytes([cert["day"] & 0xFF]))
        body = b",".join(fields)
        return struct.pack("<H", len(body)) + body

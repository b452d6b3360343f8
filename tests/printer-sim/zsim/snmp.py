"""An SNMP v2c agent on UDP 161 that answers GET requests for the printer's objects.

The maker's private objects sit under 1.3.6.1.4.1.E; the enterprise number E is the
"snmp.enterprise" setting, fixed when the printer starts (the maker's number by
default). An identifier of one of these objects under another number is a recorded
protocol error and answers noSuchObject. Two objects hold E twice. The count object rewinds the
next-header object, which hands out the stored headers one per GET and then a header
of zeros.

A test can silence the agent, delay it, answer an object with another type or other
bytes, an error status, an exception value or under another identifier.
"""
import select
import socket
import struct
import threading
import time
import traceback

from . import ber, timescale

E = None  # the enterprise number's place in an identifier
PRIVATE = (1, 3, 6, 1, 4, 1, E)

OBJECTS = [
    ("status", PRIVATE + (3, 3, 9, 1, 6, 1, 0)),
    ("file_status", PRIVATE + (3, 3, 9, 1, 6, 3, 0)),
    ("header_count", PRIVATE + (3, 3, 9, 1, 6, 4, 0)),
    ("next_header", PRIVATE + (3, 3, 9, 1, 6, 5, 0)),
    ("firmware", PRIVATE + (2, 4, 3, 99, 3, 1, 6, 1, 2, 5)),
    ("mdm_direct_mode", PRIVATE + (3, 3, 9, 1, 2, 20, 1, 0)),
    ("mdm_server", PRIVATE + (3, 3, 9, 1, 2, 20, 2, 0)),
    ("mdm_port", PRIVATE + (3, 3, 9, 1, 2, 20, 3, 0)),
    ("sntp_state", PRIVATE + (2, 4, 3, E, 5, 29, 7, 0)),
    ("mdm_mode_flags", PRIVATE + (3, 3, 9, 1, 2, 20, 20, 0)),
    ("mdm_comm_state", PRIVATE + (3, 3, 9, 1, 2, 20, 21, 0)),
    ("node_name", PRIVATE + (2, 4, 3, 1240, 1, 1, 0)),
    ("features", PRIVATE + (2, 4, 3, E, 5, 39, 6, 0)),
    ("login_mode", PRIVATE + (3, 3, 9, 1, 46, 1, 1, 0)),
    ("page_count", (1, 3, 6, 1, 2, 1, 43, 10, 2, 1, 4, 1, 1)),
    ("hr_printer_status", (1, 3, 6, 1, 2, 1, 25, 3, 5, 1, 1, 1)),
    ("storage_size", (1, 3, 6, 1, 2, 1, 25, 2, 3, 1, 5, 1)),
    ("storage_used", (1, 3, 6, 1, 2, 1, 25, 2, 3, 1, 6, 1)),
]
OBJECT_NAMES = [name for name, _ in OBJECTS]

TYPE_TAGS = {
    "integer": ber.INTEGER, "octets": ber.OCTET_STRING, "counter": ber.COUNTER32,
    "gauge": ber.GAUGE32, "timeticks": ber.TIMETICKS, "ipaddress": ber.IP_ADDRESS,
    "null": ber.NULL, "oid": ber.OID,
}
EXCEPTIONS = {"noSuchObject": ber.NO_SUCH_OBJECT, "noSuchInstance": ber.NO_SUCH_INSTANCE,
              "endOfMibView": ber.END_OF_MIB_VIEW}


def match(oid, enterprise):
    """(object name, enterprise number) of an identifier, or (None, None)."""
    for name, pattern in OBJECTS:
        if len(pattern) != len(oid):
            continue
        seen = None
        for want, got in zip(pattern, oid):
            if want is E:
                if seen is not None and got != seen:
                    break
                seen = got
            elif want != got:
                break
        else:
            return name, seen
    return None, None


def _signed32(value):
    value &= 0xFFFFFFFF
    return value - (1 << 32) if value & 0x80000000 else value


def encode_value(kind, value):
    """The BER value of a scripted type; value is a number, a text or bytes."""
    tag = TYPE_TAGS[kind]
    if kind == "null":
        return ber.tlv(ber.NULL, b"")
    if kind == "oid":
        text = value.decode("latin-1") if isinstance(value, bytes) else str(value)
        return ber.encode_oid(tuple(int(part) for part in text.strip(".").split(".")))
    if kind == "octets":
        if isinstance(value, int):
            value = struct.pack("<I", value & 0xFFFFFFFF)
        elif isinstance(value, str):
            value = value.encode("latin-1", "replace")
        return ber.tlv(tag, value)
    if kind == "ipaddress":
        if isinstance(value, str):
            value = socket.inet_aton(value)
        elif isinstance(value, int):
            value = struct.pack(">I", value & 0xFFFFFFFF)
        return ber.tlv(tag, value)
    if isinstance(value, (bytes, bytearray)):
        value = int.from_bytes(bytes(value[:4]), "little")
    elif isinstance(value, str):
        value = int(value, 0)
    if kind == "integer":
        return ber.encode_integer(_signed32(value))
    return ber.encode_unsigned(value & 0xFFFFFFFF, tag)


class SnmpAgent:
    def __init__(self, printer, recorder, address, port, stop):
        self.printer = printer
        self.recorder = recorder
        self.address = address
        self.port = port
        self.stop = stop
        self.sock = None

    def open(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind((self.address, self.port))

    def start(self):
        threading.Thread(target=self._run, name="snmp", daemon=True).start()

    def _run(self):
        while not self.stop.is_set():
            try:
                ready, _, _ = select.select([self.sock], [], [], 0.05)
                if not ready:
                    continue
                datagram, peer = self.sock.recvfrom(65535)
            except OSError:
                continue
            try:
                self._handle(datagram, peer)
            except Exception:
                self.recorder.event("snmp", "internal_error", error=traceback.format_exc())
                traceback.print_exc()
        self.sock.close()

    # --- one request ------------------------------------------------------------------

    def _handle(self, datagram, peer):
        where = "%s:%d" % peer
        try:
            version, community, pdu_tag, request_id, oids = self.parse(datagram)
        except ber.BerError as error:
            self.recorder.event("snmp", "bad_packet", peer=where, error=str(error),
                                bytes_hex=datagram[:64].hex())
            return
        with self.printer.lock:
            script = self.printer.section("snmp")
            settings = dict(script)
        names = [self._name(oid, settings) for oid in oids]
        base = {"peer": where, "version": version, "community": community, "request_id": request_id,
                "oids": [".".join(str(part) for part in oid) for oid in oids], "objects": names}
        if version != 1 or pdu_tag != ber.GET_REQUEST:
            self.recorder.event("snmp", "unanswered", reason="only v2c GET is served", pdu=pdu_tag, **base)
            return
        if community != settings["community"]:
            self.recorder.event("snmp", "unanswered", reason="wrong community", **base)
            return
        if self.printer.is_down():
            self.recorder.event("snmp", "unanswered", reason="printer restarting", **base)
            return
        if settings["silent"]:
            self.recorder.event("snmp", "unanswered", reason="silent", **base)
            return
        delay = settings["delay"]
        error_status = error_index = 0
        varbinds = []
        shown = []
        for position, (oid, name) in enumerate(zip(oids, names), start=1):
            value, scripted = self._value(name)
            if scripted.get("drop"):
                self.recorder.event("snmp", "unanswered", reason="dropped", **base)
                return
            delay = max(delay, scripted.get("delay", 0.0))
            if "error_status" in scripted and error_status == 0:
                error_status, error_index = scripted["error_status"], position
            if "answer_oid" in scripted:
                # The answer names another object than the one asked for.
                oid = tuple(int(part) for part in scripted["answer_oid"].split("."))
            varbinds.append((oid, value))
            tag, start, end = ber.decode(value)
            shown.append({"object": name, "tag": tag, "value_hex": value[start:end].hex()})
        if error_status:
            varbinds = [(oid, ber.tlv(ber.NULL, b"")) for oid in oids]
        if delay:
            time.sleep(timescale.real_seconds(delay))
        reply = self.response(community, request_id, error_status, error_index, varbinds)
        self.sock.sendto(reply, peer)
        self.recorder.event("snmp", "get", error_status=error_status, error_index=error_index,
                            values=shown, **base)

    def _name(self, oid, settings):
        name, seen = match(oid, settings["enterprise"])
        if seen is not None and seen != settings["enterprise"]:
            self.recorder.event("snmp", "protocol_error", what="another enterprise number",
                                number=seen, oid=".".join(str(part) for part in oid))
            return None
        return name

    def _value(self, name):
        """The BER value of an object and its script (consumed when it counts its uses)."""
        with self.printer.lock:
            objects = self.printer.section("snmp")["objects"]
            script = objects.get(name) if name is not None else None
            if script is not None and "times" in script:
                script["times"] -= 1
                if script["times"] <= 0:
                    del objects[name]
            script = dict(script or {})
        if name is None:
            return ber.tlv(ber.NO_SUCH_OBJECT, b""), script
        kind, natural = self._natural(name)
        if "exception" in script:
            return ber.tlv(EXCEPTIONS[script["exception"]], b""), script
        if "type" in script or "hex" in script or "value" in script:
            kind = script.get("type", kind)
            if "hex" in script:
                natural = script["hex"]
            elif "value" in script:
                natural = script["value"]
            return encode_value(kind, natural), script
        return encode_value(kind, natural), script

    def _natural(self, name):
        """(type, value) of an object as the printer holds it."""
        p = self.printer
        with p.lock:
            cfg = p.cfg
            if name == "status":
                return "octets", p.status_block()
            if name == "file_status":
                return "octets", p.status_block(file_status=True)
            if name == "header_count":
                return "octets", struct.pack("<H", p.header_count_for_snmp() & 0xFFFF)
            if name == "next_header":
                return "octets", p.next_header_for_snmp()
            if name == "firmware":
                return "octets", p.firmware_snmp_text().encode("latin-1", "replace")
            if name == "mdm_direct_mode":
                return "integer", cfg["mdm_direct_mode"]
            if name == "mdm_server":
                return "octets", cfg["mdm_server"].encode("latin-1", "replace")
            if name == "mdm_port":
                return "integer", cfg["mdm_port"]
            if name == "sntp_state":
                return "integer", cfg["sntp_state"]
            if name == "mdm_mode_flags":
                return "integer", cfg["mdm_mode_flags"]
            if name == "mdm_comm_state":
                return "octets", bytes([cfg["mdm_comm_state"] & 0xFF])
            if name == "node_name":
                return "octets", cfg["node_name"].encode("latin-1", "replace")
            if name == "features":
                return "octets", bytes([0x0B, 0x01, 0x01 if cfg["https_support"] else 0x00])
            if name == "login_mode":
                return "integer", cfg["login_mode"]
            if name == "page_count":
                return "counter", cfg["page_count"]
            if name == "hr_printer_status":
                return "integer", p.hr_printer_status()
            if name == "storage_size":
                return "integer", min(p.memory_total(), 0x7FFFFFFF)
            if name == "storage_used":
                return "integer", min(max(0, p.memory_total() - p.memory_free()), 0x7FFFFFFF)
        raise KeyError(name)

    # --- messages ---------------------------------------------------------------------

    @staticmethod
    def parse(datagram):
        """(version, community, PDU tag, request id, [oid]) of a request; BerError if malformed."""
        start, end = ber.expect(datagram, 0, len(datagram), ber.SEQUENCE)
        if end != len(datagram):
            raise ber.BerError("bytes after the message")
        tag, vs, ve = ber.decode(datagram, start, end)
        if tag != ber.INTEGER:
            raise ber.BerError("no version")
        version = ber.decode_integer(datagram, vs, ve)
        cs, ce = ber.expect(datagram, ve, end, ber.OCTET_STRING)
        community = datagram[cs:ce].decode("latin-1")
        pdu_tag, ps, pe = ber.decode(datagram, ce, end)
        if pdu_tag & 0xE0 != 0xA0:
            raise ber.BerError("not a PDU")
        rs, re_ = ber.expect(datagram, ps, pe, ber.INTEGER)
        request_id = ber.decode_integer(datagram, rs, re_)
        es, ee = ber.expect(datagram, re_, pe, ber.INTEGER)
        xs, xe = ber.expect(datagram, ee, pe, ber.INTEGER)
        ls, le = ber.expect(datagram, xe, pe, ber.SEQUENCE)
        oids = []
        pos = ls
        while pos < le:
            bs, be = ber.expect(datagram, pos, le, ber.SEQUENCE)
            os_, oe = ber.expect(datagram, bs, be, ber.OID)
            oids.append(ber.decode_oid(datagram, os_, oe))
            ber.decode(datagram, oe, be)
            pos = be
        return version, community, pdu_tag, request_id, oids

    @staticmethod
    def response(community, request_id, error_status, error_index, varbinds):
        body = b"".join(ber.tlv(ber.SEQUENCE, ber.encode_oid(oid) + value) for oid, value in varbinds)
        pdu = (ber.encode_integer(request_id) + ber.encode_integer(error_status)
               + ber.encode_integer(error_index) + ber.tlv(ber.SEQUENCE, body))
        message = (ber.encode_integer(1) + ber.tlv(ber.OCTET_STRING, community.encode("latin-1"))
                   + ber.tlv(ber.RESPONSE, pdu))
        return ber.tlv(ber.SEQUENCE, message)

"""The one printer that every transport of the simulator serves.

The model holds the printer's identity (series, model and country codes), the
32-byte status block with its error word, media, firmware, memory, page count and
device-management values, the template headers, fonts and certificates it stores,
and the restart window: after it has stored restart records, or on the restart
command, it stops answering on every transport for a while and then comes back.

It also holds the scripted behaviour of the transports (the "tcp", "https", "snmp"
and "usb" sections), because a test changes both through the same control request.
Everything is guarded by one lock; the transports run on their own threads.
"""
import copy
import struct
import threading
import traceback
import time

from . import timescale

RESTART_TYPES = (0x0600, 0x0601, 0x0610, 0x0680, 0x0681)
BASE_MEMORY_USED = 1024 * 1024
DEFAULT_FILETIME = 133500000000000000  # a day in 2024, in 100 ns units since 1601


class SettingsError(ValueError):
    pass


# --- validators for the control settings -------------------------------------

def _char(value):
    if isinstance(value, str) and len(value) == 1 and ord(value) < 256:
        return value
    raise SettingsError("expected one character")


def _int_range(low, high):
    def check(value):
        if isinstance(value, bool) or not isinstance(value, int) or not low <= value <= high:
            raise SettingsError("expected an integer from %d to %d" % (low, high))
        return value
    return check


def _number(value):
    if isinstance(value, bool) or not isinstance(value, (int, float)) or value < 0:
        raise SettingsError("expected a number of seconds, not negative")
    return float(value)


def _boolean(value):
    if not isinstance(value, bool):
        raise SettingsError("expected true or false")
    return value


def _text(value):
    if not isinstance(value, str):
        raise SettingsError("expected a text")
    return value


def _optional(check):
    def run(value):
        return None if value is None else check(value)
    return run


def _choice(*names):
    def check(value):
        if value not in names:
            raise SettingsError("expected one of " + ", ".join(names))
        return value
    return check


def _list_of(check):
    def run(value):
        if not isinstance(value, list):
            raise SettingsError("expected a list")
        return [check(item) for item in value]
    return run


def _hex_bytes(value):
    if not isinstance(value, str):
        raise SettingsError("expected hexadecimal bytes as a text")
    try:
        return bytes.fromhex(value)
    except ValueError:
        raise SettingsError("not hexadecimal bytes: %r" % value[:40])


def _byte_patch(value):
    """{"offset": byte, ...}: bytes of a reply replaced at the given offsets."""
    if not isinstance(value, dict):
        raise SettingsError("expected an object of offset: byte")
    patch = {}
    for key, byte in value.items():
        try:
            offset = int(key)
        except (TypeError, ValueError):
            raise SettingsError("patch offset %r is not a number" % key)
        if not 0 <= offset < 65536:
            raise SettingsError("patch offset %d out of range" % offset)
        patch[offset] = _int_range(0, 255)(byte)
    return patch


def _header(value):
    data = _hex_bytes(value)
    if len(data) not in (64, 128):
        raise SettingsError("a template header has 64 or 128 bytes, not %d" % len(data))
    return bytearray(data)


def _font(value):
    if not isinstance(value, dict):
        raise SettingsError("a font is an object")
    unknown = set(value) - {"index", "name", "checksum", "size"}
    if unknown:
        raise SettingsError("unknown font fields: " + ", ".join(sorted(unknown)))
    return {
        "index": _int_range(0, 255)(value.get("index", 0)),
        "name": _text(value.get("name", "")),
        "checksum": _int_range(0, 0xFFFF)(value.get("checksum", 0)),
        "size": _int_range(0, 0xFFFFFFFF)(value.get("size", 0)),
    }


def _certificate(value):
    if not isinstance(value, dict):
        raise SettingsError("a certificate is an object")
    unknown = set(value) - {"name", "year", "month", "day"}
    if unknown:
        raise SettingsError("unknown certificate fields: " + ", ".join(sorted(unknown)))
    return {
        "name": _text(value.get("name", "")),
        "year": _int_range(1900, 1900 + 0xFFFF)(value.get("year", 2030)),
        "month": _int_range(1, 12)(value.get("month", 12)),
        "day": _int_range(0, 255)(value.get("day", 31)),
    }


def _reply_script(value):
    if not isinstance(value, dict):
        raise SettingsError("a reply script is an object")
    known = {"drop", "bytes", "truncate", "split", "gap", "repeat", "delay", "patch", "prefix", "times"}
    unknown = set(value) - known
    if unknown:
        raise SettingsError("unknown reply fields: " + ", ".join(sorted(unknown)))
    script = {}
    if "drop" in value:
        script["drop"] = _boolean(value["drop"])
    if "bytes" in value:
        script["bytes"] = _hex_bytes(value["bytes"])
    if "prefix" in value:
        script["prefix"] = _hex_bytes(value["prefix"])
    if "truncate" in value:
        script["truncate"] = _int_range(0, 1 << 30)(value["truncate"])
    if "split" in value:
        script["split"] = _list_of(_int_range(1, 1 << 30))(value["split"])
    if "repeat" in value:
        script["repeat"] = _int_range(1, 100)(value["repeat"])
    if "delay" in value:
        script["delay"] = _number(value["delay"])
    if "gap" in value:
        script["gap"] = _number(value["gap"])
    if "patch" in value:
        script["patch"] = _byte_patch(value["patch"])
    if "times" in value:
        script["times"] = _int_range(1, 1 << 30)(value["times"])
    return script


def _dict_of(check):
    def run(value):
        if not isinstance(value, dict):
            raise SettingsError("expected an object")
        return {str(key): check(item) for key, item in value.items()}
    return run


def _snmp_object(value):
    if not isinstance(value, dict):
        raise SettingsError("an SNMP object script is an object")
    known = {"type", "value", "hex", "error_status", "exception", "drop", "delay", "times", "answer_oid"}
    unknown = set(value) - known
    if unknown:
        raise SettingsError("unknown SNMP object fields: " + ", ".join(sorted(unknown)))
    script = {}
    if "type" in value:
        script["type"] = _choice("integer", "octets", "counter", "gauge", "timeticks",
                                 "ipaddress", "null", "oid")(value["type"])
    if "value" in value:
        item = value["value"]
        if isinstance(item, bool) or not isinstance(item, (int, str)):
            raise SettingsError("an SNMP value is a number or a text")
        script["value"] = item
    if "hex" in value:
        script["hex"] = _hex_bytes(value["hex"])
    if "error_status" in value:
        script["error_status"] = _int_range(0, 18)(value["error_status"])
    if "exception" in value:
        script["exception"] = _choice("noSuchObject", "noSuchInstance", "endOfMibView")(value["exception"])
    if "drop" in value:
        script["drop"] = _boolean(value["drop"])
    if "delay" in value:
        script["delay"] = _number(value["delay"])
    if "times" in value:
        script["times"] = _int_range(1, 1 << 30)(value["times"])
    if "answer_oid" in value:
        text = value["answer_oid"]
        parts = text.strip(".").split(".") if isinstance(text, str) else []
        if not parts or not all(part.isdigit() for part in parts):
            raise SettingsError("answer_oid is an object identifier in dotted decimal form")
        script["answer_oid"] = text.strip(".")
    return script


PRINTER_FIELDS = {
    "series": _char, "model": _char, "country": _char,
    "model_name": _text,
    "byte6": _int_range(0, 255), "byte7": _int_range(0, 255),
    "error_word": _int_range(0, 0xFFFF),
    "media_width": _int_range(0, 255), "media_length": _int_range(0, 255),
    "media_type": _int_range(0, 255),
    "status_patch": _byte_patch,
    "paper_code": _int_range(0, 0xFFFF), "form_length": _int_range(0, 255),
    "bottom_margin": _int_range(0, 255),
    "firmware": _text, "firmware_snmp": _optional(_text),
    "config_key": _choice("general_info_program_version", "ProgVer"),
    "config_text": _optional(_text),
    "memory_total": _int_range(0, 0xFFFFFFFF), "memory_free": _optional(_int_range(0, 0xFFFFFFFF)),
    "page_count": _int_range(0, 0xFFFFFFFF),
    "node_name": _text,
    "mdm_direct_mode": _int_range(-(1 << 31), (1 << 31) - 1),
    "mdm_server": _text,
    "mdm_port": _int_range(-(1 << 31), (1 << 31) - 1),
    "sntp_state": _int_range(-(1 << 31), (1 << 31) - 1),
    "mdm_mode_flags": _int_range(0, 0xFFFFFFFF),
    "mdm_comm_state": _int_range(-128, 255),
    "https_support": _boolean,
    "login_mode": _int_range(-(1 << 31), (1 << 31) - 1),
    "hr_printer_status": _optional(_int_range(-(1 << 31), (1 << 31) - 1)),
    "cert_result_client": _int_range(0, 255), "cert_result_ca": _int_range(0, 255),
    "restart_seconds": _number, "restart_delay": _number,
    "store": _choice("normal", "skip", "wrong_checksum", "wrong_title", "wrong_time"),
    "check_checksum": _boolean,
    "transfer_batch": _int_range(0, 0xFFFFFFFF),
}

# Stored items, set as a whole list each.
STORE_FIELDS = {
    "headers": _list_of(_header),
    "fonts": _list_of(_font),
    "client_certificates": _list_of(_certificate),
    "ca_certificates": _list_of(_certificate),
}

SECTION_FIELDS = {
    "tcp": {
        "close_after": _optional(_int_range(0, 1 << 62)),
        "stall_after": _optional(_int_range(0, 1 << 62)),
        "delay": _number,
        "refuse": _boolean,
        "keep_open": _optional(_number),
    },
    "https": {
        "auth": _list_of(_choice("Digest", "NTLM", "Basic")),
        "user": _text,
        "password": _text,
        "initial_password": _boolean,
        "status": _optional(_int_range(100, 599)),
        "statuses": _list_of(_int_range(100, 599)),
        "body": _optional(_text),
        "json_status": _optional(_int_range(-(1 << 31), (1 << 31) - 1)),
        "delay": _number,
        "close_after": _optional(_int_range(0, 1 << 62)),
        "drop": _boolean,
        "refuse": _boolean,
        "trickle": _optional(_int_range(1, 1 << 30)),
        "trickle_after": _int_range(0, 1 << 62),
        "read_rate": _optional(_int_range(1, 1 << 30)),
        "location": _optional(_text),
    },
    "snmp": {
        "community": _text,
        "silent": _boolean,
        "delay": _number,
        "enterprise": _int_range(1, 0xFFFFFFFF),
        "objects": _dict_of(_snmp_object),
    },
    "usb": {
        "silent": _boolean,
        "packet": _int_range(1, 65536),
        "replies": _dict_of(_reply_script),
        "unplug_after": _optional(_int_range(0, 1 << 62)),
        "waiting": _optional(_hex_bytes),
    },
}

# The maker's private enterprise number, under which its SNMP objects sit.
MAKER_ENTERPRISE = 99999

SECTION_DEFAULTS = {
    "tcp": {"close_after": None, "stall_after": None, "delay": 0.0, "refuse": False, "keep_open": None},
    "https": {"auth": ["Digest"], "user": "admin", "password": "zentag-demo",
              "initial_password": False, "status": None, "statuses": [], "body": None,
              "json_status": None, "delay": 0.0, "close_after": None, "drop": False,
              "refuse": False, "trickle": None, "trickle_after": 0, "read_rate": None, "location": None},
    "snmp": {"community": "public", "silent": False, "delay": 0.0, "enterprise": MAKER_ENTERPRISE,
             "objects": {}},
    "usb": {"silent": False, "packet": 512, "replies": {}, "unplug_after": None, "waiting": None},
}

PRINTER_DEFAULTS = {
    "series": "7", "model": "E", "country": "0", "model_name": "HX-5170K",
    "byte6": 0, "byte7": 0x01, "error_word": 0,
    "media_width": 62, "media_length": 0, "media_type": 0x0A,
    "status_patch": {},
    "paper_code": 0x0898, "form_length": 0, "bottom_margin": 0,
    "firmware": "1.05", "firmware_snmp": None,
    "config_key": "general_info_program_version", "config_text": None,
    "memory_total": 8 * 1024 * 1024, "memory_free": None,
    "page_count": 1234,
    "node_name": "TVN0000001",
    "mdm_direct_mode": 0, "mdm_server": "mdm.invalid", "mdm_port": 443,
    "sntp_state": 1, "mdm_mode_flags": 0x00030000, "mdm_comm_state": 0,
    "https_support": False, "login_mode": 0, "hr_printer_status": None,
    "cert_result_client": 0, "cert_result_ca": 0,
    "restart_seconds": 5.0, "restart_delay": 0.5,
    "store": "normal", "check_checksum": True,
    "transfer_batch": 0,
}


def make_header(series, model, country, type_word, title, size=0, checksum=0,
                filetime=DEFAULT_FILETIME, reconnect=0, version=b""):
    """A 128-byte template header."""
    header = bytearray(128)
    header[0] = 0x90
    header[1] = 0x80
    header[2] = ord(series)
    header[3] = ord(model)
    header[4] = ord(country)
    struct.pack_into("<H", header, 6, type_word)
    struct.pack_into("<H", header, 14, checksum)
    struct.pack_into("<I", header, 16, size)
    struct.pack_into("<Q", header, 20, filetime)
    header[29] = reconnect
    name = title.encode("latin-1")[:15]
    header[32:32 + len(name)] = name
    header[64:64 + len(version)] = version
    return header


def default_headers(series, model, country):
    """The three records a printer holds from its factory: boot, main program, resources.

    The second carries the model and series codes that make the device code and the
    version bytes that the network firmware query forms "01.05" from.
    """
    return [
        make_header(series, model, country, 0x0601, "TVBOOT", size=0x4000, checksum=0x1A2B),
        make_header(series, model, country, 0x0600, "TVMAIN", size=0x8000, checksum=0x3C4D,
                    version=b"0\x0010" + b"5"),
        make_header(series, model, country, 0x0610, "TVRES", size=0x2000, checksum=0x5E6F),
    ]


def header_title(header):
    raw = bytes(header[32:48])
    return raw.split(b"\0", 1)[0].decode("latin-1")


def header_type(header):
    return struct.unpack_from("<H", header, 6)[0]


def header_size(header):
    return struct.unpack_from("<I", header, 16)[0]


def header_checksum(header):
    return struct.unpack_from("<H", header, 14)[0]


def _digits(text):
    return "".join(ch for ch in text if ch.isdigit())


class Printer:
    def __init__(self, recorder, initial=None):
        """initial: settings applied now and again on every reset (the start configuration)."""
        self.recorder = recorder
        self.lock = threading.RLock()
        self._quiet_checks = []
        self._reset_hooks = []
        self._set_hooks = []
        self._describing = []  # threads reading uploaded certificates
        self.initial = None
        self.reset()
        if initial:
            self.apply(initial)
            self.initial = copy.deepcopy(initial)

    # --- settings ----------------------------------------------------------------

    def reset(self):
        """Back to the printer as it started: defaults, then the start configuration."""
        with self.lock:
            self._defaults()
            if self.initial:
                self.apply(self.initial)
            for hook in self._reset_hooks:
                hook()

    def add_reset_hook(self, hook):
        """hook() runs on every reset (a transport forgets what it held for the host)."""
        self._reset_hooks.append(hook)

    def add_set_hook(self, hook):
        """hook() runs once a control request's settings are applied, before it is
        answered (a transport takes up what they ask of it now)."""
        self._set_hooks.append(hook)

    def settings_set(self):
        for hook in self._set_hooks:
            hook()

    def _defaults(self):
        with self.lock:
            self.cfg = copy.deepcopy(PRINTER_DEFAULTS)
            self.sections = copy.deepcopy(SECTION_DEFAULTS)
            self.headers = default_headers(self.cfg["series"], self.cfg["model"], self.cfg["country"])
            self._default_headers = True
            self.fonts = {}
            self.client_certs = []
            self.ca_certs = []
            self.header_cursor = 0
            self.restart_pending = None
            self.down_until = None
            self.down_reason = None

    def apply(self, settings):
        """Applies a control request's settings; all or nothing."""
        if not isinstance(settings, dict):
            raise SettingsError("settings are an object")
        printer = settings.get("printer", {})
        if not isinstance(printer, dict):
            raise SettingsError("'printer' is an object")
        unknown = [name for name in settings if name not in SECTION_FIELDS and name != "printer"]
        if unknown:
            raise SettingsError("unknown section: " + ", ".join(sorted(unknown)))
        new_cfg = {}
        new_store = {}
        for name, value in printer.items():
            if name in PRINTER_FIELDS:
                try:
                    new_cfg[name] = PRINTER_FIELDS[name](value)
                except SettingsError as error:
                    raise SettingsError("printer.%s: %s" % (name, error))
            elif name in STORE_FIELDS:
                try:
                    new_store[name] = STORE_FIELDS[name](value)
                except SettingsError as error:
                    raise SettingsError("printer.%s: %s" % (name, error))
            else:
                raise SettingsError("unknown field printer.%s" % name)
        new_sections = {}
        for section, fields in SECTION_FIELDS.items():
            values = settings.get(section)
            if values is None:
                continue
            if not isinstance(values, dict):
                raise SettingsError("'%s' is an object" % section)
            checked = {}
            for name, value in values.items():
                if name not in fields:
                    raise SettingsError("unknown field %s.%s" % (section, name))
                try:
                    checked[name] = fields[name](value)
                except SettingsError as error:
                    raise SettingsError("%s.%s: %s" % (section, name, error))
            new_sections[section] = checked
        with self.lock:
            self.cfg.update(new_cfg)
            for section, values in new_sections.items():
                self.sections[section].update(values)
            if "headers" in new_store:
                self.headers = [self._normalised(h, keep_form=True) for h in new_store["headers"]]
                self._default_headers = False
                self.header_cursor = 0
            elif self._default_headers and {"series", "model", "country"} & set(new_cfg):
                fresh = default_headers(self.cfg["series"], self.cfg["model"], self.cfg["country"])
                self.headers[0:3] = fresh
            if "fonts" in new_store:
                self.fonts = {font["index"]: font for font in new_store["fonts"]}
            if "client_certificates" in new_store:
                self.client_certs = new_store["client_certificates"]
            if "ca_certificates" in new_store:
                self.ca_certs = new_store["ca_certificates"]

    def describe_certificate(self, work):
        """Runs work() (reading an uploaded certificate) beside the command stream."""
        def run():
            try:
                work()
            except Exception:
                self.recorder.event("printer", "internal_error", error=traceback.format_exc())

        thread = threading.Thread(target=run, name="certificate", daemon=True)
        with self.lock:
            self._describing = [t for t in self._describing if t.is_alive()] + [thread]
        thread.start()

    def certificates_read(self):
        """Waits until every uploaded certificate has been read (its name and date set)."""
        with self.lock:
            threads = list(self._describing)
        for thread in threads:
            thread.join()

    def snapshot(self):
        """The whole state as JSON-ready values (what the "state" request returns)."""
        self.certificates_read()
        with self.lock:
            printer = dict(self.cfg)
            printer["status_patch"] = {str(k): v for k, v in self.cfg["status_patch"].items()}
            printer["headers"] = [bytes(h).hex() for h in self.headers]
            printer["fonts"] = [self.fonts[i] for i in sorted(self.fonts)]
            printer["client_certificates"] = list(self.client_certs)
            printer["ca_certificates"] = list(self.ca_certs)
            sections = copy.deepcopy(self.sections)
            for script in sections["usb"]["replies"].values():
                for key in ("bytes", "prefix"):
                    if key in script:
                        script[key] = script[key].hex()
                if "patch" in script:
                    script["patch"] = {str(k): v for k, v in script["patch"].items()}
            for script in sections["snmp"]["objects"].values():
                if "hex" in script:
                    script["hex"] = script["hex"].hex()
            if sections["usb"]["waiting"] is not None:
                sections["usb"]["waiting"] = sections["usb"]["waiting"].hex()
            state = {"printer": printer}
            state.update(sections)
            state["restarting"] = self.is_down()
            state["memory_free_now"] = self.memory_free()
            return state

    def section(self, name):
        with self.lock:
            return self.sections[name]

    # --- status ----------------------------------------------------------------

    def status_block(self, file_status=False, expect=0, error=0):
        with self.lock:
            cfg = self.cfg
            block = bytearray(32)
            block[0] = 0x81 if file_status else 0x80
            block[1] = 0x20
            block[2] = 0x42
            block[3] = ord(cfg["series"])
            block[4] = ord(cfg["model"])
            block[5] = ord(cfg["country"])
            block[6] = cfg["byte6"]
            block[7] = cfg["byte7"]
            word = cfg["error_word"] | error
            block[8] = word & 0xFF
            block[9] = word >> 8
            block[10] = cfg["media_width"]
            block[11] = cfg["media_type"]
            block[17] = cfg["media_length"]
            block[18] = 1 if file_status else 0
            struct.pack_into("<I", block, 24, expect & 0xFFFFFFFF)
            for offset, value in cfg["status_patch"].items():
                if offset < 32:
                    block[offset] = value
            return bytes(block)

    def device_code(self):
        with self.lock:
            return "%x%x" % (ord(self.cfg["model"]), ord(self.cfg["series"]))

    def hr_printer_status(self):
        with self.lock:
            if self.cfg["hr_printer_status"] is not None:
                return self.cfg["hr_printer_status"]
            return 3 if self.cfg["error_word"] == 0 else 1

    def memory_total(self):
        with self.lock:
            return self.cfg["memory_total"]

    def memory_free(self):
        with self.lock:
            if self.cfg["memory_free"] is not None:
                return self.cfg["memory_free"]
            used = BASE_MEMORY_USED + sum(header_size(h) for h in self.headers)
            used += sum(font["size"] for font in self.fonts.values())
            return max(0, self.cfg["memory_total"] - used)

    def firmware_snmp_text(self):
        with self.lock:
            if self.cfg["firmware_snmp"] is not None:
                return self.cfg["firmware_snmp"]
            return '"V%s"' % _digits(self.cfg["firmware"])

    def configuration_text(self):
        with self.lock:
            cfg = self.cfg
            if cfg["config_text"] is not None:
                return cfg["config_text"].encode("latin-1", "replace")
            lines = [
                "[general]",
                "general_info_model_name=%s" % cfg["model_name"],
                "general_info_serial_number=000000000",
                "general_info_node_name=%s" % cfg["node_name"],
            ]
            if cfg["config_key"] == "ProgVer":
                lines.append('ProgVer="%s"' % cfg["firmware"])
            else:
                lines.append('general_info_program_version="%s"' % cfg["firmware"])
            lines.append("general_info_page_count=%d" % cfg["page_count"])
            return ("\r\n".join(lines) + "\r\n").encode("latin-1", "replace")

    # --- stored templates ------------------------------------------------------------

    @staticmethod
    def _normalised(header, keep_form=False):
        """The stored form of a header: 128 bytes, a 64-byte header padded with zeros."""
        header = bytearray(header)
        if keep_form or len(header) == 128:
            return header
        stored = header + bytearray(128 - len(header))
        stored[1] = 0x80
        return stored

    def check_template(self, header):
        """None when the printer takes a template with this header, else the reason."""
        with self.lock:
            if header[2] != ord(self.cfg["series"]) or header[3] != ord(self.cfg["model"]):
                return "series/model %r%r is not this printer's" % (chr(header[2]), chr(header[3]))
            return None

    def store_template(self, header):
        """Stores a received template's header; returns its index, or None when skipped.

        A header with the type and title of a stored one replaces it; any other is added
        at the end, so the factory records keep their places.
        """
        with self.lock:
            mode = self.cfg["store"]
            if mode == "skip":
                return None
            stored = self._normalised(header)
            if mode == "wrong_checksum":
                struct.pack_into("<H", stored, 14, (header_checksum(stored) + 1) & 0xFFFF)
            elif mode == "wrong_title":
                stored[32] = (stored[32] + 1) & 0xFF or 0x41
            elif mode == "wrong_time":
                low = struct.unpack_from("<I", stored, 20)[0]
                struct.pack_into("<I", stored, 20, (low + 1) & 0xFFFFFFFF)
            key = (header_type(stored), bytes(stored[32:48]))
            for index, existing in enumerate(self.headers):
                if (header_type(existing), bytes(existing[32:48])) == key:
                    self.headers[index] = stored
                    return index
            self.headers.append(stored)
            return len(self.headers) - 1

    def header_count_for_snmp(self):
        """The count object: also rewinds the cursor of the next-header object."""
        with self.lock:
            self.header_cursor = 0
            return len(self.headers)

    def next_header_for_snmp(self):
        with self.lock:
            if self.header_cursor >= len(self.headers):
                return bytes(128)
            header = self.headers[self.header_cursor]
            self.header_cursor += 1
            data = bytes(header)
            return data + bytes(128 - len(data)) if len(data) < 128 else data[:128]

    # --- fonts ------------------------------------------------------------------------

    def user_fonts_supported(self):
        with self.lock:
            return bool(self.cfg["byte7"] & 0x01)

    def store_font(self, index, name, checksum, size):
        with self.lock:
            self.fonts[index] = {"index": index, "name": name, "checksum": checksum, "size": size}

    def remove_font(self, index):
        with self.lock:
            return self.fonts.pop(index, None) is not None

    def remove_all_fonts(self):
        with self.lock:
            self.fonts.clear()

    def font_list(self):
        """The fonts in the order the printer keeps them (by slot)."""
        with self.lock:
            return [self.fonts[i] for i in sorted(self.fonts)]

    # --- restart ----------------------------------------------------------------------

    def add_quiet_check(self, check):
        """check() is False while a transport still has replies to hand out first."""
        self._quiet_checks.append(check)

    def schedule_restart(self, reason, transport):
        with self.lock:
            if self.restart_pending is None and self.down_until is None:
                at = time.monotonic() + timescale.real_seconds(self.cfg["restart_delay"])
                self.restart_pending = (reason, at)
                self.recorder.event(transport, "restart_scheduled", reason=reason)

    def restart_now(self, seconds=None, reason="control"):
        with self.lock:
            self.restart_pending = None
            self._go_down(reason, seconds)

    def is_down(self):
        with self.lock:
            return self.down_until is not None

    def _go_down(self, reason, seconds=None):
        if seconds is None:
            seconds = self.cfg["restart_seconds"]
        self.down_until = time.monotonic() + timescale.real_seconds(seconds)
        self.down_reason = reason
        self.recorder.event("printer", "restart_begin", reason=reason, seconds=seconds)

    def tick(self):
        """Moves the restart window along; the printer thread calls it often."""
        with self.lock:
            now = time.monotonic()
            if self.restart_pending is not None:
                reason, at = self.restart_pending
                quiet = all(check() for check in self._quiet_checks)
                if now >= at and (quiet or now >= at + timescale.real_seconds(10)):
                    self.restart_pending = None
                    self._go_down(reason)
            if self.down_until is not None and now >= self.down_until:
                self.down_until = None
                if self.down_reason == "restart_records":
                    self.cfg["byte6"] = 1
                self.header_cursor = 0
                self.recorder.event("printer", "restart_end", reason=self.down_reason)
                self.down_reason = None

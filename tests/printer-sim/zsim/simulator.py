"""Puts one printer and its transports together, starts and stops them."""
import ipaddress
import json
import os
import shutil
import tempfile
import threading
import traceback

from .control import ControlServer
from .https import HttpsServer
from .printer import Printer
from .recorder import Recorder
from .snmp import SnmpAgent
from .tcp9100 import Tcp9100
from .tls import make_certificates
from .usb import MAX_SOCKET_PATH, UsbDevice


class StartError(RuntimeError):
    pass


def check_loopback(address):
    try:
        parsed = ipaddress.IPv4Address(address)
    except ValueError:
        raise StartError("not an IPv4 address: %s" % address)
    if parsed not in ipaddress.IPv4Network("127.0.0.0/8"):
        raise StartError("the simulator binds loopback addresses only (127.0.0.0/8), not %s" % address)
    return str(parsed)


def _short_socket_path(state, name):
    """(path, folder made for it or None): <state>/name, or a folder under /tmp when too long."""
    path = os.path.join(state, name)
    if len(os.fsencode(path)) <= MAX_SOCKET_PATH:
        return path, None
    folder = tempfile.mkdtemp(prefix="zsim-", dir="/tmp")
    return os.path.join(folder, name), folder


class Simulator:
    def __init__(self, address, state, tcp_port=9100, https_port=443, snmp_port=161, usb=(),
                 config=None, control_path=None, tls_san=None):
        self.address = check_loopback(address)
        self.state = os.path.abspath(state)
        os.makedirs(self.state, exist_ok=True)
        self.stop = threading.Event()
        self.recorder = Recorder(os.path.join(self.state, "record"))
        self.printer = Printer(self.recorder, config)
        self.store = os.path.join(self.state, "store")
        os.makedirs(self.store, exist_ok=True)
        self.ports = {"tcp": tcp_port, "https": https_port, "snmp": snmp_port}
        self.ca_file = None
        self.parts = []
        if tcp_port:
            self.parts.append(Tcp9100(self.printer, self.recorder, self.address, tcp_port, self.store, self.stop))
        if https_port:
            tls = make_certificates(os.path.join(self.state, "tls"), self.address, tls_san)
            self.ca_file = tls["ca.pem"]
            self.parts.append(HttpsServer(self.printer, self.recorder, self.address, https_port, self.store,
                                          self.stop, tls["server.pem"], tls["server.key"]))
        if snmp_port:
            self.parts.append(SnmpAgent(self.printer, self.recorder, self.address, snmp_port, self.stop))
        self.usb_paths = [os.path.abspath(path) for path in usb]
        self.usb = None
        if self.usb_paths:
            self.usb = UsbDevice(self.printer, self.recorder, self.usb_paths, self.store, self.stop)
            self.parts.append(self.usb)
        self.own_folder = None
        if not control_path:
            control_path, self.own_folder = _short_socket_path(self.state, "control.sock")
        self.control = ControlServer(self.printer, self.recorder, control_path, self.stop)
        self.parts.append(self.control)

    def start(self):
        for part in self.parts:
            try:
                part.open()
            except OSError as error:
                self.close()
                raise StartError("%s: %s" % (type(part).__name__, error))
        for part in self.parts:
            part.start()
        threading.Thread(target=self._tick, name="printer", daemon=True).start()
        self.recorder.event("printer", "started", address=self.address, ports=self.ports,
                            usb=self.usb_paths)

    def _tick(self):
        while not self.stop.is_set():
            try:
                self.printer.tick()
            except Exception:
                self.recorder.event("printer", "internal_error", error=traceback.format_exc())
                traceback.print_exc()
            self.stop.wait(0.01)

    def ready_info(self):
        return {
            "address": self.address,
            "tcp_port": self.ports["tcp"], "https_port": self.ports["https"], "snmp_port": self.ports["snmp"],
            "ca_file": self.ca_file,
            "control": self.control.path,
            "record": self.recorder.folder,
            "state": self.state,
            "usb": self.usb_paths,
            "pid": os.getpid(),
        }

    def ready_line(self):
        info = self.ready_info()
        return ("zentag-sim ready address=%s tcp=%d https=%d snmp=%d ca=%s control=%s record=%s usb=%s"
                % (info["address"], info["tcp_port"], info["https_port"], info["snmp_port"],
                   info["ca_file"] or "-", info["control"], info["record"], ",".join(info["usb"]) or "-"))

    def write_ready_file(self, path):
        folder = os.path.dirname(os.path.abspath(path))
        handle, temporary = tempfile.mkstemp(dir=folder, prefix=".ready-")
        with os.fdopen(handle, "w", encoding="utf-8") as out:
            json.dump(self.ready_info(), out)
        os.replace(temporary, path)

    def close(self):
        self.stop.set()
        if self.usb is not None:
            if self.usb.thread is not None:
                self.usb.thread.join(2)
            else:
                self.usb.close()
        self.control.close()
        if self.own_folder is not None:
            shutil.rmtree(self.own_folder, ignore_errors=True)
        self.recorder.event("printer", "stopped")
        self.recorder.close()

#!/usr/bin/env python3
"""The Zentag printer simulator: one Tarvell printer on a loopback address.

    python3 tests/printer-sim/zentag_sim.py --address 127.0.0.2 --state /tmp/sim

serves raw TCP 9100, HTTPS 443 and SNMP 161 on that address (and USB endpoints with
--usb), prints one "zentag-sim ready ..." line when it is up and stops cleanly on
Ctrl-C or SIGTERM. See README.md beside this file for the control socket and the
recording format.
"""
import argparse
import json
import os
import signal
import sys
import threading

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from zsim.printer import SettingsError  # noqa: E402
from zsim.simulator import Simulator, StartError  # noqa: E402
from zsim.tls import TlsError  # noqa: E402
from zsim.usb import UsbError  # noqa: E402


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description="A simulated Tarvell printer for Zentag.")
    parser.add_argument("--address", required=True, help="loopback address to bind, 127.0.0.N")
    parser.add_argument("--state", required=True, help="folder for certificates, records and stored files")
    parser.add_argument("--tcp-port", type=int, default=9100, help="raw TCP port (0: off)")
    parser.add_argument("--https-port", type=int, default=443, help="HTTPS port (0: off)")
    parser.add_argument("--snmp-port", type=int, default=161, help="SNMP UDP port (0: off)")
    parser.add_argument("--usb", action="append", default=[], metavar="PATH",
                        help="a USB endpoint socket to serve (repeatable)")
    parser.add_argument("--config", metavar="FILE", help="JSON settings applied before start (as a \"set\")")
    parser.add_argument("--control", metavar="PATH", help="control socket path (default <state>/control.sock)")
    parser.add_argument("--ready-file", metavar="FILE", help="JSON file written once the printer is ready")
    parser.add_argument("--tls-san", metavar="SAN", help="subjectAltName of the server certificate "
                        "(default IP:<address>)")
    parser.add_argument("--watch-parent", action="store_true", help="stop when the starting process ends")
    args = parser.parse_args(argv)
    for name in ("tcp_port", "https_port", "snmp_port"):
        if not 0 <= getattr(args, name) <= 65535:
            parser.error("--%s must be from 0 to 65535" % name.replace("_", "-"))
    return args


def main(argv):
    args = parse_arguments(argv)
    config = None
    if args.config:
        try:
            with open(args.config, encoding="utf-8") as handle:
                config = json.load(handle)
        except (OSError, ValueError) as error:
            print("zentag-sim: cannot read --config: %s" % error, file=sys.stderr)
            return 2
        if isinstance(config, dict):
            config.pop("op", None)
    try:
        sim = Simulator(args.address, args.state, args.tcp_port, args.https_port, args.snmp_port,
                        args.usb, config, args.control, args.tls_san)
        sim.start()
    except (StartError, SettingsError, TlsError, UsbError, OSError) as error:
        print("zentag-sim: %s" % error, file=sys.stderr)
        return 2

    stop = sim.stop
    signal.signal(signal.SIGTERM, lambda number, frame: stop.set())
    signal.signal(signal.SIGINT, lambda number, frame: stop.set())
    if args.watch_parent:
        parent = os.getppid()

        def watch():
            while not stop.wait(0.2):
                if os.getppid() != parent:
                    stop.set()
        threading.Thread(target=watch, name="watch-parent", daemon=True).start()

    if args.ready_file:
        try:
            sim.write_ready_file(args.ready_file)
        except OSError as error:
            print("zentag-sim: cannot write --ready-file: %s" % error, file=sys.stderr)
            sim.close()
            return 2
    print(sim.ready_line(), flush=True)
    while not stop.wait(0.2):
        pass
    sim.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

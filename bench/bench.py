"""Every benchmark of the program, each the whole program against what a user would
run instead, in one run. Started by scripts/bench, which builds first.

Each run of a program gets a fresh system image and fresh user folders (HOME,
XDG_*, TMPDIR, ZENTAG_SYSTEM) under one temporary folder, never the user's own
registry or settings, and the printer is the simulator (tests/printer-sim) on a
loopback address of its own. Programs and their references run paired and
interleaved (the order swaps from pair to pair); each row prints both figures
(medians), the ratio of each pair as min/median/max, and the goal.

    python3 bench/bench.py --bin BUILD/bin [--rounds N] [--size-mb MB] [--only ROW ...]

Rows: csv (bench/csv-convert.sh, when present, prints its own row), send (a raw
/send_bin: by address against nc to the same sink), version (/version against
/bin/true), usb (peak memory of a /send_bin: over USB), memory (peak memory of a
/send_bin: of a 2 GB file by address, the bytes checked at the sink).
"""
import hashlib
import argparse
import fcntl
import json
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SNMP_PORT = 16100
USB_QUEUE = "Label USB"
USB_DEVICE = "usb#vid_0000&pid_2000#000000009#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}"


class Run:
    def __init__(self, seconds, status, out, err, peak_kb):
        self.seconds = seconds
        self.status = status
        self.out = out
        self.err = err
        self.peak_kb = peak_kb


def run(argv, env, stdin=subprocess.DEVNULL):
    """Runs argv with standard output and error to pipes (read as they come) and
    returns its wall time from start to exit and its own peak memory."""
    chunks = {"out": [], "err": []}
    start = time.perf_counter()
    child = subprocess.Popen(argv, env=env, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def drain(stream, key):
        for block in iter(lambda: stream.read(65536), b""):
            chunks[key].append(block)

    readers = [threading.Thread(target=drain, args=(child.stdout, "out")),
               threading.Thread(target=drain, args=(child.stderr, "err"))]
    for r in readers:
        r.start()
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    for r in readers:
        r.join()
    return Run(seconds, child.returncode, b"".join(chunks["out"]), b"".join(chunks["err"]), usage.ru_maxrss)


def take_loopback_address():
    """127.0.0.N held with the lock files the end-to-end tests and the demo use."""
    folder = os.environ.get("ZENTAG_LOOPBACK_LOCK_DIR", "/tmp/zentag-loopback-locks")
    os.makedirs(folder, exist_ok=True)
    for n in list(range(200, 255)) + list(range(2, 200)):
        fd = os.open(os.path.join(folder, "%d.lock" % n), os.O_RDWR | os.O_CREAT, 0o666)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return "127.0.0.%d" % n, fd
        except OSError:
            os.close(fd)
    sys.exit("bench: every loopback address is taken")


def wait_for_file(path, process, what, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if os.path.exists(path) and os.path.getsize(path) > 0:
            return
        if process.poll() is not None:
            break
        time.sleep(0.05)
    sys.exit("bench: %s did not start" % what)


class Machine:
    """The fresh folders, the simulated printer and the sink of one benchmark run."""

    def __init__(self, work, address, scale):
        self.work = work
        self.address = address
        self.system = os.path.join(work, "system")
        self.home = os.path.join(work, "home")
        self.usb_socket = os.path.join(work, "usb.sock")
        for d in (self.system, self.home, os.path.join(work, "tmp")):
            os.makedirs(d, exist_ok=True)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "TMPDIR": os.path.join(work, "tmp"),
            "ZENTAG_SYSTEM": self.system,
            "LANG": "C.UTF-8",
        }
        if scale is not None:
            self.env["ZENTAG_TIME_SCALE"] = str(scale)
        self.write_registry()
        self.sim = None
        self.sink = None

    def write_registry(self):
        printers = "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\"
        text = "Windows Registry Editor Version 5.00\r\n\r\n"
        text += printers + USB_QUEUE + "]\n\"Port\"=\"USB001\"\n\"Printer Driver\"=\"Tarvell HX-5170K\"\n\n"
        text += (printers + USB_QUEUE + "\\PnPData]\n"
                 "\"DeviceInstanceId\"=\"USBPRINT\\\\TARVELLHX-5170K\\\\7&2a1b3c4d&0&USB001\"\n\n")
        text += ("[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_0000&Pid_2000\\000000009]\n"
                 "\"ParentIdPrefix\"=\"7&2a1b3c4d&0\"\n\n")
        text += ("[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_0000&Pid_2000\\000000009"
                 "\\Device Parameters]\n\"SymbolicName\"=\"\\\\??\\\\" + USB_DEVICE + "\"\n\n")
        text += ("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zentag\\Devices]\n\"\\\\\\\\?\\\\" + USB_DEVICE + "\"=\"" +
                 self.usb_socket + "\"\n\n")
        text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TvlSNMP]\n\"TimeoutMs\"=dword:00001388\n"
        text += "\"Port\"=dword:%08x\n\n" % SNMP_PORT
        with open(os.path.join(self.system, "HKLM.reg"), "w") as f:
            f.write(text)

    def start_printer(self, tcp):
        """The simulator: SNMP and USB always, its own raw TCP port only when `tcp`."""
        ready = os.path.join(self.work, "sim-ready.json")
        argv = [sys.executable, os.path.join(TOP, "tests", "printer-sim", "zentag_sim.py"),
                "--address", self.address, "--state", os.path.join(self.work, "sim"),
                "--tcp-port", "9100" if tcp else "0", "--https-port", "0",
                "--snmp-port", str(SNMP_PORT), "--usb", self.usb_socket, "--ready-file", ready]
        env = dict(self.env, PYTHONDONTWRITEBYTECODE="1")
        self.sim_log = open(os.path.join(self.work, "sim.err"), "wb")
        self.sim = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=self.sim_log)
        wait_for_file(ready, self.sim, "the printer simulator")

    def start_sink(self, digest=False):
        ready = os.path.join(self.work, "sink-ready")
        argv = [sys.executable, os.path.join(TOP, "bench", "sink.py"), self.address, ready]
        self.sink = subprocess.Popen(argv + (["--digest"] if digest else []),
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        wait_for_file(ready, self.sink, "the sink")

    def sunk(self):
        """The byte count of the next connection the sink finished."""
        return int(self.sink.stdout.readline().split()[0])

    def sunk_with_digest(self):
        """The byte count and SHA-256 of the next connection (a sink with digest)."""
        count, digest = self.sink.stdout.readline().split()
        return int(count), digest

    def stop(self):
        if self.sink is not None:
            self.sink.stdin.close()
            self.sink.wait(timeout=10)
        if self.sim is not None:
            self.sim.terminate()
            try:
                self.sim.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.sim.kill()
                self.sim.wait()
            self.sim_log.close()


def make_file(path, size):
    """A file of `size` bytes without ESC (0x1B), so that no printer takes any of it
    for a command."""
    block = bytes((i * 7 + 1) % 256 if (i * 7 + 1) % 256 != 0x1B else 0x20 for i in range(1 << 20))
    with open(path, "wb") as f:
        left = size
        while left > 0:
            f.write(block[:min(left, len(block))])
            left -= len(block)


def spread(values):
    return "%.2f/%.2f/%.2f" % (min(values), statistics.median(values), max(values))


def print_row(name, program, reference, ratios, goal):
    print("%-34s %-20s %-24s %-18s %s" % (name, program, reference, spread(ratios), goal), flush=True)


def paired(rounds, first, second):
    """Runs the two in pairs, swapping their order every pair: two lists of results."""
    a, b = [], []
    for i in range(rounds):
        if i % 2 == 0:
            a.append(first())
            b.append(second())
        else:
            b.append(second())
            a.append(first())
    return a, b


def bench_send(args, work, address):
    machine = Machine(os.path.join(work, "send"), address, None)
    try:
        machine.start_printer(tcp=False)
        machine.start_sink()
        size = args.size_mb * 1000 * 1000
        data = os.path.join(machine.work, "raw.bin")
        make_file(data, size)
        zentag = [os.path.join(args.bin, "Zentag"), "/ip:" + address, "/send_bin:" + data]
        nc = ["nc", "-N", address, "9100"]

        def one(argv, feed):
            with open(data, "rb") as source:
                r = run(argv, machine.env, stdin=source if feed else subprocess.DEVNULL)
            got = machine.sunk()
            if r.status != 0 or got != size:
                sys.exit("bench: %s exited %d, the sink got %d of %d bytes\n%s%s" %
                         (argv[0], r.status, got, size, r.out.decode(errors="replace")[-500:],
                          r.err.decode(errors="replace")[-500:]))
            return size / r.seconds / 1e6

        one(zentag, False)  # warm-up: the file in the page cache, the libraries loaded once
        one(nc, True)
        mine, theirs = paired(args.rounds, lambda: one(zentag, False), lambda: one(nc, True))
        ratios = [m / t for m, t in zip(mine, theirs)]
        print_row("raw /send_bin: %d MB by address" % args.size_mb, "%.0f MB/s" % statistics.median(mine),
                  "%.0f MB/s (nc)" % statistics.median(theirs), ratios, ">= 0.90 x nc")
    finally:
        machine.stop()


def bench_version(args, work, address):
    machine = Machine(os.path.join(work, "version"), address, None)
    zentag = [os.path.join(args.bin, "Zentag"), "/version"]

    def one(argv):
        r = run(argv, machine.env)
        if r.status != 0:
            sys.exit("bench: %s exited %d" % (" ".join(argv), r.status))
        return r.seconds

    one(zentag)
    one(["/bin/true"])
    rounds = max(args.rounds * 10, 20)
    mine, theirs = paired(rounds, lambda: one(zentag), lambda: one(["/bin/true"]))
    ratios = [m / t for m, t in zip(mine, theirs)]
    print_row("Zentag /version", "%.2f ms" % (statistics.median(mine) * 1000),
              "%.2f ms (/bin/true)" % (statistics.median(theirs) * 1000), ratios, "<= 3.0 x /bin/true")


def bench_usb(args, work, address):
    # The port pauses 200 ms after every 512 KiB chunk (80 s for 200 MB): a tenth of
    # that in real time, which leaves what is held in memory as it is.
    machine = Machine(os.path.join(work, "usb"), address, 0.1)
    # A longer USB time-out than the default 5 s for each 512 KiB chunk, stored in
    # the fresh user folders' settings, for a busy machine.
    settings = os.path.join(machine.env["XDG_DATA_HOME"], "Tarvell", "Zentag")
    os.makedirs(settings, exist_ok=True)
    with open(os.path.join(settings, "Zentag_Settings.json"), "w") as f:
        json.dump({"usb_timeout": 60000, "SNMPTryCount": 3}, f)
    try:
        machine.start_printer(tcp=False)
        size = args.usb_size_mb * 1000 * 1000
        data = os.path.join(machine.work, "raw.bin")
        make_file(data, size)
        argv = [os.path.join(args.bin, "Zentag"), "/printer:" + USB_QUEUE, "/send_bin:" + data]
        peaks = []
        for _ in range(max(1, args.rounds // 2)):
            r = run(argv, machine.env)
            if r.status != 0:
                sys.exit("bench: the USB send exited %d\n%s" % (r.status, r.out.decode(errors="replace")[-500:]))
            peaks.append(r.peak_kb * 1024)
        ratios = [p / size for p in peaks]
        over = statistics.median(peaks) - size
        print_row("/send_bin: %d MB over USB, peak" % args.usb_size_mb,
                  "%.0f MB (%+.0f MB)" % (statistics.median(peaks) / 1e6, over / 1e6),
                  "%.0f MB (file size)" % (size / 1e6), ratios, "<= 64 MB whatever the size")
    finally:
        machine.stop()


def bench_memory(args, work, address):
    """A file far larger than the memory the program may take, by address: a sparse
    file (no disk blocks), whose bytes the sink checks by their digest."""
    machine = Machine(os.path.join(work, "memory"), address, None)
    data = os.path.join(machine.work, "large.bin")
    try:
        machine.start_printer(tcp=False)
        machine.start_sink(digest=True)
        size = args.memory_size_mb * 1000 * 1000
        with open(data, "wb") as f:
            f.truncate(size)
        expected = hashlib.sha256()
        zeros = bytes(8 << 20)
        for at in range(0, size, len(zeros)):
            expected.update(zeros[:min(len(zeros), size - at)])
        argv = [os.path.join(args.bin, "Zentag"), "/ip:" + address, "/send_bin:" + data]
        peaks = []
        for _ in range(max(1, args.rounds // 2)):
            r = run(argv, machine.env)
            got, digest = machine.sunk_with_digest()
            if r.status != 0 or got != size or digest != expected.hexdigest():
                sys.exit("bench: the large send exited %d, the sink got %d of %d bytes (%s)\n%s" %
                         (r.status, got, size, "unchanged" if digest == expected.hexdigest() else "changed",
                          r.err.decode(errors="replace")[-500:]))
            peaks.append(r.peak_kb * 1024)
        print_row("/send_bin: %d MB by address, peak" % args.memory_size_mb,
                  "%.0f MB" % (statistics.median(peaks) / 1e6), "%.0f MB (file size)" % (size / 1e6),
                  [p / size for p in peaks], "<= 64 MB whatever the size")
    finally:
        machine.stop()
        if os.path.exists(data):
            os.unlink(data)


def bench_csv(args, work, address):
    script = os.path.join(TOP, "bench", "csv-convert.sh")
    if not os.path.exists(script):
        print("%-34s (bench/csv-convert.sh is not there yet)" % "CSV conversion", flush=True)
        return
    machine = Machine(os.path.join(work, "csv"), address, None)
    env = dict(machine.env, ZENTAG_BIN_DIR=args.bin)
    r = run(["bash", script, args.bin, str(args.rounds)], env)
    sys.stdout.write(r.out.decode(errors="replace"))
    if r.status != 0:
        sys.exit("bench: bench/csv-convert.sh exited %d\n%s" % (r.status, r.err.decode(errors="replace")))


ROWS = {"csv": bench_csv, "send": bench_send, "version": bench_version, "usb": bench_usb, "memory": bench_memory}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", required=True, help="the program folder (build/bin)")
    parser.add_argument("--rounds", type=int, default=5, help="pairs per row (the start-up row runs 10 times as many)")
    parser.add_argument("--size-mb", type=int, default=200, help="size of the file sent")
    parser.add_argument("--usb-size-mb", type=int, default=200, help="size of the file sent over USB")
    parser.add_argument("--memory-size-mb", type=int, default=2000, help="size of the large file sent by address")
    parser.add_argument("--only", nargs="*", choices=sorted(ROWS), help="run only these rows")
    args = parser.parse_args()
    args.bin = os.path.abspath(args.bin)
    if (not args.only or "send" in args.only) and shutil.which("nc") is None:
        sys.exit("bench: nc is missing (Debian package netcat-openbsd)")

    address, lock = take_loopback_address()
    work = tempfile.mkdtemp(prefix="zentag-bench.")
    try:
        print("%-34s %-20s %-24s %-18s %s" % ("benchmark", "Zentag", "reference", "ratio min/med/max", "goal"))
        for name in ("csv", "send", "version", "usb", "memory"):
            if args.only and name not in args.only:
                continue
            ROWS[name](args, work, address)
    finally:
        shutil.rmtree(work, ignore_errors=True)
        os.close(lock)


if __name__ == "__main__":
    main()

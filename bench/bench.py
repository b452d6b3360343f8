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
/send_bin: by address against nc to the same sink), debug (a raw /send_bin: of
20 MB with the debug log on against the same send with it off), version (/version
against /bin/true, both started and timed by the driver tests-bin/start_timer),
usb (peak memory of a /send_bin: over USB against the file's size), convert (the
converter through its export, as the program loads it: CSV databases in UTF-8
and in CP932 against iconv, with their peak memory against the same text in
UTF-16; a raw-data file and a 24-bit bitmap against cat; layouts of 5,000
against 2,500 and of 255 against 100 objects), memory (peak memory of a
/send_bin: of a 2 GB file by address, the bytes checked at the sink).

bench/compare-builds.py checks that two builds write the same template bytes.
"""
import hashlib
import argparse
import fcntl
import json
import os
import shutil
import socket
import statistics
import struct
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
    def __init__(self, seconds, status, out, err, peak_kb, cpu=0.0):
        self.seconds = seconds
        self.cpu = cpu  # user and system time: steadier than the wall time on a busy machine
        self.status = status
        self.out = out
        self.err = err
        self.peak_kb = peak_kb


def run(argv, env, stdin=subprocess.DEVNULL, stdout=None):
    """Runs argv with standard output (unless `stdout`, a file, takes it) and error to
    pipes (read as they come) and returns its wall time from start to exit and its
    own peak memory."""
    chunks = {"out": [], "err": []}
    start = time.perf_counter()
    child = subprocess.Popen(argv, env=env, stdin=stdin, stdout=stdout or subprocess.PIPE, stderr=subprocess.PIPE)

    def drain(stream, key):
        for block in iter(lambda: stream.read(65536), b""):
            chunks[key].append(block)

    readers = [threading.Thread(target=drain, args=(child.stderr, "err"))]
    if stdout is None:
        readers.append(threading.Thread(target=drain, args=(child.stdout, "out")))
    for r in readers:
        r.start()
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    for r in readers:
        r.join()
    return Run(seconds, child.returncode, b"".join(chunks["out"]), b"".join(chunks["err"]), usage.ru_maxrss,
               usage.ru_utime + usage.ru_stime)


def take_loopback_address():
    """127.0.0.N held with the lock files the end-to-end tests and the demo use."""
    folder = os.environ.get("ZENTAG_LOOPBACK_LOCK_DIR", "/tmp/zentag-loopback-locks")
    try:
        os.mkdir(folder, 0o1777)
        os.chmod(folder, 0o1777)  # shared by every user: not narrowed by the umask
    except FileExistsError:
        pass
    for n in list(range(200, 255)) + list(range(2, 200)):
        fd = os.open(os.path.join(folder, "%d.lock" % n), os.O_RDWR | os.O_CREAT, 0o666)
        try:
            os.fchmod(fd, 0o666)  # another user's runs take the same addresses
        except OSError:
            pass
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
            "XDG_STATE_HOME": os.path.join(self.home, ".local", "state"),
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


def bench_debug(args, work, address):
    """The raw send of 20 MB by address with the debug log on (every 10,000-byte piece
    logged and dumped) against the same send with it off, to the same sink."""
    machine = Machine(os.path.join(work, "debug"), address, None)
    debug_folder = os.path.join(machine.env["XDG_STATE_HOME"], "zentag", "Zentag_debug")
    key = "[HKEY_CURRENT_USER\\Software\\Tarvell Industries, Ltd.\\Zentag Configuration Command Line Tool]\n"
    hive = os.path.join(machine.system, "HKCU.reg")
    try:
        machine.start_printer(tcp=False)
        machine.start_sink()
        size = 20 * 1000 * 1000
        data = os.path.join(machine.work, "raw.bin")
        make_file(data, size)
        argv = [os.path.join(args.bin, "Zentag"), "/ip:" + address, "/send_bin:" + data]

        def one(debug):
            shutil.rmtree(debug_folder, ignore_errors=True)
            with open(hive, "w") as f:
                f.write("Windows Registry Editor Version 5.00\n\n" + key +
                        ("\"EnableDebug\"=dword:00000001\n" if debug else ""))
            r = run(argv, machine.env)
            got = machine.sunk()
            if r.status != 0 or got != size:
                sys.exit("bench: the send with the log %s exited %d, the sink got %d of %d bytes\n%s" %
                         ("on" if debug else "off", r.status, got, size, r.out.decode(errors="replace")[-500:]))
            if debug:
                dumps = [n for n in os.listdir(debug_folder) if n.endswith("_To9100Printer.bin")]
                dumped = sum(os.path.getsize(os.path.join(debug_folder, n)) for n in dumps)
                if len(dumps) != size // 10000 or dumped != size:
                    sys.exit("bench: %d dumps of %d bytes for a send of %d" % (len(dumps), dumped, size))
            return r.seconds

        one(True)  # warm-up
        one(False)
        on, off = paired(args.rounds, lambda: one(True), lambda: one(False))
        ratios = [a / b for a, b in zip(on, off)]
        print_row("raw /send_bin: 20 MB, debug log on", "%.2f s (log on)" % statistics.median(on),
                  "%.2f s (log off)" % statistics.median(off), ratios, "log on <= 3 s (2000 dumps)")
    finally:
        shutil.rmtree(debug_folder, ignore_errors=True)
        machine.stop()


def bench_version(args, work, address):
    """/version against /bin/true, both started and timed by tests-bin/start_timer, so
    that this script's own start of a child is no part of either time."""
    machine = Machine(os.path.join(work, "version"), address, None)
    timer = os.path.join(os.path.dirname(args.bin), "tests-bin", "start_timer")
    if not os.path.exists(timer):
        sys.exit("bench: build %s first (target start_timer)" % timer)
    zentag = [os.path.join(args.bin, "Zentag"), "/version"]
    rounds = max(args.rounds * 10, 20)
    # The first pair warms the page cache and is left out.
    r = subprocess.run([timer, str(rounds + 1)] + zentag + ["--", "/bin/true"], env=machine.env,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if r.returncode != 0:
        sys.exit("bench: start_timer exited %d\n%s" % (r.returncode, r.stderr))
    pairs = [tuple(map(float, line.split())) for line in r.stdout.splitlines()[1:] if line.strip()]
    mine = [p[0] for p in pairs]
    theirs = [p[1] for p in pairs]
    print_row("Zentag /version", "%.2f ms" % (statistics.median(mine) * 1000),
              "%.2f ms (/bin/true)" % (statistics.median(theirs) * 1000), [m / t for m, t in zip(mine, theirs)],
              "<= 2.0 x /bin/true")
    cpu = [p[2] / p[3] for p in pairs if p[3] > 0]
    if cpu:
        print_row("  its CPU time", "%.2f ms" % (statistics.median(p[2] for p in pairs) * 1000),
                  "%.2f ms" % (statistics.median(p[3] for p in pairs) * 1000), cpu, "(the same goal)")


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


def make_csv_text(size):
    """About `size` bytes (in UTF-8) of a database of mixed ASCII and Japanese."""
    lines = ["code,name,price,stock,note\r\n"]
    total, i = 0, 1
    while total < size:
        line = "A%06d,緑茶「特上」%d号 tea,%d,%d,ｶﾅ テスト label %d\r\n" % (i, i % 100, i * 37 % 10000, i % 500, i)
        lines.append(line)
        total += len(line.encode("utf-8"))
        i += 1
    return "".join(lines)


def make_bitmap(path, side):
    """A 24-bit bitmap of side x side pixels with a pattern that is not all one run."""
    stride = (side * 3 + 3) // 4 * 4
    rows = []
    for y in range(side):
        row = bytearray(stride)
        for x in range(side):
            v = ((x * 7 + y * 13) ^ (x * y >> 5)) & 0xFF
            row[3 * x:3 * x + 3] = bytes((v, (v * 3) & 0xFF, (x + y) & 0xFF))
        rows.append(bytes(row))
    data = b"".join(rows)
    header = b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54)
    header += struct.pack("<IiiHHIIiiII", 40, side, side, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + data)


def make_layout(path, objects):
    """A layout of `objects` text objects for build 4736 (which needs no model data)."""
    text = "[Template]\r\nPrinterID=4736\r\nPaperID=1\r\nUnit=203\r\nSize=576,0\r\nTitle=Hi\r\n"
    text += "TextNum=%d\r\n" % objects
    for i in range(1, objects + 1):
        text += ("[Text%d]\r\nRect=%d,50,%d,150\r\nObjectName=Price%d\r\nAlignment=2\r\nVerticalAlignment=1\r\n"
                 "Text=abc%d\r\nFont=Sans,10,0,0\r\n" % (i, 100 + i % 50, 400 + i % 50, i, i))
    with open(path, "w") as f:
        f.write(text)


class Converter:
    """Whole runs of the converter driver (tests-bin/csv_convert_bench beside the
    program folder), each into a fresh output file of the benchmark's machine."""

    def __init__(self, args, machine):
        self.bin = args.bin
        self.driver = os.path.join(os.path.dirname(args.bin), "tests-bin", "csv_convert_bench")
        if not os.path.exists(self.driver):
            sys.exit("bench: build %s first (target csv_convert_bench)" % self.driver)
        self.machine = machine
        self.out = os.path.join(machine.work, "out.tq3")

    def convert(self, code, language, source, export, locale="C.UTF-8", fails=False):
        env = dict(self.machine.env, LC_ALL=locale)
        r = run([self.driver, self.bin, code, language, source, self.out, export], env)
        if (r.status != 0) != fails:
            sys.exit("bench: %s of %s exited %d\n%s" % (export, source, r.status, r.err.decode(errors="replace")))
        os.remove(self.out)
        return r

    def reference(self, argv, locale="C.UTF-8"):
        env = dict(self.machine.env, LC_ALL=locale)
        with open(self.out, "wb") as out:
            r = run(argv, env, stdout=out)
        if r.status != 0:
            sys.exit("bench: %s exited %d" % (" ".join(argv), r.status))
        os.remove(self.out)
        return r


def time_row(name, pairs, program, reference, goal):
    ratios = [m.seconds / t.seconds for m, t in pairs]
    print_row(name, "%.1f ms" % (statistics.median(m.seconds for m, _ in pairs) * 1000),
              "%.1f ms (%s)" % (statistics.median(t.seconds for _, t in pairs) * 1000, reference), ratios, goal)
    cpu = [m.cpu / t.cpu for m, t in pairs if t.cpu > 0]
    if cpu:
        print_row("  its CPU time", "%.1f ms" % (statistics.median(m.cpu for m, _ in pairs) * 1000),
                  "%.1f ms" % (statistics.median(t.cpu for _, t in pairs) * 1000), cpu, "(the same goal)")


def bench_convert(args, work, address):
    machine = Machine(os.path.join(work, "convert"), address, None)
    cnv = Converter(args, machine)
    rounds = args.rounds
    japanese = "ja_JP.UTF-8"

    # CSV databases: the same text in UTF-8, CP932 and UTF-16, made by a child
    # process (a child forked from a large parent would count the parent's pages
    # in its own peak).
    sources = {kind: os.path.join(machine.work, "db-%s.csv" % kind) for kind in ("utf8", "cp932", "utf16")}
    subprocess.run([sys.executable, os.path.abspath(__file__), "--make-csv", str(args.csv_size_mb * 1000 * 1000),
                    sources["utf8"], sources["cp932"], sources["utf16"]], check=True)

    def csv(kind):
        return cnv.convert("4537", "1", sources[kind], "CnvCsvToTq3", japanese)

    csv("utf16")  # warm-up: the files in the page cache
    unicode_peaks = [csv("utf16").peak_kb for _ in range(max(1, rounds // 2))]
    unicode_peak = statistics.median(unicode_peaks)
    for kind, iconv in (("utf8", ["iconv", "-f", "UTF-8", "-t", "CP932", sources["utf8"]]),
                        ("cp932", ["iconv", "-f", "CP932", "-t", "UTF-16LE", sources["cp932"]])):
        pairs = list(zip(*paired(rounds, lambda: csv(kind), lambda: cnv.reference(iconv, japanese))))
        size_mb = os.path.getsize(sources[kind]) / 1e6
        time_row("CSV %s %.0f MB -> template" % ("UTF-8" if kind == "utf8" else "CP932", size_mb), pairs,
                 "converter", "iconv", "<= 1.00 x iconv")
        peaks = [m.peak_kb / unicode_peak for m, _ in pairs]
        print_row("  its peak memory", "%.0f MB" % (statistics.median(m.peak_kb for m, _ in pairs) / 1000),
                  "%.0f MB (UTF-16 text)" % (unicode_peak / 1000), peaks, "<= 1.10 x UTF-16")
    for path in sources.values():
        os.remove(path)

    # A raw-data file and a bitmap, against cat of the same file into a file.
    for name, export, path, make in (
            ("BIN %d MB -> template" % args.bin_size_mb, "CnvBinToTq3", os.path.join(machine.work, "raw.bin"),
             lambda p: make_file(p, args.bin_size_mb * 1000 * 1000)),
            ("BMP 2560x2560 24-bit -> template", "CnvBmpToTq3", os.path.join(machine.work, "image.bmp"),
             lambda p: make_bitmap(p, 2560))):
        make(path)
        cat = ["cat", path]
        cnv.convert("4537", "0", path, export)
        cnv.reference(cat)
        pairs = list(zip(*paired(rounds, lambda: cnv.convert("4537", "0", path, export), lambda: cnv.reference(cat))))
        time_row(name, pairs, "converter", "cat", "<= 2.00 x cat" if export == "CnvBinToTq3" else "<= 3.00 x cat")
        if export == "CnvBinToTq3":
            size = os.path.getsize(path)
            peaks = [(m.peak_kb * 1024 - size) / 1e6 for m, _ in pairs]
            print_row("  its peak memory beyond the file",
                      "%.0f MB" % (statistics.median(m.peak_kb for m, _ in pairs) * 1024 / 1e6),
                      "%.0f MB (file size)" % (size / 1e6), peaks, "<= 16 MB")
        os.remove(path)

    # Layouts: the time grows with the objects, not with their square. The larger
    # ones fail on the 255-object limit after all the work.
    layouts = {}
    for objects in (100, 255, 2500, 5000):
        layouts[objects] = os.path.join(machine.work, "layout%d.lyf" % objects)
        make_layout(layouts[objects], objects)
    for big, small, goal in ((5000, 2500, "<= 2.20 x"), (255, 100, "<= 2.00 x")):
        def one(objects):
            return cnv.convert("4736", "0", layouts[objects], "CnvLyfToTq3", fails=objects > 255)
        one(big)
        one(small)
        pairs = list(zip(*paired(rounds, lambda: one(big), lambda: one(small))))
        time_row("layout %d objects" % big, pairs, "converter", "%d objects" % small, goal + " %d" % small)


ROWS = {"csv": bench_csv, "send": bench_send, "version": bench_version, "debug": bench_debug, "usb": bench_usb, "convert": bench_convert,
        "memory": bench_memory}


def make_csv_files(size, utf8, cp932, utf16):
    text = make_csv_text(size)
    for path, data in ((utf8, text.encode("utf-8")), (cp932, text.encode("cp932")),
                       (utf16, b"\xff\xfe" + text.encode("utf-16-le"))):
        with open(path, "wb") as f:
            f.write(data)


def main():
    if len(sys.argv) == 6 and sys.argv[1] == "--make-csv":
        make_csv_files(int(sys.argv[2]), *sys.argv[3:])
        return
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", required=True, help="the program folder (build/bin)")
    parser.add_argument("--rounds", type=int, default=5, help="pairs per row (the start-up row runs 10 times as many)")
    parser.add_argument("--size-mb", type=int, default=200, help="size of the file sent")
    parser.add_argument("--usb-size-mb", type=int, default=200, help="size of the file sent over USB")
    parser.add_argument("--csv-size-mb", type=int, default=100, help="size of the converted CSV databases")
    parser.add_argument("--bin-size-mb", type=int, default=50, help="size of the converted raw-data file")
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
        for name in ("csv", "convert", "send", "debug", "version", "usb", "memory"):
            if args.only and name not in args.only:
                continue
            ROWS[name](args, work, address)
    finally:
        shutil.rmtree(work, ignore_errors=True)
        os.close(lock)


if __name__ == "__main__":
    main()

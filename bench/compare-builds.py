"""Converts the same sources with two builds of the program folder and compares the
template files byte for byte, the conversion time of a CSV template and the
checksum over the file masked (they differ from run to run). The sources are the
fuzz corpora and generated ones: the bench's CSV text in UTF-8, CP932 and UTF-16
(both byte orders) in several locales, CSV texts with quoted fields, tabs, blank
lines and bare carriage returns, raw data, bitmaps and layouts. Prints one line per
difference and exits 1 when there is one.

    python3 bench/compare-builds.py OLD_BUILD NEW_BUILD

Each BUILD is a build folder with bin/ (the converter builds) and
tests-bin/csv_convert_bench (target csv_convert_bench).
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench  # noqa: E402  (the bench's own source makers)

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CSV_TIME = slice(128 + 6, 128 + 14)  # the conversion time of a CSV template
CHECKSUM = slice(14, 16)


def masked(data, export):
    data = bytearray(data)
    # Only a CSV template holds a time of its own (a failed conversion leaves its
    # body without the header's type, so the export tells).
    if export == "CnvCsvToTq3" and len(data) >= CSV_TIME.stop:
        data[CHECKSUM] = b"\0\0"
        data[CSV_TIME] = bytes(CSV_TIME.stop - CSV_TIME.start)
    return bytes(data)


def sources(work):
    """(name, path, export) of every source."""
    found = []
    corpus = os.path.join(TOP, "tests", "fuzz", "corpus")
    for folder, export in (("csv", "CnvCsvToTq3"), ("file_list", "CnvCsvToTq3"), ("layout", "CnvLyfToTq3"),
                           ("bmp", "CnvBmpToTq3"), ("message", "CnvVmtToTq3")):
        for name in sorted(os.listdir(os.path.join(corpus, folder))):
            found.append((folder + "/" + name, os.path.join(corpus, folder, name), export))

    def add(name, data, export):
        path = os.path.join(work, name)
        with open(path, "wb") as f:
            f.write(data)
        found.append((name, path, export))

    text = bench.make_csv_text(3 * 1000 * 1000)
    add("bench-utf8.csv", text.encode("utf-8"), "CnvCsvToTq3")
    add("bench-utf8-bom.csv", b"\xef\xbb\xbf" + text.encode("utf-8"), "CnvCsvToTq3")
    add("bench-cp932.csv", text.encode("cp932"), "CnvCsvToTq3")
    add("bench-utf16le.csv", b"\xff\xfe" + text.encode("utf-16-le"), "CnvCsvToTq3")
    add("bench-utf16be.csv", b"\xfe\xff" + text.encode("utf-16-be"), "CnvCsvToTq3")
    lines = "".join("K%05d,v%d\r\n" % (i, i) for i in range(70000))
    add("many-lines.csv", lines.encode("ascii"), "CnvCsvToTq3")
    tricky = ('code,"name, with comma",note\r\n'
              'A1,"say ""hi""\nsecond line",x\r\n'
              '\r\n'
              'A2,plain\tt\u00e9b,"\u7dd1\u8336"tail\r'
              'A3,bare\rcr,end\n'
              'A4,"x",y\r\n'
              '[Template]\r\nDatabaseFile=goods.csv\r\n')
    add("tricky-utf8.csv", tricky.encode("utf-8"), "CnvCsvToTq3")
    add("tricky-utf16.csv", b"\xff\xfe" + tricky.replace(",", "\t").encode("utf-16-le"), "CnvCsvToTq3")
    add("tricky-1252.csv", tricky.replace("\u7dd1\u8336", "ok").encode("cp1252"), "CnvCsvToTq3")
    add("open-quote.csv", b'a,b\r\nc,"open\r\nd,e\r\n', "CnvCsvToTq3")
    add("ragged.csv", b"a,b,c\r\nd,e\r\nf,g,h\r\n", "CnvCsvToTq3")
    add("cut-utf8.csv", "a,\u7dd1".encode("utf-8")[:-1], "CnvCsvToTq3")
    add("tiny.csv", b"a\n", "CnvCsvToTq3")
    bench.make_file(os.path.join(work, "raw.bin"), 5 * 1000 * 1000)
    found.append(("raw.bin", os.path.join(work, "raw.bin"), "CnvBinToTq3"))
    add("profile.bin", b"junk\r\n[Template]\r\nDatabaseFile=\x8e\x8e\x8c\xb1goods.csv\r\n", "CnvBinToTq3")
    add("csv-as.bin", text.encode("utf-8")[:100000], "CnvBinToTq3")
    for side in (2560, 37):
        path = os.path.join(work, "image%d.bmp" % side)
        bench.make_bitmap(path, side)
        found.append(("image%d.bmp" % side, path, "CnvBmpToTq3"))
    with open(os.path.join(work, "image37.bmp"), "rb") as f:
        image = f.read()
    add("image-profile.bmp", image + b"\r\n[Template]\r\nDatabaseFile=pic.csv\r\n", "CnvBmpToTq3")
    for objects in (1, 100, 255, 256, 5000):
        path = os.path.join(work, "layout%d.lyf" % objects)
        bench.make_layout(path, objects)
        found.append(("layout%d.lyf" % objects, path, "CnvLyfToTq3"))
    return found


def convert(build, code, language, source, out, export, locale):
    env = dict(os.environ, LC_ALL=locale, TMPDIR=os.path.dirname(out))
    env.pop("LANG", None)
    driver = os.path.join(build, "tests-bin", "csv_convert_bench")
    r = subprocess.run([driver, os.path.join(build, "bin"), code, language, source, out, export], env=env,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    data = b""
    if os.path.exists(out):
        with open(out, "rb") as f:
            data = f.read()
        os.remove(out)
    return r.returncode, r.stderr, data


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    old, new = (os.path.abspath(b) for b in sys.argv[1:])
    differ = 0
    compared = 0
    with tempfile.TemporaryDirectory(prefix="zentag-compare.") as work:
        outs = os.path.join(work, "out")
        os.makedirs(outs)
        for name, path, export in sources(work):
            codes = ("4736", "4336") if export == "CnvLyfToTq3" else ("4537",)
            locales = (("ja_JP.UTF-8", "1"), ("C.UTF-8", "0"), ("ja_JP.SJIS", "1"), ("en_US.UTF-8", "0"))
            if export != "CnvCsvToTq3":
                locales = locales[:2]
            for code in codes:
                for locale, language in locales:
                    a = convert(old, code, language, path, os.path.join(outs, "old.tq3"), export, locale)
                    b = convert(new, code, language, path, os.path.join(outs, "new.tq3"), export, locale)
                    compared += 1
                    what = "%s %s %s %s" % (name, export, code, locale)
                    if a[0] != b[0] or a[1] != b[1]:
                        differ += 1
                        print("differ: %s: exit %d %r against %d %r" % (what, a[0], a[1], b[0], b[1]))
                    elif masked(a[2], export) != masked(b[2], export):
                        differ += 1
                        at = next((i for i, (x, y) in enumerate(zip(masked(a[2], export), masked(b[2], export))) if x != y),
                                  min(len(a[2]), len(b[2])))
                        print("differ: %s: %d against %d bytes, first at %d" % (what, len(a[2]), len(b[2]), at))
    print("%d conversions compared, %d differ" % (compared, differ))
    sys.exit(1 if differ else 0)


if __name__ == "__main__":
    main()

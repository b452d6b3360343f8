"""The printer model and its command stream, without sockets."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from zsim.commands import CommandStream  # noqa: E402
from zsim.printer import Printer, SettingsError  # noqa: E402
from zsim.recorder import Recorder  # noqa: E402

PREAMBLE = bytes.fromhex(
    "1B 25 2D 31 32 33 34 35 58 40 50 4A 4C 20 45 4E 54 45 52 20 4C 41 4E 47 55 41 47 45 3D"
    " 50 43 4C 0A 1B 0D 21 31 32 33 35 35 46")
LEAD_IN = bytes.fromhex("1B 69 46 49 1B 69 46 44")
# A 128-byte layout header for HX-5170K: type 0x0100, checksum 0x0105 of the body
# 01 02 03 FF, size 4, a last-write time, the title "LABEL".
HEADER = bytes.fromhex(
    "90 80 37 45 30 00 00 01 00 00 00 00 00 00 05 01"
    " 04 00 00 00 08 07 06 05 04 03 02 01 00 00 00 00"
    " 4C 41 42 45 4C 00 00 00 00 00 00 00 00 00 00 00") + bytes(80)
BODY = bytes.fromhex("01 02 03 FF")
PACKAGE = PREAMBLE + b"HX-5170K\0" + b"\0" + LEAD_IN + HEADER + bytes.fromhex("04 00 00 00") + BODY


class ModelTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.recorder = Recorder(os.path.join(self.folder.name, "record"))
        self.printer = Printer(self.recorder)
        self.replies = []

    def tearDown(self):
        self.recorder.close()
        self.folder.cleanup()

    def stream(self):
        return CommandStream(self.printer, self.recorder, "test", lambda name, data: self.replies.append((name, data)),
                             os.path.join(self.folder.name, "store"))

    def test_status_blocks(self):
        default = bytes.fromhex(
            "80 20 42 37 45 30 00 01 00 00 3E 0A 00 00 00 00"
            " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00")
        self.assertEqual(self.printer.status_block(), default)
        self.printer.apply({"printer": {"error_word": 0x0100, "country": "2", "media_width": 29,
                                        "media_type": 0x0B, "media_length": 90}})
        transfer = bytes.fromhex(
            "81 20 42 37 45 32 00 01 00 01 1D 0B 00 00 00 00"
            " 00 5A 01 00 00 00 00 00 00 10 00 00 00 00 00 00")
        self.assertEqual(self.printer.status_block(file_status=True, expect=0x1000), transfer)

    def test_default_headers_give_the_device_code(self):
        headers = self.printer.headers
        self.assertEqual(len(headers), 3)
        self.assertEqual((headers[1][3], headers[1][2]), (0x45, 0x37))  # model, series: "4537"
        self.assertEqual(bytes(headers[1][64:69]), b"0\x0010" + b"5")

    def test_package_split_anywhere_is_stored_once(self):
        whole = self.stream()
        whole.feed(PACKAGE)
        stored_whole = [bytes(h) for h in self.printer.headers]
        self.printer.reset()
        bytewise = self.stream()
        for i in range(len(PACKAGE)):
            bytewise.feed(PACKAGE[i:i + 1])
        self.assertEqual([bytes(h) for h in self.printer.headers], stored_whole)
        self.assertEqual(len(stored_whole), 4)
        self.assertEqual(stored_whole[3], HEADER)
        self.assertEqual(bytewise.state, 0)

    def test_transfer_with_a_wrong_checksum_is_refused(self):
        bad = bytearray(HEADER)
        bad[14] = 0x06
        stream = self.stream()
        stream.feed(b"\x1biFD" + bytes(bad) + bytes.fromhex("04 00 00 00") + BODY)
        self.assertEqual(len(self.printer.headers), 3)
        names = [name for name, _ in self.replies]
        self.assertEqual(names, ["transfer_status", "transfer_complete"])
        self.assertEqual(self.replies[0][1][24:28], bytes.fromhex("04 00 00 00"))
        self.assertEqual(self.replies[1][1][8], 0x01)  # error byte of the completion status

    def test_batches_announce_what_is_left(self):
        self.printer.apply({"printer": {"transfer_batch": 3}})
        stream = self.stream()
        stream.feed(b"\x1biFD" + HEADER)
        stream.feed(bytes.fromhex("03 00 00 00") + BODY[:3])
        stream.feed(bytes.fromhex("01 00 00 00") + BODY[3:])
        expects = [data[24:28].hex() for name, data in self.replies]
        self.assertEqual(expects, ["03000000", "01000000", "00000000"])
        self.assertEqual(len(self.printer.headers), 4)

    def test_settings_are_checked_before_anything_changes(self):
        cases = [
            {"printer": {"series": "77"}},
            {"printer": {"error_word": 70000}},
            {"printer": {"headers": ["9080"]}},
            {"usb": {"replies": {"status": {"split": [0]}}}},
            {"snmp": {"objects": {"status": {"type": "float"}}}},
            {"nosuchsection": {}},
            {"printer": {"series": "6", "nosuchfield": 1}},
        ]
        for settings in cases:
            with self.subTest(settings=settings):
                with self.assertRaises(SettingsError):
                    self.printer.apply(settings)
                self.assertEqual(self.printer.cfg["series"], "7")


if __name__ == "__main__":
    unittest.main()

"""The printer model and its command stream, without sockets."""
import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from zsim.commands import CommandStream  # noqa: E402
from zsim.httpauth import ntlmv2_proof  # noqa: E402
from zsim.md4 import md4  # noqa: E402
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

    def stream(self, pending=None):
        return CommandStream(self.printer, self.recorder, "test", lambda name, data: self.replies.append((name, data)),
                             os.path.join(self.folder.name, "store"), reply_pending=pending)

    def events(self, event):
        with open(os.path.join(self.folder.name, "record", "events.jsonl")) as handle:
            return [json.loads(line) for line in handle if '"event":"%s"' % event in line]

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
        stream = self.stream(pending=lambda name: False)
        stream.feed(b"\x1biFD" + HEADER)
        stream.feed(bytes.fromhex("03 00 00 00") + BODY[:3])
        stream.feed(bytes.fromhex("01 00 00 00") + BODY[3:])
        expects = [data[24:28].hex() for name, data in self.replies]
        self.assertEqual(expects, ["03000000", "01000000", "00000000"])
        self.assertEqual(len(self.printer.headers), 4)
        stored = self.events("template_stored")[0]
        self.assertEqual((stored["batches"], stored["waited"]), ([3, 1], [True, True]))

    def test_batches_are_enforced(self):
        # (pieces, whether the file status is still unread when the piece comes)
        cases = {
            "past the batch in one piece": [("04 00 00 00", BODY, False)],
            "past the batch in a second piece": [("02 00 00 00", BODY[:2], False),
                                                 ("02 00 00 00", BODY[2:], False)],
            "next batch before the status was read": [("03 00 00 00", BODY[:3], False),
                                                      ("01 00 00 00", BODY[3:], True)],
        }
        for name, pieces in cases.items():
            with self.subTest(name):
                self.printer.reset()
                self.printer.apply({"printer": {"transfer_batch": 3}})
                unread = {"now": False}
                stream = self.stream(pending=lambda reply: unread["now"])
                stream.feed(b"\x1biFD" + HEADER)
                for length, data, still_unread in pieces:
                    unread["now"] = still_unread
                    stream.feed(bytes.fromhex(length) + data)
                self.assertEqual(len(self.printer.headers), 3, "the template is refused")
                self.assertEqual(self.replies[-1][0], "transfer_complete")
                self.assertEqual(self.replies[-1][1][8], 0x01)
                self.replies.clear()
        self.assertEqual(len(self.events("protocol_error")), 3)

    def test_a_host_without_answers_sends_the_whole_file(self):
        # Over raw TCP nothing is read back: no batches there.
        self.printer.apply({"printer": {"transfer_batch": 3}})
        self.stream().feed(PACKAGE)
        self.assertEqual(len(self.printer.headers), 4)
        self.assertEqual(self.events("protocol_error"), [])

    def test_arguments_other_than_the_printers_are_refused(self):
        cases = [
            ("raster mode", "1B 69 61 02", None),
            ("header list", "1B 69 46 6C 01", "header_list"),
            ("memory kind", "1B 69 46 69 12 00", None),
            ("memory second byte", "1B 69 46 69 10 01", "memory_free"),
            ("font list", "1B 69 46 66 04 00 01", "font_list"),
            ("font list middle byte", "1B 69 46 66 04 01 00", "font_list"),
            ("remove all fonts", "1B 69 46 66 03 00 01", "font_remove"),
            ("remove one font", "1B 69 46 66 02 01 03", "font_remove"),
            ("certificate list", "1B 69 58 39 31 02 00 01 10", "cert_list_client"),
            ("certificate result", "1B 69 58 39 31 02 00 07 65", "cert_result_ca"),
            ("page count object", "1B 69 69 00 " + b"2.3.9.4.2.1.5.5.1".hex() + " 00", "page_count"),
            ("page count first byte", "1B 69 69 01 " + b"2.3.9.4.2.1.5.5.10".hex() + " 00", "page_count"),
            ("header list before ESC i F I", "1B 69 46 6C 00", "header_list"),
            ("paper argument", "1B 7E 65 55 01", "paper"),
            ("time-out extension first byte", "1B 69 46 74 02 3C", None),
            ("time-out extension second byte", "1B 69 46 74 01 3D", None),
            ("certificate command with the removal's length", "1B 69 58 39 31 03 00 00 10 00", "cert_list_client"),
            ("certificate removal with the command's length", "1B 69 58 39 31 02 00 00 11", None),
            ("certificate operation unknown", "1B 69 58 39 31 02 00 00 77", None),
            ("certificate family without 31", "1B 69 58 39 32", None),
            ("ESC i command unknown", "1B 69 7A", None),
            ("ESC i U other than x", "1B 69 55 77", None),
            ("ESC i F command unknown", "1B 69 46 7A", None),
            ("ESC i X command unknown", "1B 69 58 7A", None),
            ("font operation unknown", "1B 69 46 66 05", None),
        ]
        for name, command, reply in cases:
            with self.subTest(name):
                self.replies.clear()
                before = len(self.events("protocol_error"))
                stream = self.stream()
                stream.feed(bytes.fromhex(command) + bytes.fromhex("1B 69 53"))
                self.assertEqual([r for r, _ in self.replies], ["status"], "refused, and the stream goes on")
                self.assertEqual(len(self.events("protocol_error")), before + 1)
        # The same commands as the printer takes them answer.
        before = len(self.events("protocol_error"))
        for command, reply in [("1B 69 46 49 1B 69 46 6C 00", "header_list"), ("1B 69 46 69 10 00", "memory_free"),
                               ("1B 69 46 66 04 00 00", "font_list"),
                               ("1B 69 58 39 31 02 00 00 10", "cert_list_client"),
                               ("1B 69 58 39 31 03 00 00 11 05", None),
                               ("1B 69 69 00 " + b"2.3.9.4.2.1.5.5.10".hex() + " 00", "page_count"),
                               ("1B 7E 65 55 00", "paper"), ("1B 69 46 74 01 3C", None)]:
            self.replies.clear()
            self.stream().feed(bytes.fromhex(command))
            self.assertEqual([r for r, _ in self.replies], [reply] if reply else [], command)
        self.assertEqual(len(self.events("protocol_error")), before)

    def test_header_list_needs_its_first_command_on_the_same_connection(self):
        stream = self.stream()
        stream.feed(bytes.fromhex("1B 69 46 49"), "usb-0001")
        stream.feed(bytes.fromhex("1B 69 46 6C 00"), "usb-0002")
        self.assertEqual(self.replies, [])
        self.assertEqual(len(self.events("protocol_error")), 1)
        stream.feed(bytes.fromhex("1B 69 46 49 1B 69 46 6C 00"), "usb-0002")
        self.assertEqual([r for r, _ in self.replies], ["header_list"])

    def test_font_heads_a_printer_refuses(self):
        data = b"\x00\x01\x02"

        def head(size=len(data), patch=None):
            block = bytearray(bytes.fromhex("1B 69 46 66 00 00 07") + b"Sample".ljust(15, b"\0") + bytes(17))
            block += (sum(data[:size]) & 0xFFFF).to_bytes(2, "little") + size.to_bytes(4, "little")
            for offset, value in (patch or {}).items():
                block[offset] = value
            return bytes(block)

        cases = [("byte 22 set", head(patch={22: 1})), ("byte 38 set", head(patch={38: 0x20})),
                 ("no data", head(size=0))]
        for name, block in cases:
            with self.subTest(name):
                self.replies.clear()
                before = len(self.events("protocol_error"))
                stream = self.stream()
                stream.feed(block + data[:block[41]] + bytes.fromhex("1B 69 53"))
                self.assertEqual(self.replies[0], ("font_upload", bytes.fromhex("46 66 00 00 01")))
                self.assertEqual(self.replies[1][0], "status", "the data was taken with the font")
                self.assertEqual(len(self.events("protocol_error")), before + 1)
        self.replies.clear()
        self.stream().feed(head() + data)
        self.assertEqual(self.replies, [("font_upload", bytes.fromhex("46 66 00 00 00"))])

    def test_a_refused_certificate_record_fails_its_upload(self):
        stream = self.stream()
        password = b"pw"
        # The password record carries 01 where 00 belongs; the certificate after it is not stored.
        stream.feed(b"\x1biX91" + bytes([len(password) + 2, 0, 0x01, 0x30]) + password)
        stream.feed(b"\x1biX91" + bytes([5, 0, 0x00, 0x31]) + b"p12")
        stream.feed(bytes.fromhex("1B 69 58 39 31 02 00 00 32"))
        self.assertEqual(self.printer.client_certs, [])
        self.assertEqual(self.replies[-1], ("cert_result_client", bytes([0x58, 0x32, 0x01, 0x00])))

    def test_bytes_are_in_the_record_before_the_event_they_cause(self):
        rec = self.recorder.connection("usb")
        path = os.path.join(self.folder.name, "record", rec.id + ".in")
        # A transport reading many messages in a row leaves them buffered...
        rec.received(b"\x1biS", flush=False)
        # ...until an event is written: a test that has seen it finds the bytes.
        self.recorder.event("usb", "command", conn=rec.id, name="status")
        with open(path, "rb") as handle:
            self.assertEqual(handle.read(), b"\x1biS")
        rec.close()

    def test_ntlm_hashes_match_the_published_examples(self):
        self.assertEqual(md4(b"").hex(), "31d6cfe0d16ae931b73c59d7e0c089c0")
        self.assertEqual(md4(b"abc").hex(), "a448017aaf21d8525fc10ae87aa6729d")
        self.assertEqual(md4(b"1234567890" * 8).hex(), "e33b4ddc9c38f2199c3e7b164fcc0536")
        self.assertEqual(md4("password".encode("utf-16-le")).hex(), "8846f7eaee8fb117ad06bdd830b7586c")
        # The NTLMv2 example: user "User", domain "Domain", password "Password".
        names = bytes.fromhex("02000c0044006f006d00610069006e0001000c00530065007200760065007200 00000000")
        blob = bytes.fromhex("0101000000000000 0000000000000000 aaaaaaaaaaaaaaaa 00000000") + names + bytes(4)
        self.assertEqual(ntlmv2_proof("Password", "User", "Domain", bytes.fromhex("0123456789abcdef"), blob).hex(),
                         "68cd0ab851e51c96aabc927bebef6a1c")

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

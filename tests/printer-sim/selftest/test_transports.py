"""The simulator as a process: one round trip per transport, and a restart."""
import base64
import hashlib
import hmac
import http.client
import os
import select
import socket
import ssl
import struct
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from simproc import SimProcess  # noqa: E402
from test_model import BODY, HEADER, LEAD_IN, PACKAGE, PREAMBLE  # noqa: E402

ENTERPRISE = 32473  # the number set aside for examples

# GET 1.3.6.1.4.1.32473.3.3.9.1.6.1.0 (the status block), v2c, "public", id 0x1234.
STATUS_OID = bytes.fromhex("2B 06 01 04 01 81 FD 59 03 03 09 01 06 01 00")
GET_STATUS = bytes.fromhex(
    "30 2E 02 01 01 04 06 70 75 62 6C 69 63"
    " A0 21 02 02 12 34 02 01 00 02 01 00"
    " 30 15 30 13 06 0F") + STATUS_OID + bytes.fromhex("05 00")
STATUS_BLOCK = bytes.fromhex(
    "80 20 42 37 45 30 00 01 00 00 3E 0A 00 00 00 00"
    " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00")
STATUS_ANSWER = bytes.fromhex(
    "30 4E 02 01 01 04 06 70 75 62 6C 69 63"
    " A2 41 02 02 12 34 02 01 00 02 01 00"
    " 30 35 30 33 06 0F") + STATUS_OID + bytes.fromhex("04 20") + STATUS_BLOCK


def wait_readable(sock, seconds=5):
    """True once a message waits in the socket (it is not read)."""
    return bool(select.select([sock], [], [], seconds)[0])


class TransportTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = SimProcess(usb=True, config={"snmp": {"enterprise": ENTERPRISE}}, scale=0.01)

    @classmethod
    def tearDownClass(cls):
        cls.sim.close()

    def setUp(self):
        # What an earlier test left of its USB connections is over before this one.
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            self.sim.seen = 0
            if len(self.sim.events(transport="usb", event="connect")) == \
                    len(self.sim.events(transport="usb", event="close")):
                break
            time.sleep(0.02)
        self.assertEqual(self.sim.control({"op": "reset"}), {"ok": True})
        self.sim.mark()

    def snmp(self, request, timeout=2.0):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sock:
            sock.settimeout(timeout)
            sock.sendto(request, (self.sim.address, self.sim.ports["snmp"]))
            try:
                return sock.recv(65535)
            except socket.timeout:
                return None

    def test_ready_line_names_the_address(self):
        self.assertTrue(self.sim.ready_line.startswith("zentag-sim ready address=%s " % self.sim.address))
        self.assertTrue(os.path.isfile(self.sim.info["ca_file"]))

    def test_tcp_package_is_stored(self):
        with socket.create_connection((self.sim.address, self.sim.ports["tcp"]), timeout=5) as sock:
            sock.sendall(bytes.fromhex("1B 69 61 01") + PACKAGE + bytes.fromhex("1B 69 61 FF"))
        stored = self.sim.wait_event(event="template_stored", transport="tcp")
        self.assertEqual((stored["title"], stored["type"], stored["checksum"]), ("LABEL", 0x0100, 0x0105))
        closed = self.sim.wait_event(event="close", transport="tcp", conn=stored["conn"])
        self.assertEqual(closed["bytes_in"], 4 + len(PACKAGE) + 4)
        with open(os.path.join(self.sim.info["record"], stored["conn"] + ".in"), "rb") as raw:
            self.assertEqual(raw.read(), bytes.fromhex("1B 69 61 01") + PACKAGE + bytes.fromhex("1B 69 61 FF"))
        headers = self.sim.control({"op": "state"})["state"]["printer"]["headers"]
        self.assertEqual(headers[3], HEADER.hex())

    def test_snmp_get_of_the_status_block(self):
        self.assertEqual(self.snmp(GET_STATUS), STATUS_ANSWER)

    def test_snmp_scripts(self):
        # A wrong community, a silent agent: no answer. A scripted type: INTEGER 5.
        wrong = GET_STATUS.replace(b"public", b"privat")
        self.assertIsNone(self.snmp(wrong, 0.3))
        self.sim.control({"op": "set", "snmp": {"objects": {"status": {"type": "integer", "value": 5}}}})
        answer = self.snmp(GET_STATUS)
        self.assertEqual(answer[-(2 + len(STATUS_OID) + 3):], bytes.fromhex("06 0F") + STATUS_OID + bytes.fromhex("02 01 05"))
        # Another object than the one asked for: sysName.0 answers, with the value asked.
        self.assertFalse(self.sim.control({"op": "set", "snmp": {"objects": {"status": {"answer_oid": "1.x"}}}})["ok"])
        self.sim.control({"op": "set", "snmp": {"objects": {"status": {"type": "integer", "value": 5,
                                                                       "answer_oid": "1.3.6.1.2.1.1.5.0"}}}})
        answer = self.snmp(GET_STATUS)
        self.assertEqual(answer[-13:], bytes.fromhex("06 08 2B 06 01 02 01 01 05 00 02 01 05"))
        self.sim.control({"op": "set", "snmp": {"silent": True}})
        self.assertIsNone(self.snmp(GET_STATUS, 0.3))

    def test_https_digest_challenge(self):
        context = ssl.create_default_context(cafile=self.sim.info["ca_file"])
        body = b"\x1b%-12345X@PJL\r\n@PJL INQUIRE TVMODELCODE\r\n\x1b%-12345X"
        conn = http.client.HTTPSConnection(self.sim.address, self.sim.ports["https"], context=context, timeout=5)
        conn.putrequest("Post", "vireon/pjl", skip_host=True, skip_accept_encoding=True)
        conn.putheader("Content-Length", str(len(body)))
        conn.endheaders(body)
        first = conn.getresponse()
        first.read()
        self.assertEqual(first.status, 401)
        challenge = first.getheader("WWW-Authenticate")
        self.assertTrue(challenge.startswith("Digest "), challenge)
        nonce = challenge.split('nonce="')[1].split('"')[0]

        def md5(text):
            return hashlib.md5(text.encode()).hexdigest()

        for password, status, answer in (("wrong", 401, b'{"status": 1'), ("zentag-demo", 200, b'{"status": 0')):
            ha1 = md5("admin:Tarvell Printer:" + password)
            response = md5("%s:%s:00000001:c0ffee:auth:%s" % (ha1, nonce, md5("Post:vireon/pjl")))
            conn.putrequest("Post", "vireon/pjl", skip_host=True, skip_accept_encoding=True)
            conn.putheader("Authorization", 'Digest username="admin", realm="Tarvell Printer", nonce="%s", '
                           'uri="vireon/pjl", qop=auth, nc=00000001, cnonce="c0ffee", response="%s"'
                           % (nonce, response))
            conn.putheader("Content-Length", str(len(body)))
            conn.endheaders(body)
            reply = conn.getresponse()
            self.assertEqual(reply.status, status)
            self.assertTrue(reply.read().startswith(answer))
        conn.close()
        self.sim.wait_event(event="pjl", transport="https", line="@PJL INQUIRE TVMODELCODE")

    def https_post(self, conn, target, authorization=None, body=b""):
        conn.putrequest("Post", target, skip_host=True, skip_accept_encoding=True)
        if authorization:
            conn.putheader("Authorization", authorization)
        conn.putheader("Content-Length", str(len(body)))
        conn.endheaders(body)
        reply = conn.getresponse()
        reply.read()
        return reply

    def test_https_digest_uri_is_the_target_as_sent(self):
        context = ssl.create_default_context(cafile=self.sim.info["ca_file"])
        conn = http.client.HTTPSConnection(self.sim.address, self.sim.ports["https"], context=context, timeout=5)
        for uri, status in (("/vireon/pjl", 401), ("vireon/pjl?", 401), ("vireon/pjl", 200)):
            with self.subTest(uri):
                challenge = self.https_post(conn, "vireon/pjl").getheader("WWW-Authenticate")
                nonce = challenge.split('nonce="')[1].split('"')[0]

                def md5(text):
                    return hashlib.md5(text.encode()).hexdigest()

                ha1 = md5("admin:Tarvell Printer:zentag-demo")
                response = md5("%s:%s:00000001:c0ffee:auth:%s" % (ha1, nonce, md5("Post:" + uri)))
                answer = ('Digest username="admin", realm="Tarvell Printer", nonce="%s", uri="%s", qop=auth, '
                          'nc=00000001, cnonce="c0ffee", response="%s"' % (nonce, uri, response))
                self.assertEqual(self.https_post(conn, "vireon/pjl", answer).status, status)
        conn.close()

    def test_https_ntlm_checks_the_ntlmv2_answer(self):
        from zsim.md4 import md4
        self.assertTrue(self.sim.control({"op": "set", "https": {"auth": ["NTLM"]}})["ok"])
        context = ssl.create_default_context(cafile=self.sim.info["ca_file"])

        def buffers(offset, *fields):
            head, payload = b"", b""
            for field in fields:
                head += struct.pack("<HHI", len(field), len(field), offset + len(payload))
                payload += field
            return head, payload

        # answer_size None: the whole NTLMv2 answer; 24: the length of an older NTLM answer.
        cases = (("zentag-demo", "admin", None, 200), ("zentag-demo!", "admin", None, 401),
                 ("zentag-demo", "other", None, 401), ("zentag-demo", "admin", 24, 401))
        for password, user, answer_size, status in cases:
            with self.subTest(password=password, user=user, answer_size=answer_size):
                conn = http.client.HTTPSConnection(self.sim.address, self.sim.ports["https"], context=context,
                                                   timeout=5)
                negotiate = b"NTLMSSP\0" + struct.pack("<II", 1, 0x00088207) + bytes(16)
                reply = self.https_post(conn, "vireon/pjl", "NTLM " + base64.b64encode(negotiate).decode())
                self.assertEqual(reply.status, 401)
                challenge = base64.b64decode(reply.getheader("WWW-Authenticate").split()[1])
                server_challenge = challenge[24:32]
                # The blob: version, time, client challenge, then the target information.
                length, _, offset = struct.unpack_from("<HHI", challenge, 40)
                blob = (bytes.fromhex("0101000000000000") + bytes(8) + bytes.fromhex("aaaaaaaaaaaaaaaa") + bytes(4)
                        + challenge[offset:offset + length] + bytes(4))
                key = hmac.new(md4(password.encode("utf-16-le")), "ADMIN".encode("utf-16-le"), hashlib.md5).digest()
                proof = hmac.new(key, server_challenge + blob, hashlib.md5).digest()
                nt_answer = (proof + blob)[:answer_size]
                head, payload = buffers(64, bytes(24), nt_answer, b"", user.encode("utf-16-le"),
                                        "HOST".encode("utf-16-le"), b"")
                authenticate = b"NTLMSSP\0" + struct.pack("<I", 3) + head + struct.pack("<I", 0x00088205) + payload
                reply = self.https_post(conn, "vireon/pjl", "NTLM " + base64.b64encode(authenticate).decode())
                self.assertEqual(reply.status, status)
                conn.close()

    def test_https_paths_only_as_the_program_writes_them(self):
        context = ssl.create_default_context(cafile=self.sim.info["ca_file"])
        conn = http.client.HTTPSConnection(self.sim.address, self.sim.ports["https"], context=context, timeout=5)
        for target in ("/vireon/pjl", "vireon/firmware", "//vireon/firmware"):
            with self.subTest(target):
                conn.putrequest("Post", target, skip_host=True, skip_accept_encoding=True)
                conn.putheader("Content-Length", "0")
                conn.endheaders()
                reply = conn.getresponse()
                reply.read()
                self.assertEqual(reply.status, 404)
                self.sim.wait_event(event="protocol_error", transport="https", target=target)
        conn.close()

    def test_usb_status_and_file_transfer(self):
        with socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET) as usb:
            usb.settimeout(5)
            usb.connect(self.sim.usb_path)
            usb.send(bytes.fromhex("1B 69 53"))
            self.assertEqual(usb.recv(512), STATUS_BLOCK)
            usb.send(bytes.fromhex("1B 69 46 44"))
            usb.send(HEADER)
            status = usb.recv(512)
            self.assertEqual((status[0], status[18], status[24:28]), (0x81, 1, bytes.fromhex("04 00 00 00")))
            usb.send(bytes.fromhex("04 00 00 00"))
            usb.send(BODY)
            complete = usb.recv(512)
            self.assertEqual((complete[0], complete[8], complete[18], complete[24:28]),
                             (0x81, 0, 1, bytes(4)))
        self.sim.wait_event(event="template_stored", transport="usb", title="LABEL")

    def test_usb_reply_left_unread_waits_for_the_next_reader(self):
        with socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET) as first:
            first.connect(self.sim.usb_path)
            first.send(bytes.fromhex("1B 69 53"))
            self.assertTrue(wait_readable(first), "the reply reached the host")
            # Written after the reply came and before the close: still carried out.
            first.send(bytes.fromhex("1B 69 61 FF"))
        conn = self.sim.wait_event(event="connect", transport="usb")["conn"]
        self.sim.wait_event(event="reply_unread", transport="usb", name="status", conn=conn)
        self.sim.wait_event(event="command", transport="usb", name="raster_mode", arg=255)
        with socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET) as second:
            second.settimeout(5)
            second.connect(self.sim.usb_path)
            second.send(bytes.fromhex("1B 69 46 53"))
            self.assertEqual(second.recv(512), STATUS_BLOCK, "the device's buffer first")
            self.assertEqual(second.recv(512)[0], 0x81, "then the answer to its own question")

    def test_usb_reply_waits_while_no_reader_is_connected(self):
        script = {"status": {"delay": 0.5, "times": 1}}  # scaled: 5 ms
        self.assertTrue(self.sim.control({"op": "set", "usb": {"replies": script}})["ok"])
        with socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET) as first:
            first.connect(self.sim.usb_path)
            first.send(bytes.fromhex("1B 69 53"))
            self.sim.wait_event(event="reply", transport="usb", name="status")
        self.sim.wait_event(event="close", transport="usb")
        time.sleep(0.05)
        with socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET) as second:
            second.settimeout(5)
            second.connect(self.sim.usb_path)
            self.assertEqual(second.recv(512), STATUS_BLOCK)

    def test_usb_restart_empties_the_device(self):
        with socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET) as first:
            first.connect(self.sim.usb_path)
            first.send(bytes.fromhex("1B 69 53"))
            self.sim.wait_event(event="reply", transport="usb", name="status")
        self.sim.wait_event(event="reply_unread", transport="usb", name="status")
        self.assertTrue(self.sim.control({"op": "restart", "seconds": 1})["ok"])
        self.sim.wait_event(event="restart_end")
        self.sim.wait_event(event="endpoint_up")
        with socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET) as second:
            second.settimeout(5)
            second.connect(self.sim.usb_path)
            second.send(bytes.fromhex("1B 69 46 53"))
            self.assertEqual(second.recv(512)[0], 0x81, "nothing from before the restart")

    def test_usb_message_larger_than_a_packet_is_refused(self):
        self.assertTrue(self.sim.control({"op": "set", "usb": {"packet": 64}})["ok"])
        with socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET) as usb:
            usb.settimeout(5)
            usb.connect(self.sim.usb_path)
            usb.send(bytes.fromhex("1B 69 53") + bytes(62))
            self.sim.wait_event(event="protocol_error", transport="usb")
            usb.send(bytes.fromhex("1B 69 46 53") + bytes(60))
            self.assertEqual(usb.recv(512)[0], 0x81, "only the message that fits was carried out")
        self.assertEqual(self.sim.events(event="command", transport="usb", name="status"), [])

    def test_usb_batches_wait_for_the_file_status(self):
        self.assertTrue(self.sim.control({"op": "set", "printer": {"transfer_batch": 3}})["ok"])
        with socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET) as usb:
            usb.settimeout(5)
            usb.connect(self.sim.usb_path)
            usb.send(bytes.fromhex("1B 69 46 44"))
            usb.send(HEADER)
            self.assertEqual(usb.recv(512)[24:28], bytes.fromhex("03 00 00 00"))
            usb.send(bytes.fromhex("03 00 00 00"))
            usb.send(BODY[:3])
            self.assertTrue(wait_readable(usb), "the file status reached the host")
            # The next batch before the file status announcing it was read.
            usb.send(bytes.fromhex("01 00 00 00"))
            usb.send(BODY[3:])
            self.sim.wait_event(event="template_rejected", transport="usb", title="LABEL")
        self.sim.wait_event(event="protocol_error", transport="usb",
                            what="next batch before the file status was read")

    def test_snmp_private_objects_only_under_the_printers_number(self):
        other = bytes.fromhex("2B 06 01 04 01 81 FD 5A 03 03 09 01 06 01 00")  # 32474
        answer = self.snmp(GET_STATUS.replace(STATUS_OID, other))
        self.assertIsNotNone(answer)
        self.assertIn(bytes.fromhex("80 00"), answer[-2:], "noSuchObject")
        self.sim.wait_event(event="protocol_error", transport="snmp", number=32474)

    def test_restart_records_take_the_printer_down_and_back(self):
        restart = bytearray(HEADER)
        restart[6:8] = bytes.fromhex("00 06")
        package = PREAMBLE + b"HX-5170K\0\0" + LEAD_IN + bytes(restart) + bytes.fromhex("04 00 00 00") + BODY
        with socket.create_connection((self.sim.address, self.sim.ports["tcp"]), timeout=5) as sock:
            sock.sendall(package)
        self.sim.wait_event(event="restart_begin", reason="restart_records")
        self.sim.wait_event(event="restart_end", reason="restart_records")
        self.assertEqual(self.snmp(GET_STATUS)[-32 + 6], 1)  # byte 6 after the restart


if __name__ == "__main__":
    unittest.main()

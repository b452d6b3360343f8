"""The management interface's logins: Digest, NTLM and Basic, as the printer offers them.

Every answer is checked against the printer's user and password. Digest's "uri" must
be the request target exactly as it was sent. NTLM runs its three legs (negotiate,
challenge, authenticate) on one connection; the authenticate message must carry an
NTLMv2 answer to the challenge issued on that connection (the printer takes no
older NTLM answer).
"""
import base64
import hashlib
import hmac
import secrets
import struct

from .md4 import md4

REALM = "Tarvell Printer"
NTLM_SIGNATURE = b"NTLMSSP\0"
NTLM_FLAGS = (0x00000001 | 0x00000004 | 0x00000200 | 0x00008000 | 0x00010000
              | 0x00080000 | 0x00800000)

HASHES = {
    "MD5": hashlib.md5, "MD5-SESS": hashlib.md5,
    "SHA-256": hashlib.sha256, "SHA-256-SESS": hashlib.sha256,
}


def parse_params(text):
    """key=value pairs of a Digest header; values quoted (with escapes) or bare."""
    params = {}
    i, n = 0, len(text)
    while i < n:
        while i < n and text[i] in " ,\t":
            i += 1
        start = i
        while i < n and text[i] not in "=, \t":
            i += 1
        key = text[start:i].strip().lower()
        while i < n and text[i] in " \t":
            i += 1
        if i >= n or text[i] != "=":
            if key:
                params[key] = ""
            continue
        i += 1
        while i < n and text[i] in " \t":
            i += 1
        if i < n and text[i] == '"':
            i += 1
            value = []
            while i < n and text[i] != '"':
                if text[i] == "\\" and i + 1 < n:
                    i += 1
                value.append(text[i])
                i += 1
            i += 1
            params[key] = "".join(value)
        else:
            start = i
            while i < n and text[i] not in ", \t":
                i += 1
            params[key] = text[start:i]
    return params


def _buffer(message, offset_field):
    """The bytes of an NTLM security buffer (length, room, offset) at offset_field."""
    if len(message) < offset_field + 8:
        return None
    length, _, offset = struct.unpack_from("<HHI", message, offset_field)
    if offset + length > len(message):
        return None
    return message[offset:offset + length]


def _buffer_text(message, offset_field, unicode_flag):
    raw = _buffer(message, offset_field)
    if raw is None:
        return None
    return raw.decode("utf-16-le", "replace") if unicode_flag else raw.decode("latin-1")


def ntlmv2_proof(password, user, domain, server_challenge, blob):
    """The 16 bytes that open an NTLMv2 answer: HMAC-MD5 under the user's NTLMv2 key."""
    nt_hash = md4(password.encode("utf-16-le"))
    key = hmac.new(nt_hash, (user.upper() + domain).encode("utf-16-le"), hashlib.md5).digest()
    return hmac.new(key, server_challenge + blob, hashlib.md5).digest()


class ConnectionAuth:
    """What one connection has been told: the NTLM challenge issued on it."""

    def __init__(self):
        self.ntlm_challenge = None


class Authenticator:
    def __init__(self, printer):
        self.printer = printer
        self.nonces = []

    def _settings(self):
        with self.printer.lock:
            https = self.printer.section("https")
            return list(https["auth"]), https["user"], https["password"]

    def challenges(self):
        """The WWW-Authenticate values of a 401, one per offered scheme."""
        offered, _, _ = self._settings()
        values = []
        for scheme in offered:
            if scheme == "Digest":
                nonce = secrets.token_hex(16)
                self.nonces.append(nonce)
                del self.nonces[:-64]
                values.append('Digest realm="%s", qop="auth", algorithm=MD5, nonce="%s", opaque="%s"'
                              % (REALM, nonce, secrets.token_hex(8)))
            elif scheme == "NTLM":
                values.append("NTLM")
            elif scheme == "Basic":
                values.append('Basic realm="%s"' % REALM)
        return values

    def check(self, method, target, authorization, conn_auth):
        """(verdict, scheme, user, extra header, reason) for one request.

        verdict: "open" (no login asked), "ok", "ntlm-challenge" (answer 401 with the
        extra header), "missing" or "wrong" (answer 401 with the challenges); reason
        says why a login was refused.
        """
        offered, user, password = self._settings()
        if not offered:
            return "open", None, None, None, None
        if not authorization:
            return "missing", None, None, None, "no Authorization header"
        scheme, _, rest = authorization.strip().partition(" ")
        scheme_name = {s.lower(): s for s in offered}.get(scheme.lower())
        if scheme_name is None:
            return "wrong", scheme, None, None, "scheme not offered"
        rest = rest.strip()
        if scheme_name == "Basic":
            try:
                given_user, _, given_password = base64.b64decode(rest, validate=True).decode("utf-8").partition(":")
            except (ValueError, UnicodeDecodeError):
                return "wrong", "Basic", None, None, "not base64 user:password"
            good = hmac.compare_digest(given_user.encode(), user.encode()) and \
                hmac.compare_digest(given_password.encode(), password.encode())
            return ("ok", "Basic", given_user, None, None) if good else \
                ("wrong", "Basic", given_user, None, "wrong user or password")
        if scheme_name == "Digest":
            return self._digest(method, target, rest, user, password)
        return self._ntlm(rest, user, password, conn_auth)

    def _digest(self, method, target, text, user, password):
        params = parse_params(text)
        given_user = params.get("username")
        algorithm = params.get("algorithm", "MD5").upper()
        digest = HASHES.get(algorithm)
        needed = ("username", "realm", "nonce", "uri", "response")
        if digest is None or any(key not in params for key in needed):
            return "wrong", "Digest", given_user, None, "incomplete Digest answer"
        if params["realm"] != REALM or params["nonce"] not in self.nonces:
            return "wrong", "Digest", given_user, None, "realm or nonce not issued here"
        if params["uri"] != target:
            return "wrong", "Digest", given_user, None, \
                "uri %r does not name the request target %r" % (params["uri"], target)
        if given_user != user:
            return "wrong", "Digest", given_user, None, "wrong user"

        def h(value):
            return digest(value.encode("utf-8")).hexdigest()

        ha1 = h("%s:%s:%s" % (user, REALM, password))
        if algorithm.endswith("-SESS"):
            ha1 = h("%s:%s:%s" % (ha1, params["nonce"], params.get("cnonce", "")))
        ha2 = h("%s:%s" % (method, params["uri"]))
        qop = params.get("qop")
        if qop:
            if qop != "auth":
                return "wrong", "Digest", given_user, None, "qop not offered"
            expected = h("%s:%s:%s:%s:%s:%s" % (ha1, params["nonce"], params.get("nc", ""),
                                               params.get("cnonce", ""), qop, ha2))
        else:
            expected = h("%s:%s:%s" % (ha1, params["nonce"], ha2))
        if hmac.compare_digest(expected, params["response"].lower()):
            return "ok", "Digest", given_user, None, None
        return "wrong", "Digest", given_user, None, "wrong password"

    def _ntlm(self, text, user, password, conn_auth):
        try:
            message = base64.b64decode(text, validate=True)
        except ValueError:
            return "wrong", "NTLM", None, None, "not base64"
        if len(message) < 12 or message[:8] != NTLM_SIGNATURE:
            return "wrong", "NTLM", None, None, "not an NTLM message"
        kind = struct.unpack_from("<I", message, 8)[0]
        if kind == 1:
            conn_auth.ntlm_challenge = secrets.token_bytes(8)
            challenge = self._ntlm_challenge(conn_auth.ntlm_challenge)
            return "ntlm-challenge", "NTLM", None, "NTLM " + base64.b64encode(challenge).decode("ascii"), None
        if kind != 3 or conn_auth.ntlm_challenge is None or len(message) < 64:
            return "wrong", "NTLM", None, None, "no challenge issued on this connection"
        flags = struct.unpack_from("<I", message, 60)[0]
        challenge = conn_auth.ntlm_challenge
        conn_auth.ntlm_challenge = None
        given_user = _buffer_text(message, 36, flags & 0x1)
        domain = _buffer_text(message, 28, flags & 0x1)
        answer = _buffer(message, 20)
        if given_user is None or domain is None or answer is None:
            return "wrong", "NTLM", given_user, None, "security buffer outside the message"
        if given_user.lower() != user.lower():
            return "wrong", "NTLM", given_user, None, "wrong user"
        # An NTLMv2 answer: a 16-byte proof, then the client's blob (28 bytes or more).
        if len(answer) < 16 + 28:
            return "wrong", "NTLM", given_user, None, "not an NTLMv2 answer (%d bytes)" % len(answer)
        proof, blob = answer[:16], answer[16:]
        if hmac.compare_digest(proof, ntlmv2_proof(password, given_user, domain, challenge, blob)):
            return "ok", "NTLM", given_user, None, None
        return "wrong", "NTLM", given_user, None, "wrong password"

    @staticmethod
    def _ntlm_challenge(server_challenge):
        target = "ZENTAG".encode("utf-16-le")
        computer = "PRINTER".encode("utf-16-le")
        info = (struct.pack("<HH", 2, len(target)) + target
                + struct.pack("<HH", 1, len(computer)) + computer
                + struct.pack("<HH", 0, 0))
        head_size = 48
        message = bytearray(NTLM_SIGNATURE)
        message += struct.pack("<I", 2)
        message += struct.pack("<HHI", len(target), len(target), head_size)
        message += struct.pack("<I", NTLM_FLAGS)
        message += server_challenge
        message += bytes(8)
        message += struct.pack("<HHI", len(info), len(info), head_size + len(target))
        message += target + info
        return bytes(message)

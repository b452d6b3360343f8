"""MD4 (RFC 1320), which NTLM's password hash rests on; hashlib may lack it."""
import hashlib
import struct

_MASK = 0xFFFFFFFF


def _rotate(value, shift):
    value &= _MASK
    return ((value << shift) | (value >> (32 - shift))) & _MASK


def _compress(state, block):
    x = struct.unpack("<16I", block)
    a, b, c, d = state

    def f(x1, y, z):
        return (x1 & y) | (~x1 & z)

    def g(x1, y, z):
        return (x1 & y) | (x1 & z) | (y & z)

    def h(x1, y, z):
        return x1 ^ y ^ z

    for i in (0, 4, 8, 12):
        a = _rotate(a + f(b, c, d) + x[i], 3)
        d = _rotate(d + f(a, b, c) + x[i + 1], 7)
        c = _rotate(c + f(d, a, b) + x[i + 2], 11)
        b = _rotate(b + f(c, d, a) + x[i + 3], 19)
    for i in (0, 1, 2, 3):
        a = _rotate(a + g(b, c, d) + x[i] + 0x5A827999, 3)
        d = _rotate(d + g(a, b, c) + x[i + 4] + 0x5A827999, 5)
        c = _rotate(c + g(d, a, b) + x[i + 8] + 0x5A827999, 9)
        b = _rotate(b + g(c, d, a) + x[i + 12] + 0x5A827999, 13)
    for i in (0, 2, 1, 3):
        a = _rotate(a + h(b, c, d) + x[i] + 0x6ED9EBA1, 3)
        d = _rotate(d + h(a, b, c) + x[i + 8] + 0x6ED9EBA1, 9)
        c = _rotate(c + h(d, a, b) + x[i + 4] + 0x6ED9EBA1, 11)
        b = _rotate(b + h(c, d, a) + x[i + 12] + 0x6ED9EBA1, 15)
    return [(s + v) & _MASK for s, v in zip(state, (a, b, c, d))]


def md4(data):
    """The 16-byte MD4 digest of data."""
    try:
        return hashlib.new("md4", data).digest()
    except ValueError:
        pass
    data = bytes(data)
    padded = data + b"\x80" + bytes((55 - len(data)) % 64) + struct.pack("<Q", (len(data) * 8) & (2**64 - 1))
    state = [0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476]
    for start in range(0, len(padded), 64):
        state = _compress(state, padded[start:start + 64])
    return struct.pack("<4I", *state)

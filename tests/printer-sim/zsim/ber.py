"""The BER subset that SNMP v2c needs: tag, length, value; every read bounds-checked."""

INTEGER = 0x02
OCTET_STRING = 0x04
NULL = 0x05
OID = 0x06
SEQUENCE = 0x30
IP_ADDRESS = 0x40
COUNTER32 = 0x41
GAUGE32 = 0x42
TIMETICKS = 0x43
NO_SUCH_OBJECT = 0x80
NO_SUCH_INSTANCE = 0x81
END_OF_MIB_VIEW = 0x82
GET_REQUEST = 0xA0
GET_NEXT_REQUEST = 0xA1
RESPONSE = 0xA2


class BerError(ValueError):
    pass


def encode_length(length):
    if length < 0x80:
        return bytes([length])
    body = length.to_bytes((length.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(body)]) + body


def tlv(tag, content):
    return bytes([tag]) + encode_length(len(content)) + content


def encode_integer(value, tag=INTEGER):
    """A signed INTEGER in its shortest two's-complement form."""
    size = max(1, (value + (value < 0)).bit_length() // 8 + 1)
    return tlv(tag, value.to_bytes(size, "big", signed=True))


def encode_unsigned(value, tag):
    """Counter32, Gauge32, TimeTicks: unsigned, with a leading zero byte when needed."""
    if not 0 <= value <= 0xFFFFFFFF:
        raise BerError("unsigned 32-bit value out of range: %d" % value)
    size = value.bit_length() // 8 + 1
    return tlv(tag, value.to_bytes(size, "big"))


def encode_oid(oid):
    if len(oid) < 2 or oid[0] > 2 or (oid[0] < 2 and oid[1] >= 40):
        raise BerError("not an object identifier: %r" % (oid,))
    parts = [oid[0] * 40 + oid[1]] + list(oid[2:])
    body = bytearray()
    for part in parts:
        if part < 0:
            raise BerError("negative sub-identifier")
        chunk = [part & 0x7F]
        part >>= 7
        while part:
            chunk.append(0x80 | (part & 0x7F))
            part >>= 7
        body += bytes(reversed(chunk))
    return tlv(OID, bytes(body))


def decode(data, pos=0, end=None):
    """(tag, content start, content end) of the element at pos; checked against end."""
    if end is None:
        end = len(data)
    if pos + 2 > end:
        raise BerError("element runs past the end")
    tag = data[pos]
    if tag & 0x1F == 0x1F:
        raise BerError("multi-byte tags are not used by SNMP")
    first = data[pos + 1]
    pos += 2
    if first < 0x80:
        length = first
    else:
        count = first & 0x7F
        if count == 0 or count > 4:
            raise BerError("unsupported length form")
        if pos + count > end:
            raise BerError("length runs past the end")
        length = int.from_bytes(data[pos:pos + count], "big")
        pos += count
    if pos + length > end:
        raise BerError("content runs past the end")
    return tag, pos, pos + length


def decode_integer(data, start, end):
    if start >= end or end - start > 9:
        raise BerError("bad INTEGER length")
    return int.from_bytes(data[start:end], "big", signed=True)


def decode_oid(data, start, end):
    if start >= end:
        raise BerError("empty OBJECT IDENTIFIER")
    values = []
    value = 0
    pending = False
    for byte in data[start:end]:
        value = (value << 7) | (byte & 0x7F)
        pending = bool(byte & 0x80)
        if not pending:
            values.append(value)
            value = 0
    if pending:
        raise BerError("OBJECT IDENTIFIER ends inside a sub-identifier")
    first = values[0]
    head = [first // 40, first % 40] if first < 80 else [2, first - 80]
    return tuple(head + values[1:])


def expect(data, pos, end, tag):
    found, start, stop = decode(data, pos, end)
    if found != tag:
        raise BerError("expected tag 0x%02x, found 0x%02x" % (tag, found))
    return start, stop

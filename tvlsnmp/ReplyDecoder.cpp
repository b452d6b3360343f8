/*
 * Copies the single variable of a net-snmp reply into the caller's records, with the variable's
 * ASN.1 tag choosing the layout. The three SNMP exception tags return their outcome and write
 * nothing. Signed and counter values go to the request's integer. Unsigned 32-bit values and
 * Counter64 values are encoded as little-endian bytes. Object identifiers become 4 bytes per
 * sub-identifier. Anything else is copied as raw bytes. StoreBytes does every byte copy and cuts
 * it to the buffer's capacity; the reply type is set only after the value has been stored.
 */
#include "tvlsnmp/ReplyDecoder.h"

#include "platform/text/Bytes.h"

#include <algorithm>
#include <cstring>

namespace tvlsnmp {

namespace {

// Bytes that go to the value buffer, the reply type already known to be one of them.
Outcome StoreBytes(const uint8_t* bytes, size_t size, int32_t type, TvlSnmpContext& context, TvlSnmpValue& value)
{
    // Clips to capacity. For example, a 300-byte string with a capacity of 256 stores 256 bytes
    // with length 256. A null pointer stores length 0.
    const size_t copied = bytes != nullptr ? std::min<size_t>(size, value.capacity) : 0;
    if (copied > 0) {
        std::memcpy(value.buffer, bytes, copied);
    }
    value.length = static_cast<uint16_t>(copied);
    context.replyType = type;
    return Outcome::Ok;
}

} // namespace

Outcome StoreReply(const netsnmp_variable_list& variable, TvlSnmpContext& context, TvlSnmpRequest& request)
{
    // Both the value record and its buffer are checked first, so even an INTEGER reply, which
    // never touches the buffer, fails without them.
    if (request.value == nullptr || request.value->buffer == nullptr) {
        return Outcome::BadArguments;
    }
    TvlSnmpValue& value = *request.value;
    const int32_t type = variable.type;

    switch (variable.type) {
    case SNMP_NOSUCHOBJECT:
        return Outcome::NoSuchObject;
    case SNMP_NOSUCHINSTANCE:
        return Outcome::NoSuchInstance;
    case SNMP_ENDOFMIBVIEW:
        return Outcome::EndOfMibView;

    case ASN_BOOLEAN:
    case ASN_INTEGER:
    case ASN_COUNTER: {
        // Checked before the dereference, so a short or missing value gives BadValue instead of a
        // read past its end.
        if (variable.val.integer == nullptr || variable.val_len < sizeof(long)) {
            return Outcome::BadValue;
        }
        // Counter32 arrives unsigned; its 32 bits are kept as they are.
        const auto bits = static_cast<uint32_t>(*variable.val.integer);
        // memcpy keeps the bit pattern: a Counter32 of 4294967295 lands as all ones, with no
        // signed conversion in between.
        std::memcpy(&request.integer, &bits, sizeof bits);
        context.replyType = type;
        return Outcome::Ok;
    }

    case ASN_IPADDRESS:
        // Unlike the other byte values, an IpAddress is never truncated; a buffer under 4 bytes
        // makes it BadValue.
        if (variable.val.string == nullptr || variable.val_len != 4 || value.capacity < 4) {
            return Outcome::BadValue;
        }
        return StoreBytes(variable.val.string, 4, type, context, value);

    case ASN_GAUGE: // also Unsigned32
    case ASN_TIMETICKS:
    case ASN_UINTEGER: {
        if (variable.val.integer == nullptr || variable.val_len < sizeof(long)) {
            return Outcome::BadValue;
        }
        uint8_t bytes[4];
        // A Gauge of 258 becomes the bytes 02 01 00 00. Through StoreBytes, a capacity under 4
        // cuts it short.
        WriteLe32(bytes, static_cast<uint32_t>(*variable.val.integer));
        return StoreBytes(bytes, sizeof bytes, type, context, value);
    }

    case ASN_COUNTER64: {
        if (variable.val.counter64 == nullptr || variable.val_len < sizeof(struct counter64)) {
            return Outcome::BadValue;
        }
        // The low half first, as one little-endian 64-bit value.
        uint8_t bytes[8];
        // With high 1 and low 2 the buffer gets 02 00 00 00 01 00 00 00.
        WriteLe32(bytes, static_cast<uint32_t>(variable.val.counter64->low & 0xFFFFFFFFu));
        WriteLe32(bytes + 4, static_cast<uint32_t>(variable.val.counter64->high & 0xFFFFFFFFu));
        return StoreBytes(bytes, sizeof bytes, type, context, value);
    }

    case ASN_OBJECT_ID: {
        // A null pointer is accepted only for an empty OID, which then stores length 0.
        if (variable.val.objid == nullptr && variable.val_len != 0) {
            return Outcome::BadValue;
        }
        // Each sub-identifier as 4 bytes, as many as the buffer holds.
        const size_t count = std::min<size_t>(variable.val_len / sizeof(oid), value.capacity / 4);
        for (size_t i = 0; i < count; ++i) {
            WriteLe32(value.buffer + 4 * i, static_cast<uint32_t>(variable.val.objid[i]));
        }
        value.length = static_cast<uint16_t>(4 * count);
        context.replyType = type;
        return Outcome::Ok;
    }

    case ASN_NULL:
        value.length = 0;
        context.replyType = type;
        return Outcome::Ok;

    default:
        // OCTET STRING, Opaque, BIT STRING and whatever else: the bytes as they came.
        if (variable.val.string == nullptr && variable.val_len != 0) {
            return Outcome::BadValue;
        }
        return StoreBytes(variable.val.string, variable.val_len, type, context, value);
    }
}

} // namespace tvlsnmp

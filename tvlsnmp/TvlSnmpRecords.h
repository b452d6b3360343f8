#pragma once
// The records that the console program and the SNMP library TvlSNMP exchange for one
// GET request, and the two functions the library exports. The records were laid out
// for 32-bit pointers; here each pointer sits on its 8-byte boundary and every offset
// is fixed below, so the library and its caller agree byte for byte. Integers are
// little-endian, as the machine is.
#include <cstddef>
#include <cstdint>

// gmain2's answers other than 0 that its caller tells apart.
inline constexpr int kTvlSnmpSessionFailed = 2;       // the address cannot be opened as an SNMP peer
inline constexpr int kTvlSnmpNoResponse = 3;          // nothing came within the time-out
inline constexpr int kTvlSnmpErrorStatus = 4;         // an error status the library cannot name
inline constexpr int kTvlSnmpNoSuchObject = 5;        // the agent has no such object
inline constexpr int kTvlSnmpWrongObject = 6;         // the reply names another object than the one asked for
inline constexpr int kTvlSnmpBadValue = 7;            // a value that does not fit its type or the records
inline constexpr int kTvlSnmpRefused = 9;             // the agent's host reports its port unreachable
inline constexpr int kTvlSnmpNetworkUnreachable = 10; // no route to the agent's network
inline constexpr int kTvlSnmpHostUnreachable = 11;    // the agent's host cannot be reached
inline constexpr int kTvlSnmpNoSuchInstance = 12;     // the object has no such instance
inline constexpr int kTvlSnmpEndOfMibView = 13;       // nothing lies at or past the identifier
inline constexpr int kTvlSnmpSendBlocked = 14;        // the system refused to send it (a firewall rule)
// An agent's error status n (1 to 255: genErr is 5) comes back as this plus n.
inline constexpr int kTvlSnmpErrorStatusBase = 0x100;

// The value buffer of one request and the number the context carries at byte 48.
inline constexpr uint16_t kTvlSnmpValueCapacity = 256;
// The value type the caller puts in every request record.
inline constexpr uint32_t kTvlSnmpRequestValueType = 5;
// The most sub-identifiers one object identifier may have.
inline constexpr uint16_t kTvlSnmpMaxSubIds = 128;

// Reply types as the library reports them in the context (the tag of the reply's
// value). Integer-like replies come in the request record's integer, an IPv4 address
// in the first 4 bytes of the value buffer, anything else as bytes in the buffer.
inline constexpr int32_t kTvlSnmpTypeBoolean = 1;
inline constexpr int32_t kTvlSnmpTypeInteger = 2;
inline constexpr int32_t kTvlSnmpTypeOctetString = 4;
inline constexpr int32_t kTvlSnmpTypeIpAddress = 64;
inline constexpr int32_t kTvlSnmpTypeCounter32 = 65;

// The object identifier: its sub-identifiers as unsigned 32-bit numbers.
struct TvlSnmpObjectId {
    uint16_t count;      // 0: number of sub-identifiers
    uint16_t countAgain; // 2: the same number
    uint32_t reserved;   // 4: padding before the pointer
    const uint32_t* ids; // 8: `count` sub-identifiers
};

// Where the library puts the reply's bytes.
struct TvlSnmpValue {
    uint16_t length;   // 0: reply bytes in `buffer`; 0 going out, set by the library
    uint16_t capacity; // 2: size of `buffer` (kTvlSnmpValueCapacity)
    uint32_t reserved; // 4: padding before the pointer
    uint8_t* buffer;   // 8: zeroed by the caller
};

// One GET: the identifier to read and where the answer goes.
struct TvlSnmpRequest {
    TvlSnmpObjectId* objectId; // 0
    uint32_t valueType;        // 8: kTvlSnmpRequestValueType
    int32_t integer;           // 12: 0 going out; an integer-like reply comes back here
    TvlSnmpValue* value;       // 16
    uint8_t reserved[8];       // 24: zero
};

// Zeroed by the caller before each request; the caller writes objectId and
// valueCapacity after snmp_init and reads replyType after a successful gmain2. The
// other bytes are the library's.
struct TvlSnmpContext {
    uint8_t library[32];       // 0
    int32_t replyType;         // 32
    uint32_t libraryWord;      // 36
    TvlSnmpObjectId* objectId; // 40
    uint32_t valueCapacity;    // 48: kTvlSnmpValueCapacity
    uint8_t libraryTail[220];  // 52
};

static_assert(sizeof(TvlSnmpObjectId) == 16);
static_assert(offsetof(TvlSnmpObjectId, count) == 0);
static_assert(offsetof(TvlSnmpObjectId, countAgain) == 2);
static_assert(offsetof(TvlSnmpObjectId, ids) == 8);

static_assert(sizeof(TvlSnmpValue) == 16);
static_assert(offsetof(TvlSnmpValue, length) == 0);
static_assert(offsetof(TvlSnmpValue, capacity) == 2);
static_assert(offsetof(TvlSnmpValue, buffer) == 8);

static_assert(sizeof(TvlSnmpRequest) == 32);
static_assert(offsetof(TvlSnmpRequest, objectId) == 0);
static_assert(offsetof(TvlSnmpRequest, valueType) == 8);
static_assert(offsetof(TvlSnmpRequest, integer) == 12);
static_assert(offsetof(TvlSnmpRequest, value) == 16);
static_assert(offsetof(TvlSnmpRequest, reserved) == 24);

static_assert(sizeof(TvlSnmpContext) == 272);
static_assert(offsetof(TvlSnmpContext, replyType) == 32);
static_assert(offsetof(TvlSnmpContext, objectId) == 40);
static_assert(offsetof(TvlSnmpContext, valueCapacity) == 48);

// The exported functions, looked up by these names.
inline constexpr const char* kTvlSnmpInitName = "snmp_init";
inline constexpr const char* kTvlSnmpGetName = "gmain2";

extern "C" {
// Prepares the context for one request; the caller passes the flag 1 and ignores the
// result.
typedef int (*TvlSnmpInitFn)(TvlSnmpContext* context, int flag);
// One GET of the request's identifier from the agent at `address` (IPv4 address or
// host name); 0 on success, any other value on failure.
typedef int (*TvlSnmpGetFn)(TvlSnmpContext* context, TvlSnmpRequest* request, int flag, const char* address);
}

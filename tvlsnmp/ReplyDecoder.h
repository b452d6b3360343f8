#pragma once
// Turns the one variable of an SNMP reply into what the caller's records expect:
// the reply's tag as the context's reply type; INTEGER, BOOLEAN and Counter32 in the
// request record's integer; an IpAddress as the 4 bytes of the value buffer; any
// other value as bytes in the buffer, cut to the buffer's capacity.
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "tvlsnmp/TvlSnmpRecords.h"

namespace tvlsnmp {

enum class Outcome : int {
    Ok = 0,
    BadArguments = 1,        // a record, the identifier or the address is missing or malformed
    SessionFailed = 2,       // the address cannot be opened as an SNMP peer
    NoResponse = 3,          // nothing came within the time-out (and the retries)
    ErrorStatus = 4,         // the agent answered with an error status
    NoSuchObject = 5,        // noSuchObject
    WrongObject = 6,         // the reply names another object than the one asked for
    BadValue = 7,            // a value that does not fit its type or the records
    Internal = 8,            // anything else (out of memory)
    Refused = 9,             // the agent's host reports its port unreachable
    NetworkUnreachable = 10, // the system has no route to the agent's network
    HostUnreachable = 11,    // the agent's host cannot be reached
    NoSuchInstance = 12,     // noSuchInstance
    EndOfMibView = 13,       // endOfMibView
    SendBlocked = 14,        // the system refused to send the request (EPERM: a firewall rule)
};

static_assert(static_cast<int>(Outcome::SessionFailed) == kTvlSnmpSessionFailed);
static_assert(static_cast<int>(Outcome::NoResponse) == kTvlSnmpNoResponse);
static_assert(static_cast<int>(Outcome::Refused) == kTvlSnmpRefused);
static_assert(static_cast<int>(Outcome::NetworkUnreachable) == kTvlSnmpNetworkUnreachable);
static_assert(static_cast<int>(Outcome::HostUnreachable) == kTvlSnmpHostUnreachable);
static_assert(static_cast<int>(Outcome::ErrorStatus) == kTvlSnmpErrorStatus);
static_assert(static_cast<int>(Outcome::NoSuchObject) == kTvlSnmpNoSuchObject);
static_assert(static_cast<int>(Outcome::WrongObject) == kTvlSnmpWrongObject);
static_assert(static_cast<int>(Outcome::BadValue) == kTvlSnmpBadValue);
static_assert(static_cast<int>(Outcome::NoSuchInstance) == kTvlSnmpNoSuchInstance);
static_assert(static_cast<int>(Outcome::EndOfMibView) == kTvlSnmpEndOfMibView);
static_assert(static_cast<int>(Outcome::SendBlocked) == kTvlSnmpSendBlocked);

// Writes the records only on Ok; on any other outcome they are left as they were.
Outcome StoreReply(const netsnmp_variable_list& variable, TvlSnmpContext& context, TvlSnmpRequest& request);

} // namespace tvlsnmp

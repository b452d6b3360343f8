#pragma once
// One SNMP v2c GET of one object, sent with net-snmp's single-session API. The
// library is set up once per process to stay quiet: no configuration files, no MIB
// files, no persistent state, and its log lines go nowhere.
#include "tvlsnmp/ReplyDecoder.h"
#include "tvlsnmp/TvlSnmpRecords.h"
#include "tvlsnmp/TvlSnmpSettings.h"

namespace tvlsnmp {

// Sets up net-snmp on first use; later calls do nothing. Leaves the process's
// LC_CTYPE locale as it found it.
void EnsureNetSnmpReady();

// GETs request.objectId from the agent at `address` (IPv4 address or host name, UDP,
// settings.port) and stores the answer in the records. The time-out is in program
// time (ZENTAG_TIME_SCALE applies, as to every I/O wait of the program); a request
// that gets no answer costs one time-out per send, 1 + settings.retries sends. Only
// a datagram from the agent's address and port is an answer; a request whose port
// the agent's host reports unreachable ends at once (Refused), as does one to a
// network or host that the system has no way to (NetworkUnreachable, HostUnreachable),
// and one the system refuses to send (SendBlocked: a firewall rule). An answer with
// an error status is ErrorStatus, the status in *errorStatus when it is given.
Outcome PerformGet(const Settings& settings, const char* address, TvlSnmpContext& context, TvlSnmpRequest& request,
                   long* errorStatus = nullptr);

} // namespace tvlsnmp

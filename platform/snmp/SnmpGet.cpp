/*
 * Performs one SNMPv2c GET of a single object through net-snmp and hands the reply's first
 * variable to StoreReply. EnsureNetSnmpReady sets the library up once per process, with no logging
 * and no config files or persistent state; PerformGet calls it before opening its session.
 * PerformGet checks the request, opens a session handle for "udp:address:port", sends the GET and
 * maps each failure to an Outcome. The unique_ptr deleters free the session and the reply PDU on
 * every return after they are made.
 */
#include "platform/snmp/SnmpGet.h"

#include <clocale>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Clock.h"

namespace tvlsnmp {

namespace {

struct SessionCloser {
    // The deleter for the handle snmp_sess_open returns; a null handle is never wrapped, since
    // PerformGet returns first.
    void operator()(void* session) const { snmp_sess_close(session); }
};
using SessionPtr = std::unique_ptr<void, SessionCloser>;

struct PduFreer {
    void operator()(netsnmp_pdu* pdu) const { snmp_free_pdu(pdu); }
};
using PduPtr = std::unique_ptr<netsnmp_pdu, PduFreer>;

// The identifier of the request, checked: 1 to kTvlSnmpMaxSubIds sub-identifiers,
// both counts equal.
bool CopyObjectId(const TvlSnmpRequest& request, oid* out, size_t* length)
{
    const TvlSnmpObjectId* id = request.objectId;
    // count must equal countAgain and fit both kTvlSnmpMaxSubIds and MAX_OID_LEN, the size of the
    // array the caller passes as out.
    if (id == nullptr || id->ids == nullptr || id->count == 0 || id->count != id->countAgain ||
        id->count > kTvlSnmpMaxSubIds || id->count > MAX_OID_LEN) {
        return false;
    }
    for (uint16_t i = 0; i < id->count; ++i) {
        out[i] = id->ids[i];
    }
    *length = id->count;
    return true;
}

} // namespace

void EnsureNetSnmpReady()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // net-snmp's first session set-up switches LC_CTYPE to the environment's;
        // the program chose its own locale and keeps it.
        const char* current = std::setlocale(LC_CTYPE, nullptr);
        // The name is copied because the next setlocale call may overwrite the string it returned.
        const std::string saved = current != nullptr ? current : "C";

        netsnmp_register_loghandler(NETSNMP_LOGHANDLER_NONE, LOG_DEBUG);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
        netsnmp_session scratch;
        // Setting up a scratch session here runs the library's first session set-up inside this
        // call, so the locale switch it makes is undone on the next line.
        snmp_sess_init(&scratch);

        std::setlocale(LC_CTYPE, saved.c_str());
    });
}

Outcome PerformGet(const Settings& settings, const char* address, TvlSnmpContext& context, TvlSnmpRequest& request)
{
    oid name[MAX_OID_LEN];
    size_t nameLength = 0;
    if (address == nullptr || *address == '\0' || !CopyObjectId(request, name, &nameLength) ||
        request.value == nullptr || request.value->buffer == nullptr) {
        return Outcome::BadArguments;
    }
    EnsureNetSnmpReady();

    // The transport is fixed to UDP whatever the address text holds.
    std::string peer = "udp:";
    peer += address;
    peer += ':';
    peer += std::to_string(settings.port);
    // The session fields take non-const pointers, so peer and community are held in local strings
    // that live until the function returns.
    std::string community = settings.community;

    netsnmp_session setup;
    snmp_sess_init(&setup);
    setup.version = SNMP_VERSION_2c;
    setup.peername = peer.data();
    setup.community = reinterpret_cast<u_char*>(community.data());
    setup.community_len = community.size();
    setup.retries = static_cast<int>(settings.retries);
    // net-snmp's timeout is in microseconds: a RealWaitMs result of 1500 ms becomes 1,500,000.
    setup.timeout = static_cast<long>(platform::RealWaitMs(settings.timeoutMs)) * 1000L;

    SessionPtr session(snmp_sess_open(&setup));
    if (!session) {
        return Outcome::SessionFailed;
    }
    netsnmp_pdu* query = snmp_pdu_create(SNMP_MSG_GET);
    if (query == nullptr) {
        return Outcome::Internal;
    }
    if (snmp_add_null_var(query, name, nameLength) == nullptr) {
        // The query was never handed to the session, so it is freed here.
        snmp_free_pdu(query);
        return Outcome::Internal;
    }
    netsnmp_pdu* rawResponse = nullptr;
    // The call frees the query on every path.
    const int status = snmp_sess_synch_response(session.get(), query, &rawResponse);
    // The reply is wrapped at once so that it is freed on every path, including a failed status
    // that still came with a PDU.
    PduPtr response(rawResponse);
    if (status != STAT_SUCCESS || !response) {
        // Only a timeout is told apart as NoResponse; every other failure is SessionFailed.
        return status == STAT_TIMEOUT ? Outcome::NoResponse : Outcome::SessionFailed;
    }
    if (response->errstat != SNMP_ERR_NOERROR) {
        return Outcome::ErrorStatus;
    }
    const netsnmp_variable_list* variable = response->variables;
    if (variable == nullptr) {
        return Outcome::BadValue;
    }
    // The reply must name the requested object, so a different OID gives WrongObject before any
    // value is stored.
    if (snmp_oid_compare(variable->name, variable->name_length, name, nameLength) != 0) {
        return Outcome::WrongObject;
    }
    return StoreReply(*variable, context, request);
}

} // namespace tvlsnmp

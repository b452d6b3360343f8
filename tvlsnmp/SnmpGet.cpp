#include "tvlsnmp/SnmpGet.h"

#include <arpa/inet.h>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>

#include "platform/process/Clock.h"

namespace tvlsnmp {

namespace {

struct SessionCloser {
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

// The agent's IPv4 address and port, as the UDP transport would resolve them.
bool ResolveAgent(const char* address, uint16_t port, sockaddr_in& agent)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(address, nullptr, &hints, &found) != 0 || found == nullptr) return false;
    std::memcpy(&agent, found->ai_addr, sizeof agent);
    freeaddrinfo(found);
    agent.sin_port = htons(port);
    return true;
}

// What the session's callback hands back.
struct Pending {
    bool done = false;
    bool timedOut = false;
    PduPtr response;
};

int OnReply(int operation, netsnmp_session*, int, netsnmp_pdu* pdu, void* magic)
{
    Pending& pending = *static_cast<Pending*>(magic);
    pending.done = true;
    if (operation == NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE) {
        pending.response.reset(snmp_clone_pdu(pdu));
    } else {
        pending.timedOut = operation == NETSNMP_CALLBACK_OP_TIMED_OUT;
    }
    return 1;
}

// The outcome of a socket error that names the way to the agent; Ok for any other.
Outcome UnreachableOutcome(int error)
{
    if (error == ENETUNREACH) return Outcome::NetworkUnreachable;
    if (error == EHOSTUNREACH) return Outcome::HostUnreachable;
    return Outcome::Ok;
}

// Waits for the session's one request to be answered, resent or given up, and
// ends it at once when the agent's host reports the port unreachable.
Outcome AwaitReply(void* session, int socket, Pending& pending)
{
    while (!pending.done) {
        int fds = 0;
        fd_set readable;
        FD_ZERO(&readable);
        timeval wait{};
        int block = 1;
        snmp_sess_select_info(session, &fds, &readable, &wait, &block);
        const int waitMs = block != 0 ? -1 : static_cast<int>(wait.tv_sec * 1000 + (wait.tv_usec + 999) / 1000);
        pollfd poll{socket, POLLIN, 0};
        const int ready = ::poll(&poll, 1, waitMs);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return Outcome::SessionFailed;
        }
        if (ready == 0) {
            snmp_sess_timeout(session);
            continue;
        }
        if ((poll.revents & POLLERR) != 0) {
            int error = 0;
            socklen_t size = sizeof error;
            if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) == 0) {
                if (error == ECONNREFUSED) return Outcome::Refused;
                if (const Outcome unreachable = UnreachableOutcome(error); unreachable != Outcome::Ok)
                    return unreachable;
            }
            continue;
        }
        FD_ZERO(&readable);
        FD_SET(socket, &readable);
        snmp_sess_read(session, &readable);
    }
    if (!pending.response) return pending.timedOut ? Outcome::NoResponse : Outcome::SessionFailed;
    return Outcome::Ok;
}

} // namespace

void EnsureNetSnmpReady()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // net-snmp's first session set-up switches LC_CTYPE to the environment's;
        // the program chose its own locale and keeps it.
        const char* current = std::setlocale(LC_CTYPE, nullptr);
        const std::string saved = current != nullptr ? current : "C";

        netsnmp_register_loghandler(NETSNMP_LOGHANDLER_NONE, LOG_DEBUG);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
        netsnmp_session scratch;
        snmp_sess_init(&scratch);

        std::setlocale(LC_CTYPE, saved.c_str());
    });
}

Outcome PerformGet(const Settings& settings, const char* address, TvlSnmpContext& context, TvlSnmpRequest& request,
                   long* errorStatus)
{
    oid name[MAX_OID_LEN];
    size_t nameLength = 0;
    if (address == nullptr || *address == '\0' || !CopyObjectId(request, name, &nameLength) ||
        request.value == nullptr || request.value->buffer == nullptr) {
        return Outcome::BadArguments;
    }
    EnsureNetSnmpReady();

    sockaddr_in agent{};
    if (!ResolveAgent(address, settings.port, agent)) {
        return Outcome::SessionFailed;
    }
    char numeric[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &agent.sin_addr, numeric, sizeof numeric) == nullptr) {
        return Outcome::SessionFailed;
    }
    // The transport is fixed to UDP whatever the address text holds.
    std::string peer = "udp:";
    peer += numeric;
    peer += ':';
    peer += std::to_string(settings.port);
    std::string community = settings.community;

    Pending pending;
    netsnmp_session setup;
    snmp_sess_init(&setup);
    setup.version = SNMP_VERSION_2c;
    setup.peername = peer.data();
    setup.community = reinterpret_cast<u_char*>(community.data());
    setup.community_len = community.size();
    setup.retries = static_cast<int>(settings.retries);
    setup.timeout = static_cast<long>(platform::RealWaitMs(settings.timeoutMs)) * 1000L;
    setup.callback = OnReply;
    setup.callback_magic = &pending;

    SessionPtr session(snmp_sess_open(&setup));
    if (!session) {
        return Outcome::SessionFailed;
    }
    // A connected socket takes datagrams from the agent's address and port only,
    // and learns of an unreachable port from the agent's host.
    netsnmp_transport* transport = snmp_sess_transport(session.get());
    if (transport == nullptr || transport->sock < 0) {
        return Outcome::SessionFailed;
    }
    if (connect(transport->sock, reinterpret_cast<const sockaddr*>(&agent), sizeof agent) != 0) {
        const Outcome unreachable = UnreachableOutcome(errno);
        return unreachable != Outcome::Ok ? unreachable : Outcome::SessionFailed;
    }
    netsnmp_pdu* query = snmp_pdu_create(SNMP_MSG_GET);
    if (query == nullptr) {
        return Outcome::Internal;
    }
    if (snmp_add_null_var(query, name, nameLength) == nullptr) {
        snmp_free_pdu(query);
        return Outcome::Internal;
    }
    // A query the session took is freed by it; one it refused is ours.
    if (snmp_sess_send(session.get(), query) == 0) {
        snmp_free_pdu(query);
        // A rule of the system's firewall that drops or rejects the datagram on its
        // way out makes the send itself fail with EPERM.
        int systemError = 0;
        int snmpError = 0;
        char* text = nullptr;
        snmp_sess_error(session.get(), &systemError, &snmpError, &text);
        SNMP_FREE(text);
        return systemError == EPERM ? Outcome::SendBlocked : Outcome::SessionFailed;
    }
    const Outcome waited = AwaitReply(session.get(), transport->sock, pending);
    if (waited != Outcome::Ok) {
        return waited;
    }
    const PduPtr response = std::move(pending.response);
    if (response->errstat != SNMP_ERR_NOERROR) {
        if (errorStatus != nullptr) *errorStatus = response->errstat;
        return Outcome::ErrorStatus;
    }
    const netsnmp_variable_list* variable = response->variables;
    if (variable == nullptr) {
        return Outcome::BadValue;
    }
    if (snmp_oid_compare(variable->name, variable->name_length, name, nameLength) != 0) {
        return Outcome::WrongObject;
    }
    return StoreReply(*variable, context, request);
}

} // namespace tvlsnmp

/*
 * Keeps a started flag for the socket layer and resolves host names through a replaceable function
 * pointer that defaults to a getaddrinfo lookup restricted to IPv4 TCP. Both pieces of state are
 * atomics, read and written without locks.
 */
#include "common/NetworkUtils.h"

#include <arpa/inet.h>
#include <atomic>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

std::atomic<bool> g_started{false};

bool SystemResolve(const std::string& name, std::string& address)
{
    if (name.empty()) return false;
    struct addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    struct addrinfo* result = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &result) != 0 || result == nullptr) return false;
    bool found = false;
    // Stops at the first IPv4 entry that converts; address is written only then, so it stays
    // unchanged on failure.
    for (struct addrinfo* ai = result; ai != nullptr && !found; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET || ai->ai_addr == nullptr) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const struct sockaddr_in*>(ai->ai_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) {
            address = text;
            found = true;
        }
    }
    freeaddrinfo(result);
    return found;
}

std::atomic<HostResolverFn> g_resolver{&SystemResolve};

} // namespace

bool StartWinsock()
{
    // POSIX sockets need no start; the flag keeps the one-start-per-run contract.
    g_started.store(true);
    return true;
}

void StopWinsock() { g_started.store(false); }

bool IsWinsockStarted() { return g_started.load(); }

bool ResolveHostName(const std::string& name, std::string& address) { return g_resolver.load()(name, address); }

void SetHostResolverForTesting(HostResolverFn resolver)
{
    // Null restores SystemResolve, so ResolveHostName never calls through a null pointer.
    g_resolver.store(resolver != nullptr ? resolver : &SystemResolve);
}

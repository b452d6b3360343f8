// One GET of the SNMP library against an agent of the test's own on a loopback
// address: only the agent's address and port answer it, and a port where nothing
// listens ends it at once. The agent's reply is built by hand from the message
// format (SEQUENCE of version, community and a GetResponse PDU).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackAddress.h"
#include "platform/files/UniqueFd.h"
#include "tvlsnmp/SnmpGet.h"

namespace {

using tvlsnmp::Outcome;
using Bytes = std::vector<uint8_t>;

// A UDP socket bound to address:0; its port in `port`.
platform::UniqueFd BoundSocket(const std::string& address, uint16_t& port)
{
    platform::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in at{};
    at.sin_family = AF_INET;
    ::inet_pton(AF_INET, address.c_str(), &at.sin_addr);
    socklen_t size = sizeof at;
    if (!fd.Valid() || ::bind(fd.Get(), reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&at), &size) != 0)
        return platform::UniqueFd();
    port = ntohs(at.sin_port);
    return fd;
}

// The TLV at `at` (short-form length, as in the small requests the library sends).
Bytes TakeTlv(const Bytes& message, size_t& at)
{
    if (at + 2 > message.size() || message[at + 1] >= 0x80 || at + 2 + message[at + 1] > message.size()) return {};
    Bytes tlv(message.begin() + static_cast<long>(at), message.begin() + static_cast<long>(at + 2 + message[at + 1]));
    at += tlv.size();
    return tlv;
}

Bytes Tlv(uint8_t tag, const Bytes& content)
{
    Bytes out{tag, static_cast<uint8_t>(content.size())};
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The answer to a GET request: same version, community, request id and object,
// no error, the object's value the INTEGER `value`.
Bytes ReplyTo(const Bytes& request, uint8_t value)
{
    size_t at = 2; // inside the outer SEQUENCE
    const Bytes version = TakeTlv(request, at);
    const Bytes community = TakeTlv(request, at);
    at += 2; // the GetRequest PDU's tag and length
    const Bytes requestId = TakeTlv(request, at);
    TakeTlv(request, at); // error-status
    TakeTlv(request, at); // error-index
    at += 4;              // the binding list's and the binding's SEQUENCE headers
    const Bytes name = TakeTlv(request, at);
    if (version.empty() || community.empty() || requestId.empty() || name.empty()) return {};
    const Bytes binding = Tlv(0x30, Join({name, Tlv(0x02, {value})}));
    const Bytes pdu = Tlv(0xA2, Join({requestId, Tlv(0x02, {0}), Tlv(0x02, {0}), Tlv(0x30, binding)}));
    return Tlv(0x30, Join({version, community, pdu}));
}

struct Get {
    std::array<uint8_t, 256> buffer{};
    TvlSnmpValue value{};
    TvlSnmpRequest request{};
    TvlSnmpContext context{};
    std::array<uint32_t, 9> ids{1, 3, 6, 1, 2, 1, 1, 1, 0};
    TvlSnmpObjectId objectId{};

    Get()
    {
        objectId.count = objectId.countAgain = static_cast<uint16_t>(ids.size());
        objectId.ids = ids.data();
        value.capacity = static_cast<uint16_t>(buffer.size());
        value.buffer = buffer.data();
        request.objectId = &objectId;
        request.valueType = kTvlSnmpRequestValueType;
        request.value = &value;
        context.objectId = &objectId;
        context.valueCapacity = kTvlSnmpValueCapacity;
    }
    Outcome Run(const tvlsnmp::Settings& settings, const std::string& address)
    {
        return tvlsnmp::PerformGet(settings, address.c_str(), context, request);
    }
};

TEST(TvlSnmpGet, OnlyTheAgentsAddressAndPortAnswer)
{
    const harness::LoopbackAddress loopback;
    const harness::LoopbackAddress otherHost;
    uint16_t agentPort = 0, forgerPort = 0, otherPort = 0;
    platform::UniqueFd agent = BoundSocket(loopback.Text(), agentPort);
    platform::UniqueFd forger = BoundSocket(loopback.Text(), forgerPort);
    platform::UniqueFd other = BoundSocket(otherHost.Text(), otherPort);
    ASSERT_TRUE(agent.Valid() && forger.Valid() && other.Valid());

    // The forged answers go out first, from another address and from another port of
    // the agent's own.
    std::thread peer([&] {
        pollfd p{agent.Get(), POLLIN, 0};
        if (::poll(&p, 1, 30000) != 1) return;
        Bytes request(1500);
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t n =
            ::recvfrom(agent.Get(), request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&from), &size);
        if (n <= 0) return;
        request.resize(static_cast<size_t>(n));
        const Bytes forged = ReplyTo(request, 66);
        const Bytes genuine = ReplyTo(request, 7);
        ::sendto(other.Get(), forged.data(), forged.size(), 0, reinterpret_cast<sockaddr*>(&from), size);
        ::sendto(forger.Get(), forged.data(), forged.size(), 0, reinterpret_cast<sockaddr*>(&from), size);
        ::sendto(agent.Get(), genuine.data(), genuine.size(), 0, reinterpret_cast<sockaddr*>(&from), size);
    });
    tvlsnmp::Settings settings;
    settings.port = agentPort;
    settings.timeoutMs = 30000;
    Get get;
    const Outcome outcome = get.Run(settings, loopback.Text());
    peer.join();
    ASSERT_EQ(outcome, Outcome::Ok);
    EXPECT_EQ(get.context.replyType, kTvlSnmpTypeInteger);
    EXPECT_EQ(get.request.integer, 7);
}

TEST(TvlSnmpGet, APortWhereNothingListensEndsTheRequestAtOnce)
{
    const harness::LoopbackAddress loopback;
    uint16_t port = 0;
    // A port that was just free and is closed again: nothing listens there.
    BoundSocket(loopback.Text(), port);
    ASSERT_NE(port, 0);
    tvlsnmp::Settings settings;
    settings.port = port;
    // Long enough that only the report of the unreachable port ends it in a test's time.
    settings.timeoutMs = 60000;
    settings.retries = 1;
    Get get;
    EXPECT_EQ(get.Run(settings, loopback.Text()), Outcome::Refused);
    EXPECT_EQ(get.context.replyType, 0);
}

} // namespace

#pragma once
// A scripted stand-in for the SNMP library behind the binding interface: answers per
// object identifier (dotted text), counts every call and checks the records the
// status object hands over on each one.
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "connections/ISnmpBinding.h"
#include "connections/SnmpObjects.h"

namespace snmptest {

struct FakeReply {
    int rc = 0;                 // gmain2's result; not 0: a failed attempt
    int32_t type = 4;           // reply type in the context
    int32_t integer = 0;        // the request record's integer
    std::vector<uint8_t> bytes; // into the value buffer
    int claimedLength = -1;     // the value record's length, when not bytes.size()
};

inline FakeReply Fail() { return FakeReply{1, 0, 0, {}, -1}; }
inline FakeReply Integer(int32_t value, int32_t type = 2) { return FakeReply{0, type, value, {}, -1}; }
inline FakeReply Bytes(std::vector<uint8_t> bytes, int32_t type = 4)
{
    return FakeReply{0, type, 0, std::move(bytes), -1};
}
inline FakeReply Text(const std::string& text) { return Bytes(std::vector<uint8_t>(text.begin(), text.end())); }

// "1.3.6.1.4.1.<E><tail>" for the maker's objects, written out by hand in the tests.
inline std::string Private(const std::string& tail)
{
    return "1.3.6.1.4.1." + std::to_string(kMakerEnterpriseNumber) + tail;
}

struct FakeAgent {
    // Replies per identifier, used in order; the last one repeats. An identifier
    // without replies fails every attempt.
    std::map<std::string, std::deque<FakeReply>> replies;
    std::vector<std::string> calls; // identifier of each gmain2 call
    std::vector<std::string> addresses;
    int initCalls = 0;
    bool bound = true;
    std::vector<std::string> recordFaults; // what was wrong with the records handed over

    void Script(const std::string& oid, std::vector<FakeReply> sequence)
    {
        replies[oid] = std::deque<FakeReply>(sequence.begin(), sequence.end());
    }
    int CallsOf(const std::string& oid) const
    {
        int n = 0;
        for (const auto& c : calls) n += c == oid ? 1 : 0;
        return n;
    }
};

class FakeBinding final : public ISnmpBinding {
public:
    explicit FakeBinding(FakeAgent& agent) : agent_(agent) {}

    bool IsBound() const override { return agent_.bound; }

    int SnmpInit(TvlSnmpContext* context, int flag) override
    {
        ++agent_.initCalls;
        const auto* bytes = reinterpret_cast<const uint8_t*>(context);
        for (size_t i = 0; i < sizeof *context; ++i) {
            if (bytes[i] != 0) {
                agent_.recordFaults.push_back("context not zeroed before snmp_init");
                break;
            }
        }
        if (flag != 1) agent_.recordFaults.push_back("snmp_init flag not 1");
        // The library owns the context from here; the caller must write its fields after.
        std::memset(context, 0xAA, sizeof *context);
        return 0;
    }

    int GMain2(TvlSnmpContext* context, TvlSnmpRequest* request, int flag, const char* address) override
    {
        Check(context, request, flag);
        const TvlSnmpObjectId* id = request->objectId;
        std::string oid = FormatObjectId(id->ids, id->count);
        agent_.calls.push_back(oid);
        agent_.addresses.push_back(address != nullptr ? address : "(null)");
        auto it = agent_.replies.find(oid);
        if (it == agent_.replies.end() || it->second.empty()) return 1;
        FakeReply reply = it->second.front();
        if (it->second.size() > 1) it->second.pop_front();
        if (reply.rc != 0) return reply.rc;
        context->replyType = reply.type;
        request->integer = reply.integer;
        const size_t n = std::min<size_t>(reply.bytes.size(), request->value->capacity);
        if (n > 0) std::memcpy(request->value->buffer, reply.bytes.data(), n);
        request->value->length = static_cast<uint16_t>(reply.claimedLength >= 0 ? reply.claimedLength
                                                                                : static_cast<int>(reply.bytes.size()));
        return 0;
    }

private:
    void Fault(const char* what) { agent_.recordFaults.push_back(what); }

    void Check(TvlSnmpContext* context, TvlSnmpRequest* request, int flag)
    {
        if (flag != 1) Fault("gmain2 flag not 1");
        if (request->objectId == nullptr || context->objectId != request->objectId)
            Fault("context and request name different identifier records");
        if (context->valueCapacity != 256) Fault("context value at 48 not 256");
        if (request->valueType != 5) Fault("request type not 5");
        for (uint8_t b : request->reserved)
            if (b != 0) Fault("request bytes 24-31 not zero");
        const TvlSnmpObjectId* id = request->objectId;
        if (id != nullptr && id->count != id->countAgain) Fault("identifier counts differ");
        if (request->value == nullptr || request->value->capacity != 256 || request->value->buffer == nullptr) {
            Fault("value record not set up for 256 bytes");
            return;
        }
        // Failed attempts write nothing, so every attempt sees the records as sent.
        if (request->integer != 0 || request->value->length != 0) Fault("integer or length not 0");
        for (int i = 0; i < 256; ++i)
            if (request->value->buffer[i] != 0) {
                Fault("value buffer not zeroed");
                break;
            }
    }

    FakeAgent& agent_;
};

} // namespace snmptest

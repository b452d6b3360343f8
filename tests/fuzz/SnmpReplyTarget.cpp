// The SNMP reply path from the decoded variable on: each reply of the input becomes
// a variable as net-snmp's parser leaves it, which the library's decoder stores in
// the records that the SNMP status object then reads. The input is a question byte,
// then a run of replies, each a type byte, a length byte and that many value bytes;
// a request after the last one gets no answer.
#include "FuzzSupport.h"
#include "StatusQueries.h"

#include "tvlsnmp/ReplyDecoder.h"
#include "tvlsnmp/SnmpGet.h"

#include "connections/CStatus_snmp.h"
#include "connections/ISnmpBinding.h"
#include "platform/process/Clock.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The types an agent answers with, and the ones that say there is no value; a type
// byte past them is taken as it came.
constexpr u_char kTypes[] = {ASN_INTEGER,       ASN_OCTET_STR, ASN_IPADDRESS,       ASN_COUNTER,
                             ASN_GAUGE,         ASN_TIMETICKS, ASN_COUNTER64,       ASN_OBJECT_ID,
                             ASN_NULL,          ASN_OPAQUE,    ASN_BIT_STR,         ASN_BOOLEAN,
                             SNMP_NOSUCHOBJECT, ASN_UINTEGER,  SNMP_NOSUCHINSTANCE, SNMP_ENDOFMIBVIEW};

class DecodingAgent final : public ISnmpBinding {
public:
    DecodingAgent(const uint8_t* data, size_t size) : at_(data), end_(data + size) {}

    bool IsBound() const override { return true; }
    int SnmpInit(TvlSnmpContext* context, int) override
    {
        if (context != nullptr) context->replyType = 0;
        return 0;
    }
    int GMain2(TvlSnmpContext* context, TvlSnmpRequest* request, int, const char*) override
    {
        using tvlsnmp::Outcome;
        if (end_ - at_ < 2) return static_cast<int>(Outcome::NoResponse);
        if (context == nullptr || request == nullptr) return static_cast<int>(Outcome::BadArguments);
        const uint8_t kind = at_[0];
        const size_t length = std::min<size_t>(at_[1], static_cast<size_t>(end_ - at_ - 2));
        // The value as the parser hands it over: aligned, in memory of its own.
        std::unique_ptr<uint8_t[]> value(new uint8_t[length + 1]);
        std::memcpy(value.get(), at_ + 2, length);
        at_ += 2 + length;
        const u_char type = kind < 2 * std::size(kTypes) ? kTypes[kind % std::size(kTypes)] : kind;
        const oid name[] = {1, 3, 6, 1, 2, 1, 1, 1, 0};
        netsnmp_variable_list* list = nullptr;
        if (snmp_varlist_add_variable(&list, name, std::size(name), type, value.get(), length) == nullptr)
            return static_cast<int>(Outcome::BadValue);
        const Outcome outcome = tvlsnmp::StoreReply(*list, *context, *request);
        snmp_free_varbind(list);
        return static_cast<int>(outcome);
    }

private:
    const uint8_t* at_;
    const uint8_t* end_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool prepared = [] {
        setenv("XDG_DATA_HOME", fuzzsupport::Folder().c_str(), 1);
        tvlsnmp::EnsureNetSnmpReady(); // its log lines go nowhere
        return true;
    }();
    (void)prepared;
    if (size == 0) return 0;

    platform::FakeClock clock;
    platform::ScopedClockOverride useClock(clock);
    CStatus_snmp status("127.0.0.1", std::make_unique<DecodingAgent>(data + 1, size - 1));
    fuzzsupport::AskEverything(status, data[0]);
    return 0;
}

// The SNMP status object on any replies: the input is a run of replies, each a
// type byte, a length byte and that many value bytes; a request after the last
// one fails. The value parsers also read the whole input as one value.
#include "FuzzSupport.h"
#include "StatusQueries.h"

#include "connections/CStatus_snmp.h"
#include "connections/ISnmpBinding.h"
#include "connections/SnmpValueParsers.h"
#include "platform/process/Clock.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

class ReplayedAgent final : public ISnmpBinding {
public:
    ReplayedAgent(const uint8_t* data, size_t size) : at_(data), end_(data + size) {}

    bool IsBound() const override { return true; }
    int SnmpInit(TvlSnmpContext*, int) override { return 0; }
    int GMain2(TvlSnmpContext* context, TvlSnmpRequest* request, int, const char*) override
    {
        if (end_ - at_ < 2 || context == nullptr || request == nullptr || request->value == nullptr) return 1;
        const uint8_t kind = at_[0];
        const size_t length = std::min<size_t>(at_[1], static_cast<size_t>(end_ - at_ - 2));
        const uint8_t* value = at_ + 2;
        at_ += 2 + length;
        switch (kind % 4) {
        case 0:
            return 1;
        case 1: {
            uint32_t integer = 0;
            std::memcpy(&integer, value, std::min<size_t>(length, 4));
            request->integer = static_cast<int32_t>(integer);
            context->replyType = kTvlSnmpTypeInteger;
            return 0;
        }
        default: {
            TvlSnmpValue& out = *request->value;
            const size_t n = std::min<size_t>(length, out.capacity);
            if (out.buffer != nullptr) std::memcpy(out.buffer, value, n);
            out.length = static_cast<uint16_t>(n);
            context->replyType = kind % 4 == 2 ? kTvlSnmpTypeOctetString : kTvlSnmpTypeIpAddress;
            return 0;
        }
        }
    }

private:
    const uint8_t* at_;
    const uint8_t* end_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool prepared = [] {
        // The try count comes from the settings file: one of our own.
        setenv("XDG_DATA_HOME", fuzzsupport::Folder().c_str(), 1);
        return true;
    }();
    (void)prepared;

    SnmpText(data, size);
    FirmwareVersionFromText(std::string(reinterpret_cast<const char*>(data), size));
    FeatureListSupportsHttps(data, size);
    if (size == 0) return 0;

    platform::FakeClock clock;
    platform::ScopedClockOverride useClock(clock);
    CStatus_snmp status("127.0.0.1", std::make_unique<ReplayedAgent>(data + 1, size - 1));
    fuzzsupport::AskEverything(status, data[0]);
    return 0;
}

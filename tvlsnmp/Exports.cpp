// The two exported functions of TvlSNMP. Each GET reads the library's settings anew
// from the system image. No exception leaves the library.
#include "tvlsnmp/SnmpGet.h"
#include "tvlsnmp/TvlSnmpRecords.h"
#include "tvlsnmp/TvlSnmpSettings.h"

#define TVLSNMP_API __attribute__((visibility("default")))

extern "C" {

TVLSNMP_API int snmp_init(TvlSnmpContext* context, int flag)
{
    (void)flag;
    try {
        if (context == nullptr) {
            return static_cast<int>(tvlsnmp::Outcome::BadArguments);
        }
        tvlsnmp::EnsureNetSnmpReady();
        context->replyType = 0;
        return 0;
    } catch (...) {
        return static_cast<int>(tvlsnmp::Outcome::Internal);
    }
}

TVLSNMP_API int gmain2(TvlSnmpContext* context, TvlSnmpRequest* request, int flag, const char* address)
{
    (void)flag;
    try {
        if (context == nullptr || request == nullptr) {
            return static_cast<int>(tvlsnmp::Outcome::BadArguments);
        }
        const tvlsnmp::Settings settings = tvlsnmp::ReadSettings();
        long errorStatus = 0;
        const tvlsnmp::Outcome outcome = tvlsnmp::PerformGet(settings, address, *context, *request, &errorStatus);
        // The agent's own error status, so that the caller can name it.
        if (outcome == tvlsnmp::Outcome::ErrorStatus && errorStatus > 0 && errorStatus < 256)
            return kTvlSnmpErrorStatusBase + static_cast<int>(errorStatus);
        return static_cast<int>(outcome);
    } catch (...) {
        return static_cast<int>(tvlsnmp::Outcome::Internal);
    }
}

} // extern "C"

#pragma once
// The SNMP status object's hold on the SNMP library: whether both functions were
// found, and the two calls. The status object owns one for its lifetime; unit tests
// hand in a binding of their own instead of the library in the program folder.
#include "tvlsnmp/TvlSnmpRecords.h"

class ISnmpBinding {
public:
    ISnmpBinding() = default;
    ISnmpBinding(const ISnmpBinding&) = delete;
    ISnmpBinding& operator=(const ISnmpBinding&) = delete;
    virtual ~ISnmpBinding() = default;

    // True when the library is loaded and both functions were found.
    virtual bool IsBound() const = 0;
    // snmp_init: prepares the context for one request.
    virtual int SnmpInit(TvlSnmpContext* context, int flag) = 0;
    // gmain2: one GET; 0 on success.
    virtual int GMain2(TvlSnmpContext* context, TvlSnmpRequest* request, int flag, const char* address) = 0;
};

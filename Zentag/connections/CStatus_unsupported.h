#pragma once
// The status object of a print queue whose port is neither a standard TCP/IP port
// nor a USB port: it does nothing, so every operation gives the interface's refusal
// (no log line, arguments untouched). Its readiness answer (105) stops every
// operation at its first step.
#include "connections/IStatus.h"

class CStatus_unsupported final : public IStatus {
public:
    int32_t IsSnmpLibReady() override { return kResultPrinterNotSupported; }
};

#pragma once
// The two status objects that refuse everything, so that every operation stops at
// its first step, IsSnmpLibReady.
//
// CStatus_unsupported: a print queue whose port is neither a standard TCP/IP port
// nor a USB port. It does nothing: every operation gives the interface's refusal
// (no log line, arguments untouched); its readiness answer is 105.
//
// CStatus_unavailable: a print queue that has no port, or whose status object could
// not be made. Every operation that asks the printer, the certificate commands and
// the readiness answer 300 with "*ERR - Printer not available." in the debug log;
// the HTTPS questions answer 0 without a log line; the pair of codes tests its
// pointers first, as the other objects do.
#include "connections/IStatus.h"

class CStatus_unsupported final : public IStatus {
public:
    int32_t IsSnmpLibReady() override { return kResultPrinterNotSupported; }
};

class CStatus_unavailable final : public IStatus {
public:
    int32_t IsSnmpLibReady() override { return Refusal(); }
    int32_t CertificateSupport() override { return Refusal(); }
    int32_t QuerySeriesAndModelCode(char* series, char* model) override;

protected:
    int32_t Refusal() override;
    int32_t HttpsRefusal() override { return kResultInternalError; }
};

#pragma once
// The status object of a print queue whose port is neither a standard TCP/IP port
// nor a USB port: it refuses everything, without logging and without touching its
// arguments. Its readiness answer (105) stops every operation at its first step.
#include "connections/IStatus.h"

class CStatus_unsupported final : public IStatus {
public:
    int32_t QueryStatus(int32_t* state) override;
    int32_t QueryTrStatus(uint8_t* status) override;
    int32_t QueryMediaInfo(MediaInfo* info) override;
    int32_t QuerySeriesAndModelCode(char* series, char* model) override;
    int32_t QueryFontList(std::vector<UserFontEntry>* fonts) override;
    int32_t QueryTq3Headers(std::vector<Tq3HeaderInfo>* headers) override;
    int32_t QueryDeviceName(std::string* name) override;
    int32_t QueryFirmwareVersion(std::string* version) override;
    int32_t QueryFirmwareVersionFromTq3(std::string* version) override;
    int32_t QueryCountryCode(std::string* country) override;
    int32_t QueryMDMDirectMode(std::string* value) override;
    int32_t QueryMDMServerName(std::string* value) override;
    int32_t QueryMDMServerPort(std::string* value) override;
    int32_t QuerySntpServerState(std::string* value) override;
    int32_t QueryMDMModeState(std::string* value) override;
    int32_t QueryMDMCommunicationState(std::string* value) override;
    int32_t QueryTotalPageCount(std::string* value) override;
    int32_t QueryNodeName(std::string* name) override;
    int32_t QueryFontSupportStatus(uint8_t* status) override;
    int32_t QueryMemory(uint32_t* bytes, int kind) override;
    int32_t ReadBuffer(uint8_t* buffer, uint32_t* count) override;
    int32_t ReadFileStatusInfo(uint8_t* status, uint64_t timeoutMs) override;
    int32_t ReadFileStatusInfoDefault(uint8_t* status) override;
    int32_t QueryClientCertificates(int* count, std::vector<std::string>* names,
                                    std::vector<std::string>* validity) override;
    int32_t QueryCaCertificates(int* count, std::vector<std::string>* names,
                                std::vector<std::string>* validity) override;
    int32_t RemoveClientCertificate(std::string index) override;
    int32_t RemoveCaCertificate(std::string index) override;
    int32_t QueryClientCertificateStatus(int* result) override;
    int32_t QueryCaCertificateStatus(int* result) override;
    int32_t QueryHttpSupport(int* supported) override;
    int32_t QueryHttpLoginMode(int* mode) override;
    void ClearStatusCache() override {}
    int32_t IsSnmpLibReady() override { return kResultPrinterNotSupported; }
    // QueryHrPrinterStatus keeps the interface's answer: not served (0).
    int32_t CertificateSupport() override;
};

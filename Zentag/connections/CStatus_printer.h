#pragma once
// The status object of a print-queue target. The queue only names the printer: the
// constructor looks up the queue's port once (ResolveQueuePort, which also chooses
// the firmware port's channel) and makes the status object that reaches the printer
// behind it: SNMP for a standard TCP/IP port, USB for a "USB..." port, otherwise the
// unsupported object. Every operation is then passed to that inner object after the
// forwarding object's own availability and argument tests.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connections/IStatus.h"

class CStatus_printer final : public IStatus {
public:
    // How the inner objects are made; tests hand in their own.
    struct StatusMakers {
        std::function<std::unique_ptr<IStatus>(const std::string& address)> snmp;
        std::function<std::unique_ptr<IStatus>(const std::string& queue)> usb;
        std::function<std::unique_ptr<IStatus>()> unsupported;
    };
    // CStatus_snmp for the address, CStatus_usb for the queue, CStatus_unsupported.
    static StatusMakers DefaultMakers();

    explicit CStatus_printer(std::string queue);
    CStatus_printer(std::string queue, const StatusMakers& makers);
    ~CStatus_printer() override;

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
    int32_t RemoveClientCertificate(const std::string& index) override;
    int32_t RemoveCaCertificate(const std::string& index) override;
    int32_t QueryClientCertificateStatus(int* result) override;
    int32_t QueryCaCertificateStatus(int* result) override;
    int32_t QueryHttpSupport(int* supported) override;
    int32_t QueryHttpLoginMode(int* mode) override;
    void ClearStatusCache() override;
    int32_t IsSnmpLibReady() override;
    // Reaches the SNMP object of a queue on a standard TCP/IP port; a USB or
    // unsupported inner object answers with the interface's "not served" (0).
    int32_t QueryHrPrinterStatus(int* value) override;
    // The inner object's answer.
    int32_t CertificateSupport() override;

    bool IsAvailable() const { return available_; }
    const std::string& Printer() const { return printer_; }

private:
    // The inner object while available, else null.
    IStatus* Inner() const { return available_ ? inner_.get() : nullptr; }

    bool available_ = false;
    std::string printer_;
    std::unique_ptr<IStatus> inner_;
};

#pragma once
// The status object of a printer on a USB print queue. It owns a USB port of
// its own, sends the maker's escape commands through it and reads the replies;
// the last status block is kept in a cache. When the queue's driver asks for it
// (EnableRecordingPrintEvent bit 0), the busy state comes from the "Printing
// Status" value the driver records on the queue instead of from the printer.
//
// Every size the printer announces is checked before anything is allocated:
// at most 256 font records and 256 template headers. A reply that did not come
// is a failure (300), never a zero reported as success: this holds for the
// memory sizes, the page count and the font-support status block. A memory kind
// other than 0 (available) and 1 (total) is refused as an invalid argument.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "connections/IPort.h"
#include "connections/IStatus.h"
#include "connections/StatusCache.h"

class CStatus_usb final : public IStatus {
public:
    static constexpr size_t kReadChunk = 256;
    static constexpr size_t kConfigurationSize = 10000;
    static constexpr size_t kMaxFontRecords = 256;
    static constexpr uint32_t kMaxTq3Headers = 256;
    static constexpr uint32_t kPrintingState = 0x3005;

    // Makes its own USB port for the queue (which binds the USB port library).
    explicit CStatus_usb(std::string queue);
    // Uses `port` instead (tests hand in a scripted one; null: no port).
    CStatus_usb(std::string queue, std::unique_ptr<IPort> port);
    ~CStatus_usb() override;

    int32_t QueryStatus(int32_t* state) override;
    int32_t QueryTrStatus(uint8_t* status) override;
    int32_t QueryMediaInfo(MediaInfo* info) override;
    int32_t QuerySeriesAndModelCode(char* series, char* model) override;
    int32_t QueryFontList(std::vector<UserFontEntry>* fonts) override;
    int32_t QueryTq3Headers(std::vector<Tq3HeaderInfo>* headers) override;
    int32_t QueryDeviceName(std::string* name) override;
    int32_t QueryFirmwareVersion(std::string* version) override;
    // The MDM, SNTP and template-version queries and the HTTPS questions are served
    // over SNMP only: here they give the interface's refusal.
    int32_t QueryCountryCode(std::string* country) override;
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
    // The certificate commands go over USB.
    int32_t CertificateSupport() override { return kResultSuccess; }
    void ClearStatusCache() override;
    int32_t IsSnmpLibReady() override;

    // One status (or file-status) request and its 32-byte reply, in up to two
    // passes. -1 with the block filled; else the result code.
    int32_t GetQmStatusFromUsbPort(uint8_t* block, bool fileStatus);
    // Sends the device-configuration request and gathers its text (at most
    // kConfigurationSize bytes) until a version key shows; -1 with the key found.
    int32_t GetDeviceConfiguration(std::string* text, std::string* key);
    // The value of the key=value line of `key`, quotes, blanks and control
    // bytes stripped. -1, or 0 when there is no such line.
    static int32_t GetConfigurationValue(const std::string& text, const std::string& key, std::string* value);

    bool IsAvailable() const { return available_; }
    uint32_t RecordPrintEvent() const { return recordPrintEvent_; }
    bool IsCacheValid() const { return cache_.IsValid(); }

private:
    void ReadDriverSettings();
    // -1 when the port is there and opens; else 200, or 113 without the library.
    int32_t OpenPort();
    // Writes a whole command through the port; its result code.
    int32_t Send(const uint8_t* command, uint32_t size);
    // Reads up to kReadChunk bytes at a time, pausing `pauseMs` after each, until
    // `enough` bytes have come or `budgetMs` have passed; the bytes that came.
    std::vector<uint8_t> ReadUntil(size_t enough, uint32_t pauseMs, uint32_t budgetMs);
    // Reads and drops what the printer sends in full chunks, for at most 15000 ms.
    void DiscardPending(const char* logLine);
    int32_t FillCache();

    std::unique_ptr<IPort> port_;
    std::string printer_;
    bool available_ = false;
    StatusCache cache_;
    uint32_t recordPrintEvent_ = 0;
};

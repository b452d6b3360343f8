#pragma once
// The status object of a networked printer: every value is one SNMP GET, retried up
// to the try count of the settings, through the SNMP library TvlSNMP in the program
// folder, which the object holds loaded for its lifetime. Fonts, certificates and
// raw buffer reads are not served over this channel.
//
// Two guards beyond the plain reading of the objects: the stored-header reader's
// time limit grows with the count the printer reports only up to the 256 headers a
// printer lists at most, so a bogus count cannot keep it polling for days; and
// ReadBuffer, which reads nothing here, reports 0 bytes read.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "connections/ISnmpBinding.h"
#include "connections/IStatus.h"
#include "connections/SnmpObjects.h"
#include "connections/StatusCache.h"

class CStatus_snmp final : public IStatus {
public:
    // The printer state reported with a status block of the wrong size.
    static constexpr int32_t kWrongSizeState = 0x3005;
    // The most template headers a printer lists; a larger count is refused.
    static constexpr uint32_t kMaxListedHeaders = 256;

    // Loads the library from the program folder.
    explicit CStatus_snmp(const std::string& address);
    // Uses the given binding (null: no library).
    CStatus_snmp(const std::string& address, std::unique_ptr<ISnmpBinding> binding);
    ~CStatus_snmp() override;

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
    int32_t QueryHttpSupport(int* supported) override;
    int32_t QueryHttpLoginMode(int* mode) override;
    void ClearStatusCache() override;
    int32_t IsSnmpLibReady() override;

    // hrPrinterStatus.1 into *value; 3 means idle.
    int32_t QueryHrPrinterStatus(int* value) override;
    // The certificate commands are not carried over SNMP.
    int32_t CertificateSupport() override;

    // One value: -1 with *read bytes in `buffer`; 300 for a missing argument or a
    // buffer too small for the reply's type; 114 without the library; 303 when every
    // attempt failed. `buffer` is zeroed over `size` bytes first.
    int32_t GetMIBData(const char* address, const uint32_t* identifiers, uint16_t count, void* buffer, uint16_t size,
                       uint16_t* read);

    // The attempts per value, process-wide; set from the settings when an object
    // finds its library.
    static int MibTryCount();
    static void SetMibTryCount(int count);

private:
    void BindLibrary(std::unique_ptr<ISnmpBinding> binding);
    // Empty address or missing argument: 0; no library: 114; else -1. Logged.
    int32_t Checks(bool argumentsPresent);
    int32_t LibraryCheck();
    // GetMIBData; `noteFailure` false for a read whose failure the caller gets over:
    // what it met is then no cause of the run's failure.
    int32_t ReadMib(const char* address, const uint32_t* identifiers, uint16_t count, void* buffer, uint16_t size,
                    uint16_t* read, bool noteFailure);
    int32_t ReadObject(SnmpObject object, void* buffer, uint16_t size, uint16_t* read, bool noteFailure = true);
    // Fills the cache when it is empty: -1, GetMIBData's failure, or 300 with
    // *wrongSize for a block that is not 32 bytes.
    int32_t FillCache(bool* wrongSize);
    // FillCache unless the cache is valid, after the library check (114 without it).
    int32_t EnsureCache(bool* wrongSize);
    // A 32-bit little-endian value read into 4 bytes; *value is set even when the
    // read fails (to what the zeroed bytes then hold).
    int32_t ReadInt32(SnmpObject object, int32_t* value, bool noteFailure = true);
    // A 32-bit value read into 4 bytes, as signed decimal text.
    int32_t QueryDecimal(SnmpObject object, std::string* value);
    int32_t QueryText(SnmpObject object, std::string* text, uint16_t* read);

    std::string address_;
    std::unique_ptr<ISnmpBinding> binding_;
    int32_t readyCode_ = kResultSuccess;
    StatusCache cache_;
};

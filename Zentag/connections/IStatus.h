#pragma once
// What every printer operation asks about the printer. Implemented over USB,
// over SNMP, by the forwarding object of a print queue and by the object that
// refuses everything. Results are the program's result codes: -1 is success.

#include <cstdint>
#include <string>
#include <vector>

#include "common/ResultTable.h"
#include "connections/StatusBlock.h"
#include "connections/UserFontEntry.h"

struct MediaInfo;     // common/MediaInfo.h
struct Tq3HeaderInfo; // operations/Tq3HeaderInfo.h

class IStatus {
public:
    IStatus() = default;
    IStatus(const IStatus&) = delete;
    IStatus& operator=(const IStatus&) = delete;
    virtual ~IStatus() = default;

    // The printer state derived from the error word of the (cached) status block.
    virtual int32_t QueryStatus(int32_t* state) = 0;
    // A fresh status block (StatusBlock::kSize bytes); the cache is not touched.
    virtual int32_t QueryTrStatus(uint8_t* status) = 0;
    virtual int32_t QueryMediaInfo(MediaInfo* info) = 0;
    virtual int32_t QuerySeriesAndModelCode(char* series, char* model) = 0;
    virtual int32_t QueryFontList(std::vector<UserFontEntry>* fonts) = 0;
    virtual int32_t QueryTq3Headers(std::vector<Tq3HeaderInfo>* headers) = 0;
    virtual int32_t QueryDeviceName(std::string* name) = 0;
    // "Main " and the version text; the SNMP form appends to the string.
    virtual int32_t QueryFirmwareVersion(std::string* version) = 0;
    virtual int32_t QueryFirmwareVersionFromTq3(std::string* version) = 0;
    virtual int32_t QueryCountryCode(std::string* country) = 0;
    virtual int32_t QueryMDMDirectMode(std::string* value) = 0;
    virtual int32_t QueryMDMServerName(std::string* value) = 0;
    virtual int32_t QueryMDMServerPort(std::string* value) = 0;
    virtual int32_t QuerySntpServerState(std::string* value) = 0;
    virtual int32_t QueryMDMModeState(std::string* value) = 0;
    virtual int32_t QueryMDMCommunicationState(std::string* value) = 0;
    virtual int32_t QueryTotalPageCount(std::string* value) = 0;
    virtual int32_t QueryNodeName(std::string* name) = 0;
    // A status block (StatusBlock::kSize bytes) for the user-font test.
    virtual int32_t QueryFontSupportStatus(uint8_t* status) = 0;
    // kind 1: total storage, kind 0: available storage, in bytes.
    virtual int32_t QueryMemory(uint32_t* bytes, int kind) = 0;
    // *count: the wanted number on entry, the number read on return.
    virtual int32_t ReadBuffer(uint8_t* buffer, uint32_t* count) = 0;
    // Waits for one file-status reply (StatusBlock::kSize bytes).
    virtual int32_t ReadFileStatusInfo(uint8_t* status, uint64_t timeoutMs) = 0;
    // ReadFileStatusInfo with 60000 ms.
    virtual int32_t ReadFileStatusInfoDefault(uint8_t* status) = 0;
    // Both lists are appended to; validity periods read "year/month/day".
    virtual int32_t QueryClientCertificates(int* count, std::vector<std::string>* names,
                                            std::vector<std::string>* validity) = 0;
    virtual int32_t QueryCaCertificates(int* count, std::vector<std::string>* names,
                                        std::vector<std::string>* validity) = 0;
    // "*" removes all of them.
    virtual int32_t RemoveClientCertificate(std::string index) = 0;
    virtual int32_t RemoveCaCertificate(std::string index) = 0;
    virtual int32_t QueryClientCertificateStatus(int* result) = 0;
    virtual int32_t QueryCaCertificateStatus(int* result) = 0;
    virtual int32_t QueryHttpSupport(int* supported) = 0;
    virtual int32_t QueryHttpLoginMode(int* mode) = 0;
    // Forgets the cached status block.
    virtual void ClearStatusCache() = 0;
    // -1 when the object can work at all; else the reason.
    virtual int32_t IsSnmpLibReady() = 0;

    // hrPrinterStatus of the host-resources MIB (3 means idle). Only the SNMP
    // object and the forwarding object answer it; every other object does not
    // serve it and answers 0.
    virtual int32_t QueryHrPrinterStatus(int* value)
    {
        (void)value;
        return kResultInternalError;
    }

    // -1 when this object carries the certificate commands, else the result each of
    // them gives; known without asking the printer, so that an upload can be refused
    // before any of it is written. The USB object carries them.
    virtual int32_t CertificateSupport() { return kResultSuccess; }
};

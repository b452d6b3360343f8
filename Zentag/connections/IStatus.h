#pragma once
// What every printer operation asks about the printer. Implemented over USB,
// over SNMP, and by the two objects that refuse everything (a port no other object
// serves, a print queue whose printer cannot be reached). Results are the program's
// result codes: -1 is success.
//
// Like a table of operations, an implementation overrides only what it does; an
// operation it leaves out answers the shared refusal, without touching its
// arguments: Refusal() for a question to the printer, HttpsRefusal() for the HTTPS
// questions, and for the certificate commands whatever CertificateSupport says. As
// written here they are kResultInternalError, kResultInterfaceNotSupported and
// kResultInterfaceNotSupported, without logging; an object that refuses in its own
// way overrides these three instead of every operation.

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

    // -1 when the object can work at all; else the reason.
    virtual int32_t IsSnmpLibReady() = 0;
    // Forgets the cached status block (an object without a cache has none).
    virtual void ClearStatusCache() {}

    // The printer state derived from the error word of the (cached) status block.
    virtual int32_t QueryStatus(int32_t*) { return Refusal(); }
    // A fresh status block (StatusBlock::kSize bytes); the cache is not touched.
    virtual int32_t QueryTrStatus(uint8_t*) { return Refusal(); }
    virtual int32_t QueryMediaInfo(MediaInfo*) { return Refusal(); }
    virtual int32_t QuerySeriesAndModelCode(char*, char*) { return Refusal(); }
    virtual int32_t QueryFontList(std::vector<UserFontEntry>*) { return Refusal(); }
    virtual int32_t QueryTq3Headers(std::vector<Tq3HeaderInfo>*) { return Refusal(); }
    virtual int32_t QueryDeviceName(std::string*) { return Refusal(); }
    // "Main " and the version text; the SNMP form appends to the string.
    virtual int32_t QueryFirmwareVersion(std::string*) { return Refusal(); }
    virtual int32_t QueryFirmwareVersionFromTq3(std::string*) { return Refusal(); }
    virtual int32_t QueryCountryCode(std::string*) { return Refusal(); }
    virtual int32_t QueryMDMDirectMode(std::string*) { return Refusal(); }
    virtual int32_t QueryMDMServerName(std::string*) { return Refusal(); }
    virtual int32_t QueryMDMServerPort(std::string*) { return Refusal(); }
    virtual int32_t QuerySntpServerState(std::string*) { return Refusal(); }
    virtual int32_t QueryMDMModeState(std::string*) { return Refusal(); }
    virtual int32_t QueryMDMCommunicationState(std::string*) { return Refusal(); }
    virtual int32_t QueryTotalPageCount(std::string*) { return Refusal(); }
    virtual int32_t QueryNodeName(std::string*) { return Refusal(); }
    // A status block (StatusBlock::kSize bytes) for the user-font test.
    virtual int32_t QueryFontSupportStatus(uint8_t*) { return Refusal(); }
    // kind 1: total storage, kind 0: available storage, in bytes.
    virtual int32_t QueryMemory(uint32_t* /*bytes*/, int /*kind*/) { return Refusal(); }
    // *count: the wanted number on entry, the number read on return.
    virtual int32_t ReadBuffer(uint8_t* /*buffer*/, uint32_t* /*count*/) { return Refusal(); }
    // Waits for one file-status reply (StatusBlock::kSize bytes).
    virtual int32_t ReadFileStatusInfo(uint8_t* /*status*/, uint64_t /*timeoutMs*/) { return Refusal(); }
    // ReadFileStatusInfo with 60000 ms.
    virtual int32_t ReadFileStatusInfoDefault(uint8_t*) { return Refusal(); }
    // hrPrinterStatus of the host-resources MIB (3 means idle). Only the SNMP
    // object answers it.
    virtual int32_t QueryHrPrinterStatus(int*) { return Refusal(); }

    // Whether the printer takes HTTPS transfers, and its login mode; only the SNMP
    // object answers them.
    virtual int32_t QueryHttpSupport(int*) { return HttpsRefusal(); }
    virtual int32_t QueryHttpLoginMode(int*) { return HttpsRefusal(); }

    // -1 when this object carries the certificate commands, else the result each of
    // them gives; known without asking the printer, so that an upload can be refused
    // before any of it is written. The USB object carries them.
    virtual int32_t CertificateSupport() { return kResultInterfaceNotSupported; }
    // Both lists are appended to; validity periods read "year/month/day".
    virtual int32_t QueryClientCertificates(int* /*count*/, std::vector<std::string>* /*names*/,
                                            std::vector<std::string>* /*validity*/)
    {
        return CertificateSupport();
    }
    virtual int32_t QueryCaCertificates(int* /*count*/, std::vector<std::string>* /*names*/,
                                        std::vector<std::string>* /*validity*/)
    {
        return CertificateSupport();
    }
    // "*" removes all of them.
    virtual int32_t RemoveClientCertificate(const std::string&) { return CertificateSupport(); }
    virtual int32_t RemoveCaCertificate(const std::string&) { return CertificateSupport(); }
    virtual int32_t QueryClientCertificateStatus(int*) { return CertificateSupport(); }
    virtual int32_t QueryCaCertificateStatus(int*) { return CertificateSupport(); }

protected:
    virtual int32_t Refusal() { return kResultInternalError; }
    virtual int32_t HttpsRefusal() { return kResultInterfaceNotSupported; }
};

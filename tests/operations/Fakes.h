#pragma once
// Fakes of the connection interfaces for the operations' unit tests. Every call is
// recorded by name, so a test can tell whether (and in which order) the operation
// talked to the printer. Answers are fields the test sets.
#include <cstdint>
#include <string>
#include <vector>

#include "connections/IPort.h"
#include "connections/IStatus.h"
#include "common/MediaInfo.h"
#include "common/Tq3HeaderInfo.h"

class FakePort : public IPort {
public:
    explicit FakePort(bool lan = false) : lan(lan) {}

    bool lan;
    std::vector<std::string> calls; // everything but IsLanPort, which is no traffic

    bool Open(int) override { return Record("Open"), true; }
    bool Read(void*, uint32_t, uint32_t* read) override
    {
        Record("Read");
        if (read != nullptr) *read = 0;
        return false;
    }
    int32_t Write(const void*, uint32_t, uint32_t* written) override
    {
        Record("Write");
        if (written != nullptr) *written = 0;
        return 301;
    }
    int32_t SendFile(const void*, uint32_t, const void*, uint32_t, uint32_t* written) override
    {
        Record("SendFile");
        if (written != nullptr) *written = 0;
        return 301;
    }
    bool Close() override { return Record("Close"), true; }
    bool SetTimeout(uint32_t) override { return Record("SetTimeout"), true; }
    bool IsLanPort() override { return lan; }
    void SetReadUntilTimeout(bool) override { Record("SetReadUntilTimeout"); }

private:
    void Record(const char* name) { calls.emplace_back(name); }
};

class FakeStatus : public IStatus {
public:
    // IsSnmpLibReady's answer.
    int32_t ready = -1;
    // QueryStatus: its result and the state it reports.
    int32_t statusResult = -1;
    int32_t state = 0;
    // QuerySeriesAndModelCode: its result and the codes.
    int32_t codesResult = -1;
    char series = '5';
    char model = '8';
    // Every other query fails with this.
    int32_t otherResult = 300;

    std::vector<std::string> calls; // every call but IsSnmpLibReady and ClearStatusCache
    int readyCalls = 0;
    int clears = 0;

    // True when the printer was asked anything at all.
    bool Queried() const { return !calls.empty(); }

    int32_t IsSnmpLibReady() override { return ++readyCalls, ready; }
    void ClearStatusCache() override { ++clears; }

    int32_t QueryStatus(int32_t* s) override
    {
        Record("QueryStatus");
        if (statusResult == -1 && s != nullptr) *s = state;
        return statusResult;
    }
    int32_t QuerySeriesAndModelCode(char* s, char* m) override
    {
        Record("QuerySeriesAndModelCode");
        if (codesResult == -1) {
            if (s != nullptr) *s = series;
            if (m != nullptr) *m = model;
        }
        return codesResult;
    }

    int32_t QueryTrStatus(uint8_t*) override { return Other("QueryTrStatus"); }
    int32_t QueryMediaInfo(MediaInfo*) override { return Other("QueryMediaInfo"); }
    int32_t QueryFontList(std::vector<UserFontEntry>*) override { return Other("QueryFontList"); }
    int32_t QueryTq3Headers(std::vector<Tq3HeaderInfo>*) override { return Other("QueryTq3Headers"); }
    int32_t QueryDeviceName(std::string*) override { return Other("QueryDeviceName"); }
    int32_t QueryFirmwareVersion(std::string*) override { return Other("QueryFirmwareVersion"); }
    int32_t QueryFirmwareVersionFromTq3(std::string*) override { return Other("QueryFirmwareVersionFromTq3"); }
    int32_t QueryCountryCode(std::string*) override { return Other("QueryCountryCode"); }
    int32_t QueryMDMDirectMode(std::string*) override { return Other("QueryMDMDirectMode"); }
    int32_t QueryMDMServerName(std::string*) override { return Other("QueryMDMServerName"); }
    int32_t QueryMDMServerPort(std::string*) override { return Other("QueryMDMServerPort"); }
    int32_t QuerySntpServerState(std::string*) override { return Other("QuerySntpServerState"); }
    int32_t QueryMDMModeState(std::string*) override { return Other("QueryMDMModeState"); }
    int32_t QueryMDMCommunicationState(std::string*) override { return Other("QueryMDMCommunicationState"); }
    int32_t QueryTotalPageCount(std::string*) override { return Other("QueryTotalPageCount"); }
    int32_t QueryNodeName(std::string*) override { return Other("QueryNodeName"); }
    int32_t QueryFontSupportStatus(uint8_t*) override { return Other("QueryFontSupportStatus"); }
    int32_t QueryMemory(uint32_t*, int) override { return Other("QueryMemory"); }
    int32_t ReadBuffer(uint8_t*, uint32_t*) override { return Other("ReadBuffer"); }
    int32_t ReadFileStatusInfo(uint8_t*, uint64_t) override { return Other("ReadFileStatusInfo"); }
    int32_t ReadFileStatusInfoDefault(uint8_t*) override { return Other("ReadFileStatusInfoDefault"); }
    int32_t QueryClientCertificates(int*, std::vector<std::string>*, std::vector<std::string>*) override
    {
        return Other("QueryClientCertificates");
    }
    int32_t QueryCaCertificates(int*, std::vector<std::string>*, std::vector<std::string>*) override
    {
        return Other("QueryCaCertificates");
    }
    int32_t RemoveClientCertificate(std::string) override { return Other("RemoveClientCertificate"); }
    int32_t RemoveCaCertificate(std::string) override { return Other("RemoveCaCertificate"); }
    int32_t QueryClientCertificateStatus(int*) override { return Other("QueryClientCertificateStatus"); }
    int32_t QueryCaCertificateStatus(int*) override { return Other("QueryCaCertificateStatus"); }
    int32_t QueryHttpSupport(int*) override { return Other("QueryHttpSupport"); }
    int32_t QueryHttpLoginMode(int*) override { return Other("QueryHttpLoginMode"); }
    int32_t QueryHrPrinterStatus(int*) override { return Other("QueryHrPrinterStatus"); }

private:
    void Record(const char* name) { calls.emplace_back(name); }
    int32_t Other(const char* name) { return Record(name), otherResult; }
};

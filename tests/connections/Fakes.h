#pragma once
// A port and a status object that write what is done to them into a journal the
// test keeps, so that calls stay visible after the object is gone.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "connections/IPort.h"
#include "connections/IStatus.h"

using Journal = std::vector<std::string>;

class FakePort final : public IPort {
public:
    FakePort(std::string name, Journal* journal) : name_(std::move(name)), journal_(journal) {}
    ~FakePort() override { Note("delete"); }

    bool openResult = true;
    int32_t writeResult = 4301;
    int32_t sendFileResult = 4302;

    bool Open(int reserved) override
    {
        Note("Open " + std::to_string(reserved));
        return openResult;
    }
    bool Read(void*, uint32_t size, uint32_t* read) override
    {
        Note("Read " + std::to_string(size));
        if (read != nullptr) *read = 7;
        return true;
    }
    int32_t Write(const void* data, uint32_t size, uint32_t* written) override
    {
        Note("Write " + std::string(static_cast<const char*>(data), size));
        if (written != nullptr) *written = size;
        return writeResult;
    }
    int32_t SendFile(const void*, uint32_t headerSize, const void*, uint32_t size, uint32_t*) override
    {
        Note("SendFile " + std::to_string(headerSize) + "+" + std::to_string(size));
        return sendFileResult;
    }
    bool Close() override
    {
        Note("Close");
        return true;
    }
    bool SetTimeout(uint32_t ms) override
    {
        Note("SetTimeout " + std::to_string(ms));
        return true;
    }
    bool IsLanPort() override { return true; }
    bool IsDllLoaded() override { return true; }
    void SetReadUntilTimeout(bool on) override { Note(on ? "ReadUntil on" : "ReadUntil off"); }

private:
    void Note(const std::string& what) { journal_->push_back(name_ + ": " + what); }

    std::string name_;
    Journal* journal_;
};

// Answers every operation with `answer` and notes its name.
class FakeStatus final : public IStatus {
public:
    explicit FakeStatus(Journal* journal, int32_t answer = 4000) : journal_(journal), answer_(answer) {}
    ~FakeStatus() override { journal_->push_back("delete"); }

    int32_t QueryStatus(int32_t*) override { return Note("QueryStatus"); }
    int32_t QueryTrStatus(uint8_t*) override { return Note("QueryTrStatus"); }
    int32_t QueryMediaInfo(MediaInfo*) override { return Note("QueryMediaInfo"); }
    int32_t QuerySeriesAndModelCode(char*, char*) override { return Note("QuerySeriesAndModelCode"); }
    int32_t QueryFontList(std::vector<UserFontEntry>*) override { return Note("QueryFontList"); }
    int32_t QueryTq3Headers(std::vector<Tq3HeaderInfo>*) override { return Note("QueryTq3Headers"); }
    int32_t QueryDeviceName(std::string*) override { return Note("QueryDeviceName"); }
    int32_t QueryFirmwareVersion(std::string*) override { return Note("QueryFirmwareVersion"); }
    int32_t QueryFirmwareVersionFromTq3(std::string*) override { return Note("QueryFirmwareVersionFromTq3"); }
    int32_t QueryCountryCode(std::string*) override { return Note("QueryCountryCode"); }
    int32_t QueryMDMDirectMode(std::string*) override { return Note("QueryMDMDirectMode"); }
    int32_t QueryMDMServerName(std::string*) override { return Note("QueryMDMServerName"); }
    int32_t QueryMDMServerPort(std::string*) override { return Note("QueryMDMServerPort"); }
    int32_t QuerySntpServerState(std::string*) override { return Note("QuerySntpServerState"); }
    int32_t QueryMDMModeState(std::string*) override { return Note("QueryMDMModeState"); }
    int32_t QueryMDMCommunicationState(std::string*) override { return Note("QueryMDMCommunicationState"); }
    int32_t QueryTotalPageCount(std::string*) override { return Note("QueryTotalPageCount"); }
    int32_t QueryNodeName(std::string*) override { return Note("QueryNodeName"); }
    int32_t QueryFontSupportStatus(uint8_t*) override { return Note("QueryFontSupportStatus"); }
    int32_t QueryMemory(uint32_t*, int kind) override { return Note("QueryMemory " + std::to_string(kind)); }
    int32_t ReadBuffer(uint8_t*, uint32_t*) override { return Note("ReadBuffer"); }
    int32_t ReadFileStatusInfo(uint8_t*, uint64_t timeoutMs) override
    {
        return Note("ReadFileStatusInfo " + std::to_string(timeoutMs));
    }
    int32_t ReadFileStatusInfoDefault(uint8_t*) override { return Note("ReadFileStatusInfoDefault"); }
    int32_t QueryClientCertificates(int*, std::vector<std::string>*, std::vector<std::string>*) override
    {
        return Note("QueryClientCertificates");
    }
    int32_t QueryCaCertificates(int*, std::vector<std::string>*, std::vector<std::string>*) override
    {
        return Note("QueryCaCertificates");
    }
    int32_t RemoveClientCertificate(std::string index) override { return Note("RemoveClientCertificate " + index); }
    int32_t RemoveCaCertificate(std::string index) override { return Note("RemoveCaCertificate " + index); }
    int32_t QueryClientCertificateStatus(int*) override { return Note("QueryClientCertificateStatus"); }
    int32_t QueryCaCertificateStatus(int*) override { return Note("QueryCaCertificateStatus"); }
    int32_t QueryHttpSupport(int*) override { return Note("QueryHttpSupport"); }
    int32_t QueryHttpLoginMode(int*) override { return Note("QueryHttpLoginMode"); }
    void ClearStatusCache() override { Note("ClearStatusCache"); }
    int32_t IsSnmpLibReady() override { return Note("IsSnmpLibReady"); }
    int32_t QueryHrPrinterStatus(int*) override { return Note("QueryHrPrinterStatus"); }
    int32_t CertificateSupport() override { return Note("CertificateSupport"); }

private:
    int32_t Note(const std::string& what)
    {
        journal_->push_back(what);
        return answer_;
    }

    Journal* journal_;
    int32_t answer_;
};

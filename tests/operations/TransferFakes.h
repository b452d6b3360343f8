#pragma once
// Fakes of the port, the status object and the HTTPS client for the transfer
// tests. All three write what they are asked into one shared Wire, in order, so a
// test can tell what reached the printer and when. The status object keeps a status
// cache as the real ones do: QueryStatus, QuerySeriesAndModelCode and
// QueryCountryCode read the printer's block only while the cache is empty,
// ClearStatusCache empties it, QueryTrStatus always reads afresh.
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "connections/IPort.h"
#include "connections/IStatus.h"
#include "connections/IVireon.h"
#include "connections/StatusBlock.h"
#include "common/MediaInfo.h"
#include "connections/CountryCodes.h"
#include "common/Tq3HeaderInfo.h"
#include "platform/Clock.h"
#include "FakeVireon.h"
#include "StatusBlockBuilder.h"
#include "Wire.h"

using testsupport::FakeVireon;
using testsupport::FileStatusReply;
using testsupport::StatusBlockBuilder;
using testsupport::StatusReply;
using testsupport::Wire;

using Bytes = std::vector<uint8_t>;

inline Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

class ScriptedPort : public IPort {
public:
    ScriptedPort(Wire& wire, std::string name, bool lan = false) : lan(lan), wire_(wire), name_(std::move(name)) {}

    bool lan;
    bool openResult = true;
    std::deque<int32_t> writeResults; // one per Write; -1 once empty
    std::deque<Bytes> readChunks;     // what successive Reads deliver; nothing once empty
    int32_t sendFileResult = -1;
    std::function<void()> beforeWrite; // runs as each Write begins

    std::vector<Bytes> writes;      // the bytes of every Write, in order
    Bytes sentHeader, sentData;     // the last SendFile
    std::vector<uint32_t> timeouts; // every SetTimeout
    int opens = 0;
    int closes = 0;
    int reads = 0;

    bool Open(int) override
    {
        Add("Open");
        ++opens;
        return openResult;
    }
    bool Read(void* buffer, uint32_t size, uint32_t* read) override
    {
        Add("Read");
        ++reads;
        if (read == nullptr) return false;
        *read = 0;
        if (readChunks.empty()) return true;
        Bytes chunk = readChunks.front();
        readChunks.pop_front();
        const uint32_t n = chunk.size() < size ? static_cast<uint32_t>(chunk.size()) : size;
        if (n > 0) std::memcpy(buffer, chunk.data(), n);
        *read = n;
        return true;
    }
    int32_t Write(const void* data, uint32_t size, uint32_t* written) override
    {
        Add("Write");
        if (beforeWrite) beforeWrite();
        const uint8_t* p = static_cast<const uint8_t*>(data);
        writes.emplace_back(p, p + size);
        int32_t result = -1;
        if (!writeResults.empty()) {
            result = writeResults.front();
            writeResults.pop_front();
        }
        if (written != nullptr) *written = result == -1 ? size : 0;
        return result;
    }
    int32_t SendFile(const void* header, uint32_t headerSize, const void* data, uint32_t size,
                     uint32_t* written) override
    {
        Add("SendFile");
        const uint8_t* h = static_cast<const uint8_t*>(header);
        const uint8_t* d = static_cast<const uint8_t*>(data);
        sentHeader.assign(h, h + headerSize);
        sentData.assign(d, d + size);
        if (written != nullptr) *written = sendFileResult == -1 ? size : 0;
        return sendFileResult;
    }
    bool Close() override
    {
        ++closes;
        return true;
    }
    bool SetTimeout(uint32_t ms) override
    {
        timeouts.push_back(ms);
        return true;
    }
    bool IsLanPort() override { return lan; }
    void SetReadUntilTimeout(bool) override {}

private:
    void Add(const char* what) { wire_.Add(name_ + "." + what); }

    Wire& wire_;
    std::string name_;
};

class CachedStatus : public IStatus {
public:
    explicit CachedStatus(Wire& wire, platform::FakeClock* clock = nullptr) : wire_(wire), clock_(clock) {}

    struct Reply {
        int32_t result;
        StatusBlock block;
        uint32_t takesMs = 0; // program time the printer takes to answer
    };

    int32_t ready = -1;

    // The printer's status right now, and the state that its error word gives.
    StatusBlock live = testsupport::StatusReply().HeaderCheck(1);
    int32_t state = 0;
    // Results of reading the printer's status block (the cache fill); -1 once empty.
    std::deque<int32_t> blockReads;

    // QueryTrStatus: scripted answers, then trResult with the live block.
    std::deque<Reply> trReplies;
    int32_t trResult = -1;

    // File-status replies of ReadFileStatusInfo(Default), in order. Once empty a
    // read waits out its time-out and fails with 300.
    std::deque<Reply> fileReplies;
    std::vector<uint64_t> fileReplyTimeouts; // 60000 for the Default form

    std::string nodeName = "USB";
    int32_t nodeNameResult = -1;
    std::string deviceName = "Tarvell HX-5170K";

    // The template headers the printer has stored, and the results of listing them
    // (-1 once the script is empty).
    std::vector<Tq3HeaderInfo> stored;
    std::deque<int32_t> headerResults;

    // hrPrinterStatus answers: scripted, then {-1, 3}.
    std::deque<std::pair<int32_t, int>> hrReplies;

    int32_t httpSupportResult = -1;
    int httpSupport = 0;
    int32_t loginModeResult = -1;
    int loginMode = 1;

    bool cacheValid = false;
    StatusBlock cache;
    int clears = 0;

    int32_t IsSnmpLibReady() override { return ready; }
    void ClearStatusCache() override
    {
        ++clears;
        cacheValid = false;
    }

    int32_t QueryStatus(int32_t* s) override
    {
        wire_.Add("status.QueryStatus");
        if (const int32_t r = Fill(); r != -1) return r;
        if (s != nullptr) *s = state;
        return -1;
    }
    int32_t QuerySeriesAndModelCode(char* series, char* model) override
    {
        wire_.Add("status.QuerySeriesAndModelCode");
        if (const int32_t r = Fill(); r != -1) return r;
        *series = cache.SeriesCode();
        *model = cache.ModelCode();
        return -1;
    }
    int32_t QueryCountryCode(std::string* country) override
    {
        wire_.Add("status.QueryCountryCode");
        if (const int32_t r = Fill(); r != -1) return r;
        *country = GetCountryCodeString(cache.CountryCode());
        return -1;
    }
    int32_t QueryDeviceName(std::string* name) override
    {
        wire_.Add("status.QueryDeviceName");
        *name = deviceName;
        return -1;
    }
    int32_t QueryTrStatus(uint8_t* out) override
    {
        wire_.Add("status.QueryTrStatus");
        Reply reply{trResult, live};
        if (!trReplies.empty()) {
            reply = trReplies.front();
            trReplies.pop_front();
        }
        Spend(reply.takesMs);
        if (reply.result == -1) std::memcpy(out, reply.block.data(), StatusBlock::kSize);
        return reply.result;
    }
    int32_t QueryNodeName(std::string* name) override
    {
        wire_.Add("status.QueryNodeName");
        if (nodeNameResult == -1) *name = nodeName;
        return nodeNameResult;
    }
    int32_t QueryTq3Headers(std::vector<Tq3HeaderInfo>* headers) override
    {
        wire_.Add("status.QueryTq3Headers");
        int32_t r = -1;
        if (!headerResults.empty()) {
            r = headerResults.front();
            headerResults.pop_front();
        }
        if (r == -1) headers->insert(headers->end(), stored.begin(), stored.end());
        return r;
    }
    int32_t ReadFileStatusInfo(uint8_t* out, uint64_t timeoutMs) override
    {
        wire_.Add("status.ReadFileStatusInfo");
        return NextFileReply(out, timeoutMs);
    }
    int32_t ReadFileStatusInfoDefault(uint8_t* out) override
    {
        wire_.Add("status.ReadFileStatusInfoDefault");
        return NextFileReply(out, 60000);
    }
    int32_t QueryHrPrinterStatus(int* value) override
    {
        wire_.Add("status.QueryHrPrinterStatus");
        std::pair<int32_t, int> reply{-1, 3};
        if (!hrReplies.empty()) {
            reply = hrReplies.front();
            hrReplies.pop_front();
        }
        if (reply.first == -1) *value = reply.second;
        return reply.first;
    }
    int32_t QueryHttpSupport(int* supported) override
    {
        wire_.Add("status.QueryHttpSupport");
        if (httpSupportResult == -1) *supported = httpSupport;
        return httpSupportResult;
    }
    int32_t QueryHttpLoginMode(int* mode) override
    {
        wire_.Add("status.QueryHttpLoginMode");
        if (loginModeResult == -1) *mode = loginMode;
        return loginModeResult;
    }

    int32_t QueryMediaInfo(MediaInfo*) override { return Other("QueryMediaInfo"); }
    int32_t QueryFontList(std::vector<UserFontEntry>*) override { return Other("QueryFontList"); }
    int32_t QueryFirmwareVersion(std::string*) override { return Other("QueryFirmwareVersion"); }
    int32_t QueryFirmwareVersionFromTq3(std::string*) override { return Other("QueryFirmwareVersionFromTq3"); }
    int32_t QueryMDMDirectMode(std::string*) override { return Other("QueryMDMDirectMode"); }
    int32_t QueryMDMServerName(std::string*) override { return Other("QueryMDMServerName"); }
    int32_t QueryMDMServerPort(std::string*) override { return Other("QueryMDMServerPort"); }
    int32_t QuerySntpServerState(std::string*) override { return Other("QuerySntpServerState"); }
    int32_t QueryMDMModeState(std::string*) override { return Other("QueryMDMModeState"); }
    int32_t QueryMDMCommunicationState(std::string*) override { return Other("QueryMDMCommunicationState"); }
    int32_t QueryTotalPageCount(std::string*) override { return Other("QueryTotalPageCount"); }
    int32_t QueryFontSupportStatus(uint8_t*) override { return Other("QueryFontSupportStatus"); }
    int32_t QueryMemory(uint32_t*, int) override { return Other("QueryMemory"); }
    int32_t ReadBuffer(uint8_t*, uint32_t*) override { return Other("ReadBuffer"); }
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

private:
    int32_t Fill()
    {
        if (cacheValid) return -1;
        int32_t r = -1;
        if (!blockReads.empty()) {
            r = blockReads.front();
            blockReads.pop_front();
        }
        if (r != -1) return r;
        cache = live;
        cacheValid = true;
        return -1;
    }
    int32_t NextFileReply(uint8_t* out, uint64_t timeoutMs)
    {
        fileReplyTimeouts.push_back(timeoutMs);
        if (fileReplies.empty()) {
            Spend(static_cast<uint32_t>(timeoutMs));
            return 300;
        }
        const Reply reply = fileReplies.front();
        fileReplies.pop_front();
        Spend(reply.takesMs);
        if (reply.result == -1) std::memcpy(out, reply.block.data(), StatusBlock::kSize);
        return reply.result;
    }
    void Spend(uint32_t ms)
    {
        if (clock_ != nullptr && ms > 0) clock_->Advance(ms);
    }
    int32_t Other(const char* name)
    {
        wire_.Add(std::string("status.") + name);
        return 0;
    }

    Wire& wire_;
    platform::FakeClock* clock_;
};

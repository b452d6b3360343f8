#pragma once
// The one fake status object of the program's tests. It keeps one cached status
// block as the real objects do (QueryStatus, QuerySeriesAndModelCode and
// QueryCountryCode read the printer's block only while the cache is empty,
// ClearStatusCache empties it, QueryTrStatus always reads afresh), answers every
// query from the settings and reply queues the test gives, and records what it was
// asked:
// - calls: every query by name, in order (IsSnmpLibReady and ClearStatusCache,
//   which ask the printer nothing, are only counted, CertificateSupport not even that);
// - the Wire, when given one: "status.<query>" for each of them, in order with the
//   other fakes;
// - the journal, when given one: every call with its plain argument, and "delete".
// A query that nothing scripts answers otherResult.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "StatusBlockBuilder.h"
#include "Wire.h"
#include "common/MediaInfo.h"
#include "common/Tq3HeaderInfo.h"
#include "connections/CountryCodes.h"
#include "connections/IStatus.h"
#include "platform/process/Clock.h"

namespace testsupport {

// One scripted answer that carries a status block, and the program time the printer
// takes to give it.
struct StatusReplyScript {
    int32_t result;
    StatusBlock block;
    uint32_t takesMs = 0;
};

// The answer of a text query.
struct TextAnswer {
    int32_t result = -1;
    std::string text;
};

struct CertificateList {
    int32_t result = -1;
    int count = 0;
    std::vector<std::string> names;
    std::vector<std::string> validity;
};

// The settings and the records of a FakeStatus, apart so that Reset can renew them.
struct FakeStatusScript {
    // When set, every call answers this and does nothing else (a stand-in that only
    // shows what reached it).
    std::optional<int32_t> everyAnswer;
    int32_t ready = -1;
    int32_t otherResult = 0;

    // The printer's block right now, the state its error word gives, and the results
    // of reading it into the cache (-1 once the queue is empty).
    StatusBlock live = StatusReply().HeaderCheck(1);
    int32_t state = 0;
    std::deque<int32_t> blockReadResults;
    bool cacheValid = false;
    StatusBlock cache;

    // QueryTrStatus: the queued replies, then trResult with the live block.
    std::deque<StatusReplyScript> trReplies;
    int32_t trResult = -1;

    // ReadFileStatusInfo(Default): the queued replies; once empty, fileReplyOnceEmpty
    // when set, else the read waits out its time-out and fails with 300.
    std::deque<StatusReplyScript> fileReplies;
    std::optional<StatusReplyScript> fileReplyOnceEmpty;

    // The text queries by name ("QueryDeviceName", "QueryNodeName", ...); a text
    // answer is appended to the caller's string.
    std::map<std::string, TextAnswer> answers = {{"QueryNodeName", {-1, "USB"}},
                                                 {"QueryDeviceName", {-1, "Tarvell HX-5170K"}}};
    // QueryCountryCode without an answer: the country of the cached block.
    bool countryFromBlock = true;

    // The stored template headers, and the results of listing them: the queue, then
    // headersResult.
    std::vector<Tq3HeaderInfo> stored;
    std::deque<int32_t> headerResults;
    int32_t headersResult = -1;

    // hrPrinterStatus: the queued answers, then hrResult with hrValue.
    std::deque<std::pair<int32_t, int>> hrReplies;
    int32_t hrResult = -1;
    int hrValue = 3;

    int32_t httpSupportResult = -1;
    int httpSupport = 0;
    int32_t loginModeResult = -1;
    int loginMode = 1;

    // Unset results are otherResult.
    std::optional<int32_t> mediaResult;
    MediaInfo media;
    std::optional<int32_t> memoryResult;
    uint32_t memoryBytes = 0;
    std::optional<int32_t> readResult;
    std::vector<uint8_t> bufferBytes;
    std::optional<uint32_t> reportedCount; // what ReadBuffer claims it read

    // Successive font lists, in the printer's order; the last one stays.
    std::deque<std::vector<UserFontEntry>> lists{{}};
    std::optional<int32_t> listResult;
    // Byte 7 of the font-support block (the default printer's otherwise), and that
    // query's result.
    uint8_t supportByte = 0x01;
    std::optional<int32_t> supportResult;

    // The certificate commands answer otherResult unless `certificates` is set.
    bool certificates = false;
    CertificateList clientList;
    CertificateList caList;
    int32_t removeResult = -1;
    int32_t resultQuery = -1;
    int resultByte = 0;
    int32_t certificateSupport = -1;

    // Records.
    std::vector<std::string> calls;
    int readyCalls = 0;
    int clears = 0;
    int blockReads = 0;                      // status blocks read from the printer into the cache
    std::vector<uint64_t> fileReplyTimeouts; // 60000 for the Default form
    std::vector<int> memoryKinds;
    std::vector<std::string> removed; // the index texts handed to the removals
    uint64_t resultAskedAt = 0;

    // True when the printer was asked anything at all.
    bool Queried() const { return !calls.empty(); }
    int Count(const std::string& name) const { return static_cast<int>(std::count(calls.begin(), calls.end(), name)); }
};

class FakeStatus : public IStatus, public FakeStatusScript {
public:
    explicit FakeStatus(Wire* wire = nullptr, platform::FakeClock* clock = nullptr) : wire_(wire), clock_(clock) {}
    ~FakeStatus() override
    {
        if (journal != nullptr) journal->push_back("delete");
    }

    std::vector<std::string>* journal = nullptr;
    // Runs as a query begins; a result it gives is the answer, and nothing else happens.
    std::function<std::optional<int32_t>(const std::string& query)> intercept;
    // Reads the printer's block for the cache once the queue of results is empty;
    // -1 fills the cache with the live block.
    std::function<int32_t()> blockRead;

    // The settings and records as new; the wire, clock, journal and hooks stay.
    void Reset() { static_cast<FakeStatusScript&>(*this) = FakeStatusScript(); }
    // Every query but the three that read the cached block answers `result` (and
    // the certificate commands, unless set up, already do).
    void RefuseAllButTheBlock(int32_t result)
    {
        otherResult = result;
        trResult = result;
        fileReplyOnceEmpty = StatusReplyScript{result, {}};
        answers.clear();
        countryFromBlock = false;
        headersResult = result;
        hrResult = result;
        httpSupportResult = result;
        loginModeResult = result;
    }
    // The cache as after a read of the live block.
    void FillCache()
    {
        cache = live;
        cacheValid = true;
    }
    // The printer's codes, in the live block and in the cache alike.
    void SetCodes(char series, char model)
    {
        for (StatusBlock* b : {&live, &cache}) {
            b->bytes[3] = static_cast<uint8_t>(series);
            b->bytes[4] = static_cast<uint8_t>(model);
        }
    }

    int32_t IsSnmpLibReady() override
    {
        Note("IsSnmpLibReady");
        if (everyAnswer) return *everyAnswer;
        return ++readyCalls, ready;
    }
    void ClearStatusCache() override
    {
        Note("ClearStatusCache");
        if (everyAnswer) return;
        ++clears;
        cacheValid = false;
    }
    int32_t CertificateSupport() override
    {
        Note("CertificateSupport");
        return everyAnswer.value_or(certificateSupport);
    }

    int32_t QueryStatus(int32_t* s) override
    {
        if (auto r = Ask("QueryStatus")) return *r;
        if (const int32_t r = Fill(); r != -1) return r;
        if (s != nullptr) *s = state;
        return -1;
    }
    int32_t QuerySeriesAndModelCode(char* series, char* model) override
    {
        if (auto r = Ask("QuerySeriesAndModelCode")) return *r;
        if (const int32_t r = Fill(); r != -1) return r;
        if (series != nullptr) *series = cache.SeriesCode();
        if (model != nullptr) *model = cache.ModelCode();
        return -1;
    }
    int32_t QueryCountryCode(std::string* country) override
    {
        if (auto r = Ask("QueryCountryCode")) return *r;
        if (answers.count("QueryCountryCode") != 0 || !countryFromBlock) return Answer("QueryCountryCode", country);
        if (const int32_t r = Fill(); r != -1) return r;
        *country = GetCountryCodeString(cache.CountryCode());
        return -1;
    }
    int32_t QueryTrStatus(uint8_t* out) override
    {
        if (auto r = Ask("QueryTrStatus")) return *r;
        StatusReplyScript reply{trResult, live};
        if (!trReplies.empty()) {
            reply = trReplies.front();
            trReplies.pop_front();
        }
        return Give(reply, out);
    }
    int32_t ReadFileStatusInfo(uint8_t* out, uint64_t timeoutMs) override
    {
        if (auto r = Ask("ReadFileStatusInfo", std::to_string(timeoutMs))) return *r;
        return NextFileReply(out, timeoutMs);
    }
    int32_t ReadFileStatusInfoDefault(uint8_t* out) override
    {
        if (auto r = Ask("ReadFileStatusInfoDefault")) return *r;
        return NextFileReply(out, 60000);
    }

    int32_t QueryDeviceName(std::string* v) override { return Text("QueryDeviceName", v); }
    int32_t QueryFirmwareVersion(std::string* v) override { return Text("QueryFirmwareVersion", v); }
    int32_t QueryFirmwareVersionFromTq3(std::string* v) override { return Text("QueryFirmwareVersionFromTq3", v); }
    int32_t QueryMDMDirectMode(std::string* v) override { return Text("QueryMDMDirectMode", v); }
    int32_t QueryMDMServerName(std::string* v) override { return Text("QueryMDMServerName", v); }
    int32_t QueryMDMServerPort(std::string* v) override { return Text("QueryMDMServerPort", v); }
    int32_t QuerySntpServerState(std::string* v) override { return Text("QuerySntpServerState", v); }
    int32_t QueryMDMModeState(std::string* v) override { return Text("QueryMDMModeState", v); }
    int32_t QueryMDMCommunicationState(std::string* v) override { return Text("QueryMDMCommunicationState", v); }
    int32_t QueryTotalPageCount(std::string* v) override { return Text("QueryTotalPageCount", v); }
    int32_t QueryNodeName(std::string* v) override { return Text("QueryNodeName", v); }

    int32_t QueryTq3Headers(std::vector<Tq3HeaderInfo>* headers) override
    {
        if (auto r = Ask("QueryTq3Headers")) return *r;
        int32_t r = headersResult;
        if (!headerResults.empty()) {
            r = headerResults.front();
            headerResults.pop_front();
        }
        if (r == -1) headers->insert(headers->end(), stored.begin(), stored.end());
        return r;
    }
    int32_t QueryHrPrinterStatus(int* value) override
    {
        if (auto r = Ask("QueryHrPrinterStatus")) return *r;
        std::pair<int32_t, int> reply{hrResult, hrValue};
        if (!hrReplies.empty()) {
            reply = hrReplies.front();
            hrReplies.pop_front();
        }
        if (reply.first == -1) *value = reply.second;
        return reply.first;
    }
    int32_t QueryHttpSupport(int* supported) override
    {
        if (auto r = Ask("QueryHttpSupport")) return *r;
        if (httpSupportResult == -1) *supported = httpSupport;
        return httpSupportResult;
    }
    int32_t QueryHttpLoginMode(int* mode) override
    {
        if (auto r = Ask("QueryHttpLoginMode")) return *r;
        if (loginModeResult == -1) *mode = loginMode;
        return loginModeResult;
    }
    int32_t QueryMediaInfo(MediaInfo* info) override
    {
        if (auto r = Ask("QueryMediaInfo")) return *r;
        const int32_t r = mediaResult.value_or(otherResult);
        if (r == -1) *info = media;
        return r;
    }
    int32_t QueryMemory(uint32_t* bytes, int kind) override
    {
        if (auto r = Ask("QueryMemory", std::to_string(kind))) return *r;
        memoryKinds.push_back(kind);
        const int32_t r = memoryResult.value_or(otherResult);
        if (r == -1) *bytes = memoryBytes;
        return r;
    }
    int32_t ReadBuffer(uint8_t* buffer, uint32_t* count) override
    {
        if (auto r = Ask("ReadBuffer")) return *r;
        const int32_t r = readResult.value_or(otherResult);
        if (r != -1) return r;
        uint32_t n = 0;
        for (; n < *count && n < bufferBytes.size(); ++n) buffer[n] = bufferBytes[n];
        *count = reportedCount.value_or(n);
        return -1;
    }
    int32_t QueryFontList(std::vector<UserFontEntry>* fonts) override
    {
        if (auto r = Ask("QueryFontList")) return *r;
        if (listResult) fonts->clear();
        const int32_t r = listResult.value_or(otherResult);
        if (r != -1) return r;
        *fonts = lists.front();
        if (lists.size() > 1) lists.pop_front();
        return -1;
    }
    int32_t QueryFontSupportStatus(uint8_t* block) override
    {
        if (auto r = Ask("QueryFontSupportStatus")) return *r;
        const int32_t r = supportResult.value_or(otherResult);
        if (r != -1) return r;
        const StatusBlock b = StatusReply().HeaderCheck(1).FontSupport(supportByte);
        std::copy(b.bytes.begin(), b.bytes.end(), block);
        return -1;
    }

    int32_t QueryClientCertificates(int* count, std::vector<std::string>* names,
                                    std::vector<std::string>* validity) override
    {
        if (auto r = Ask("QueryClientCertificates")) return *r;
        return List(clientList, count, names, validity);
    }
    int32_t QueryCaCertificates(int* count, std::vector<std::string>* names,
                                std::vector<std::string>* validity) override
    {
        if (auto r = Ask("QueryCaCertificates")) return *r;
        return List(caList, count, names, validity);
    }
    int32_t RemoveClientCertificate(const std::string& index) override
    {
        return Remove("RemoveClientCertificate", index);
    }
    int32_t RemoveCaCertificate(const std::string& index) override { return Remove("RemoveCaCertificate", index); }
    int32_t QueryClientCertificateStatus(int* result) override
    {
        return Result("QueryClientCertificateStatus", result);
    }
    int32_t QueryCaCertificateStatus(int* result) override { return Result("QueryCaCertificateStatus", result); }

private:
    void Note(const std::string& call)
    {
        if (journal != nullptr) journal->push_back(call);
    }
    // The start of every query: the records, then everyAnswer or the hook.
    std::optional<int32_t> Ask(const char* name, const std::string& argument = "")
    {
        Note(argument.empty() ? std::string(name) : std::string(name) + " " + argument);
        if (everyAnswer) return everyAnswer;
        calls.emplace_back(name);
        if (wire_ != nullptr) wire_->Add(std::string("status.") + name);
        if (intercept) return intercept(name);
        return std::nullopt;
    }
    int32_t Fill()
    {
        if (cacheValid) return -1;
        ++blockReads;
        int32_t r = -1;
        if (!blockReadResults.empty()) {
            r = blockReadResults.front();
            blockReadResults.pop_front();
        } else if (blockRead) {
            r = blockRead();
        }
        if (r != -1) return r;
        cache = live;
        cacheValid = true;
        return -1;
    }
    int32_t Give(const StatusReplyScript& reply, uint8_t* out)
    {
        Spend(reply.takesMs);
        if (reply.result == -1) std::copy(reply.block.bytes.begin(), reply.block.bytes.end(), out);
        return reply.result;
    }
    int32_t NextFileReply(uint8_t* out, uint64_t timeoutMs)
    {
        fileReplyTimeouts.push_back(timeoutMs);
        if (fileReplies.empty() && fileReplyOnceEmpty) fileReplies.push_back(*fileReplyOnceEmpty);
        if (fileReplies.empty()) {
            Spend(static_cast<uint32_t>(timeoutMs));
            return 300;
        }
        const StatusReplyScript reply = fileReplies.front();
        fileReplies.pop_front();
        return Give(reply, out);
    }
    int32_t Text(const char* name, std::string* value)
    {
        if (auto r = Ask(name)) return *r;
        return Answer(name, value);
    }
    int32_t Answer(const char* name, std::string* value)
    {
        const auto it = answers.find(name);
        if (it == answers.end()) return otherResult;
        if (it->second.result == -1) *value += it->second.text;
        return it->second.result;
    }
    int32_t List(const CertificateList& list, int* count, std::vector<std::string>* names,
                 std::vector<std::string>* validity)
    {
        if (!certificates) return otherResult;
        if (list.result != -1) return list.result;
        *count = list.count;
        names->insert(names->end(), list.names.begin(), list.names.end());
        validity->insert(validity->end(), list.validity.begin(), list.validity.end());
        return -1;
    }
    int32_t Remove(const char* name, const std::string& index)
    {
        if (auto r = Ask(name, index)) return *r;
        if (!certificates) return otherResult;
        removed.push_back(index);
        return removeResult;
    }
    int32_t Result(const char* name, int* result)
    {
        if (auto r = Ask(name)) return *r;
        if (!certificates) return otherResult;
        if (clock_ != nullptr) resultAskedAt = clock_->NowMs();
        if (resultQuery == -1) *result = resultByte;
        return resultQuery;
    }
    void Spend(uint32_t ms)
    {
        if (clock_ != nullptr && ms > 0) clock_->Advance(ms);
    }
    Wire* wire_;
    platform::FakeClock* clock_;
};

} // namespace testsupport

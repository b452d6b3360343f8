#pragma once
// A small model of one printer behind fakes of the three connection interfaces:
// the bytes it receives on each channel, a restart that takes it off the line for a
// while, and a status object that keeps one cached status block as the real ones
// do (filled by the first status read, answered from until it is cleared). Every
// other query answers what the test put in `answers`.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "connections/IPort.h"
#include "connections/IStatus.h"
#include "common/MediaInfo.h"
#include "common/Tq3HeaderInfo.h"
#include "platform/Clock.h"

namespace queries_test {

struct Received {
    std::string channel; // "port" or "https"
    std::vector<uint8_t> bytes;
};

class FakePrinter {
public:
    explicit FakePrinter(platform::FakeClock& clock) : clock(clock) {}

    platform::FakeClock& clock;
    std::vector<Received> received;
    // After the restart command: back on the line after this long, never when empty.
    std::optional<uint64_t> restartTakesMs = 20000;

    void Receive(const char* channel, const void* data, uint32_t size)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        received.push_back({channel, std::vector<uint8_t>(p, p + size)});
        for (uint32_t i = 0; i + 4 <= size; ++i) {
            if (p[i] == 0x1B && p[i + 1] == 0x69 && p[i + 2] == 0x55 && p[i + 3] == 0x78) {
                restarting_ = true;
                restartedAt_ = clock.NowMs();
            }
        }
    }

    bool Reachable() const
    {
        if (!restarting_) return true;
        return restartTakesMs.has_value() && clock.NowMs() >= restartedAt_ + *restartTakesMs;
    }

    uint64_t RestartedAt() const { return restartedAt_; }

    // A printer as at the start of a test.
    void Reset()
    {
        received.clear();
        restartTakesMs = 20000;
        restarting_ = false;
        restartedAt_ = 0;
    }

private:
    bool restarting_ = false;
    uint64_t restartedAt_ = 0;
};

class FakeFirmwarePort : public IPort {
public:
    FakeFirmwarePort(FakePrinter& printer, bool lan) : printer_(printer), lan_(lan) {}

    // The results of the coming writes, in order; every write after them succeeds.
    std::vector<int32_t> writeResults;
    std::vector<std::string> calls;

    bool Open(int) override { return calls.emplace_back("Open"), true; }
    bool Read(void*, uint32_t, uint32_t* read) override
    {
        calls.emplace_back("Read");
        if (read != nullptr) *read = 0;
        return false;
    }
    int32_t Write(const void* data, uint32_t size, uint32_t* written) override
    {
        calls.emplace_back("Write");
        int32_t writeResult = -1;
        if (!writeResults.empty()) {
            writeResult = writeResults.front();
            writeResults.erase(writeResults.begin());
        }
        if (writeResult == -1) printer_.Receive("port", data, size);
        if (written != nullptr) *written = writeResult == -1 ? size : 0;
        return writeResult;
    }
    int32_t SendFile(const void*, uint32_t, const void*, uint32_t, uint32_t* written) override
    {
        calls.emplace_back("SendFile");
        if (written != nullptr) *written = 0;
        return 301;
    }
    bool Close() override { return calls.emplace_back("Close"), true; }
    bool SetTimeout(uint32_t) override { return calls.emplace_back("SetTimeout"), true; }
    bool IsLanPort() override { return lan_; }
    void SetReadUntilTimeout(bool) override { calls.emplace_back("SetReadUntilTimeout"); }

private:
    FakePrinter& printer_;
    bool lan_;
};

// The data port: only ever asked whether the target is a network address.
class FakeDataPort : public IPort {
public:
    explicit FakeDataPort(bool lan) : lan(lan) {}
    bool lan;
    int traffic = 0;

    bool Open(int) override { return ++traffic, false; }
    bool Read(void*, uint32_t, uint32_t*) override { return ++traffic, false; }
    int32_t Write(const void*, uint32_t, uint32_t*) override { return ++traffic, 0; }
    int32_t SendFile(const void*, uint32_t, const void*, uint32_t, uint32_t*) override { return ++traffic, 0; }
    bool Close() override { return ++traffic, true; }
    bool SetTimeout(uint32_t) override { return ++traffic, true; }
    bool IsLanPort() override { return lan; }
    void SetReadUntilTimeout(bool) override { ++traffic; }
};

// One answer of a query the test scripts.
struct Answer {
    int32_t result = -1;
    std::string text;
};

struct StatusScript {
    // The printer's status block as far as the operations look at it.
    int32_t state = 0;
    char series = '7';
    char model = 'E';
    // A status read while the printer is off the line fails with this, and every
    // status read costs this long.
    int32_t unreachableResult = 300;
    uint32_t readCostMs = 0;

    int32_t ready = -1;
    // Text queries by name ("QueryDeviceName", "QueryMDMServerName", ...), answered
    // with result 0 when the test gave none.
    std::map<std::string, Answer> answers;
    // Results of the queries whose answers are not texts.
    int32_t mediaResult = -1;
    MediaInfo media;
    int32_t headersResult = -1;
    std::vector<Tq3HeaderInfo> headers;
    int32_t memoryResult = -1;
    uint32_t memoryBytes = 0;
    int32_t readResult = -1;
    std::vector<uint8_t> bufferBytes;
    std::optional<uint32_t> reportedCount; // what ReadBuffer claims it read
    int32_t httpSupportResult = 0;
    int httpSupported = 0;
    int32_t loginModeResult = 0;
    int loginMode = 1;

    std::vector<std::string> calls; // every query; not IsSnmpLibReady, not ClearStatusCache
    std::vector<int> memoryKinds;
    int blockReads = 0; // status blocks read from the printer itself
    int clears = 0;
    bool cached = false;
};

class FakeStatus : public IStatus, public StatusScript {
public:
    explicit FakeStatus(FakePrinter& printer) : printer_(printer) {}

    void Reset() { static_cast<StatusScript&>(*this) = StatusScript(); }

    int32_t IsSnmpLibReady() override { return ready; }
    void ClearStatusCache() override
    {
        ++clears;
        cached = false;
    }

    int32_t QueryStatus(int32_t* s) override
    {
        calls.emplace_back("QueryStatus");
        const int32_t r = Fill();
        if (r == -1) *s = state;
        return r;
    }
    int32_t QuerySeriesAndModelCode(char* s, char* m) override
    {
        calls.emplace_back("QuerySeriesAndModelCode");
        const int32_t r = Fill();
        if (r == -1) {
            *s = series;
            *m = model;
        }
        return r;
    }
    int32_t QueryMediaInfo(MediaInfo* info) override
    {
        calls.emplace_back("QueryMediaInfo");
        if (mediaResult == -1) *info = media;
        return mediaResult;
    }
    int32_t QueryTq3Headers(std::vector<Tq3HeaderInfo>* list) override
    {
        calls.emplace_back("QueryTq3Headers");
        if (headersResult == -1) list->insert(list->end(), headers.begin(), headers.end());
        return headersResult;
    }
    int32_t QueryMemory(uint32_t* bytes, int kind) override
    {
        calls.emplace_back("QueryMemory");
        memoryKinds.push_back(kind);
        if (memoryResult == -1) *bytes = memoryBytes;
        return memoryResult;
    }
    int32_t ReadBuffer(uint8_t* buffer, uint32_t* count) override
    {
        calls.emplace_back("ReadBuffer");
        if (readResult != -1) return readResult;
        uint32_t n = 0;
        for (; n < *count && n < bufferBytes.size(); ++n) buffer[n] = bufferBytes[n];
        *count = reportedCount.value_or(n);
        return -1;
    }
    int32_t QueryHttpSupport(int* supported) override
    {
        calls.emplace_back("QueryHttpSupport");
        if (httpSupportResult == -1) *supported = httpSupported;
        return httpSupportResult;
    }
    int32_t QueryHttpLoginMode(int* mode) override
    {
        calls.emplace_back("QueryHttpLoginMode");
        if (loginModeResult == -1) *mode = loginMode;
        return loginModeResult;
    }

    int32_t QueryDeviceName(std::string* v) override { return Text("QueryDeviceName", v); }
    int32_t QueryFirmwareVersion(std::string* v) override { return Text("QueryFirmwareVersion", v); }
    int32_t QueryFirmwareVersionFromTq3(std::string* v) override { return Text("QueryFirmwareVersionFromTq3", v); }
    int32_t QueryCountryCode(std::string* v) override { return Text("QueryCountryCode", v); }
    int32_t QueryMDMDirectMode(std::string* v) override { return Text("QueryMDMDirectMode", v); }
    int32_t QueryMDMServerName(std::string* v) override { return Text("QueryMDMServerName", v); }
    int32_t QueryMDMServerPort(std::string* v) override { return Text("QueryMDMServerPort", v); }
    int32_t QuerySntpServerState(std::string* v) override { return Text("QuerySntpServerState", v); }
    int32_t QueryMDMModeState(std::string* v) override { return Text("QueryMDMModeState", v); }
    int32_t QueryMDMCommunicationState(std::string* v) override { return Text("QueryMDMCommunicationState", v); }
    int32_t QueryTotalPageCount(std::string* v) override { return Text("QueryTotalPageCount", v); }
    int32_t QueryNodeName(std::string* v) override { return Text("QueryNodeName", v); }

    int32_t QueryTrStatus(uint8_t*) override { return Refuse("QueryTrStatus"); }
    int32_t QueryFontList(std::vector<UserFontEntry>*) override { return Refuse("QueryFontList"); }
    int32_t QueryFontSupportStatus(uint8_t*) override { return Refuse("QueryFontSupportStatus"); }
    int32_t ReadFileStatusInfo(uint8_t*, uint64_t) override { return Refuse("ReadFileStatusInfo"); }
    int32_t ReadFileStatusInfoDefault(uint8_t*) override { return Refuse("ReadFileStatusInfoDefault"); }
    int32_t QueryClientCertificates(int*, std::vector<std::string>*, std::vector<std::string>*) override
    {
        return Refuse("QueryClientCertificates");
    }
    int32_t QueryCaCertificates(int*, std::vector<std::string>*, std::vector<std::string>*) override
    {
        return Refuse("QueryCaCertificates");
    }
    int32_t RemoveClientCertificate(std::string) override { return Refuse("RemoveClientCertificate"); }
    int32_t RemoveCaCertificate(std::string) override { return Refuse("RemoveCaCertificate"); }
    int32_t QueryClientCertificateStatus(int*) override { return Refuse("QueryClientCertificateStatus"); }
    int32_t QueryCaCertificateStatus(int*) override { return Refuse("QueryCaCertificateStatus"); }
    int32_t QueryHrPrinterStatus(int*) override { return Refuse("QueryHrPrinterStatus"); }

    // How often the query of that name was made.
    int Count(const std::string& name) const
    {
        int n = 0;
        for (const std::string& c : calls) n += c == name ? 1 : 0;
        return n;
    }

private:
    int32_t Fill()
    {
        if (cached) return -1;
        ++blockReads;
        const bool reachable = printer_.Reachable();
        printer_.clock.Advance(readCostMs);
        if (!reachable) return unreachableResult;
        cached = true;
        return -1;
    }
    int32_t Text(const char* name, std::string* value)
    {
        calls.emplace_back(name);
        const auto it = answers.find(name);
        if (it == answers.end()) return 0;
        if (it->second.result == -1) *value += it->second.text;
        return it->second.result;
    }
    int32_t Refuse(const char* name) { return calls.emplace_back(name), 0; }

    FakePrinter& printer_;
};

} // namespace queries_test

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
#include "FakeStatus.h"
#include "FakeVireon.h"
#include "StatusBlockBuilder.h"
#include "Wire.h"

using testsupport::FakeStatus;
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

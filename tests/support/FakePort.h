#pragma once
// The one fake port of the program's tests. It answers from the settings and the
// queues the test gives and records what it was asked:
// - calls: every call by name, in order (IsLanPort and IsDllLoaded, plain reads of
//   a setting, left out), and the bytes, sizes and time limits it was given;
// - the Wire, when given one: "<name>.Open", ".Read", ".Write" and ".SendFile",
//   what reaches the printer, in order with the other fakes;
// - the journal, when given one: "<name>: " and every call with its argument, and
//   "delete", so that a port the code under test owns leaves its account behind.
// Each Read takes the next queued chunk (as much of it as fits; the rest stays for
// the next Read). An empty chunk, or an empty queue, is a read that brought
// nothing: it runs onEmptyRead and answers emptyReadResult.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Wire.h"
#include "connections/IPort.h"

namespace testsupport {

class FakePort : public IPort {
public:
    explicit FakePort(Wire* wire = nullptr, std::string name = "port", bool lan = false)
        : lan(lan), name_(std::move(name)), wire_(wire)
    {
    }
    explicit FakePort(bool lan) : FakePort(nullptr, "port", lan) {}
    ~FakePort() override { Journal("delete"); }

    // Settings.
    bool lan;
    bool dllLoaded = false;
    bool openResult = true;
    std::deque<std::vector<uint8_t>> readChunks;
    bool emptyReadResult = true;
    std::function<void()> onEmptyRead;
    std::deque<int32_t> writeResults; // one per Write, then writeResult
    int32_t writeResult = -1;
    // A failed Write still reports every byte as written (a port that passes on
    // another layer's code).
    bool failedWritesReportAll = false;
    int32_t sendFileResult = -1;
    std::function<void()> beforeWrite;                                           // as each Write begins
    std::function<void(const std::vector<uint8_t>&, int32_t result)> afterWrite; // as each Write is answered
    std::vector<std::string>* journal = nullptr;

    // Records.
    std::vector<std::string> calls;
    std::vector<std::vector<uint8_t>> writes;
    std::vector<uint8_t> sentHeader, sentData; // the last SendFile
    std::vector<uint32_t> timeouts;            // every SetTimeout
    std::vector<uint32_t> readSizes;           // the size asked for by each Read
    std::vector<bool> readUntilTimeoutAtRead;  // the read-until-time-out flag at each Read
    bool readUntilTimeout = true;
    int opens = 0;
    int closes = 0;
    int reads = 0;

    // Reads bring nothing and fail, writes and file transfers fail with `result`.
    void RefuseTransfers(int32_t result)
    {
        emptyReadResult = false;
        writeResult = result;
        sendFileResult = result;
    }

    // A port that the code under test may own and delete; it passes every call on to
    // this fake, which the test keeps with its records.
    std::unique_ptr<IPort> Lend();

    int Count(const std::string& name) const { return static_cast<int>(std::count(calls.begin(), calls.end(), name)); }
    void ClearRecords()
    {
        calls.clear();
        writes.clear();
        sentHeader.clear();
        sentData.clear();
        timeouts.clear();
        readSizes.clear();
        readUntilTimeoutAtRead.clear();
        opens = closes = reads = 0;
    }

    bool Open(int reserved) override
    {
        Record("Open", std::to_string(reserved), true);
        ++opens;
        return openResult;
    }
    bool Read(void* buffer, uint32_t size, uint32_t* read) override
    {
        Record("Read", std::to_string(size), true);
        ++reads;
        if (read == nullptr) return false;
        *read = 0;
        if (buffer == nullptr || size == 0) return false;
        readSizes.push_back(size);
        readUntilTimeoutAtRead.push_back(readUntilTimeout);
        if (readChunks.empty() || readChunks.front().empty()) {
            if (!readChunks.empty()) readChunks.pop_front();
            if (onEmptyRead) onEmptyRead();
            return emptyReadResult;
        }
        std::vector<uint8_t>& chunk = readChunks.front();
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(chunk.size(), size));
        std::copy_n(chunk.begin(), n, static_cast<uint8_t*>(buffer));
        chunk.erase(chunk.begin(), chunk.begin() + n);
        if (chunk.empty()) readChunks.pop_front();
        *read = n;
        return true;
    }
    int32_t Write(const void* data, uint32_t size, uint32_t* written) override
    {
        const auto* p = static_cast<const uint8_t*>(data);
        // The text only for a journal: a fake must not leave a copy of the bytes
        // (a password, a key) in freed memory that nobody asked for.
        Record("Write", journal != nullptr ? std::string(static_cast<const char*>(data), size) : "", true);
        if (beforeWrite) beforeWrite();
        writes.emplace_back(p, p + size);
        int32_t result = writeResult;
        if (!writeResults.empty()) {
            result = writeResults.front();
            writeResults.pop_front();
        }
        if (written != nullptr) *written = result == -1 || failedWritesReportAll ? size : 0;
        if (afterWrite) afterWrite(writes.back(), result);
        return result;
    }
    int32_t SendFile(const void* header, uint32_t headerSize, const void* data, uint32_t size,
                     uint32_t* written) override
    {
        Record("SendFile", std::to_string(headerSize) + "+" + std::to_string(size), true);
        const auto* h = static_cast<const uint8_t*>(header);
        const auto* d = static_cast<const uint8_t*>(data);
        sentHeader.assign(h, h + headerSize);
        sentData.assign(d, d + size);
        if (written != nullptr) *written = sendFileResult == -1 ? size : 0;
        return sendFileResult;
    }
    bool Close() override
    {
        Record("Close", "", false);
        ++closes;
        return true;
    }
    bool SetTimeout(uint32_t ms) override
    {
        Record("SetTimeout", std::to_string(ms), false);
        timeouts.push_back(ms);
        return true;
    }
    bool IsLanPort() override { return lan; }
    bool IsDllLoaded() override { return dllLoaded; }
    void SetReadUntilTimeout(bool on) override
    {
        Record("SetReadUntilTimeout", on ? "on" : "off", false);
        readUntilTimeout = on;
    }

private:
    void Record(const char* call, const std::string& argument, bool traffic)
    {
        calls.emplace_back(call);
        if (traffic && wire_ != nullptr) wire_->Add(name_ + "." + call);
        Journal(argument.empty() ? std::string(call) : std::string(call) + " " + argument);
    }
    void Journal(const std::string& entry)
    {
        if (journal != nullptr) journal->push_back(name_ + ": " + entry);
    }

    std::string name_;
    Wire* wire_;
};

class LentPort final : public IPort {
public:
    explicit LentPort(FakePort& port) : port_(port) {}

    bool Open(int reserved) override { return port_.Open(reserved); }
    bool Read(void* buffer, uint32_t size, uint32_t* read) override { return port_.Read(buffer, size, read); }
    int32_t Write(const void* data, uint32_t size, uint32_t* written) override
    {
        return port_.Write(data, size, written);
    }
    int32_t SendFile(const void* header, uint32_t headerSize, const void* data, uint32_t size,
                     uint32_t* written) override
    {
        return port_.SendFile(header, headerSize, data, size, written);
    }
    bool Close() override { return port_.Close(); }
    bool SetTimeout(uint32_t ms) override { return port_.SetTimeout(ms); }
    bool IsLanPort() override { return port_.IsLanPort(); }
    bool IsDllLoaded() override { return port_.IsDllLoaded(); }
    void SetReadUntilTimeout(bool on) override { port_.SetReadUntilTimeout(on); }

private:
    FakePort& port_;
};

inline std::unique_ptr<IPort> FakePort::Lend() { return std::make_unique<LentPort>(*this); }

} // namespace testsupport

/*
 * FakePort implements IPort by appending a "name: action" line to a journal the test owns for
 * every call, its destruction included. The journal therefore shows the order of calls across
 * several ports and when each was deleted. Open, Write and SendFile return results the test sets,
 * while the other calls always succeed.
 */
#pragma once
// A port that writes what is done to it into a journal the test keeps, so that
// calls stay visible after the port is gone.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "connections/IPort.h"

using Journal = std::vector<std::string>;

class FakePort final : public IPort {
public:
    FakePort(std::string name, Journal* journal) : name_(std::move(name)), journal_(journal) {}
    ~FakePort() override { Note("delete"); }

    bool openResult = true;
    // Write returns this value as is, and SendFile likewise returns sendFileResult.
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
        // The reported count is always 7, whatever the size asked, and nothing is written into the
        // buffer.
        if (read != nullptr) *read = 7;
        return true;
    }
    int32_t Write(const void* data, uint32_t size, uint32_t* written) override
    {
        // The data is journaled as exactly size bytes of text, so embedded zero bytes are kept,
        // and the whole size is always reported as written.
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
    // The port does not own the journal, and the journal must outlive the port because the
    // destructor still writes to it.
    Journal* journal_;
};

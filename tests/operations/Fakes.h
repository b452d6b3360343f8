#pragma once
// Fakes of the connection interfaces for the operations' unit tests. Every call is
// recorded by name, so a test can tell whether (and in which order) the operation
// talked to the printer. Answers are fields the test sets.
#include <cstdint>
#include <string>
#include <vector>

#include "connections/IPort.h"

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

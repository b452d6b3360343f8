#pragma once
// The one fake HTTPS client of the program's tests. It records every call by name
// (IsHttpTransfer, a plain read of a setting, left out), keeps what each Send
// carried, and answers from the settings the test gives. Given a Wire, it notes
// there what reaches the printer ("vireon.Send", "vireon.InquireModelCode").
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "connections/IVireon.h"
#include "Wire.h"

namespace testsupport {

// The settings and the records of a FakeVireon, apart so that Reset can renew them.
struct FakeVireonScript {
    struct Sent {
        int pathKind;
        int headKind;
        std::vector<uint8_t> data;
    };

    bool httpTransfer = false;
    std::string password;
    int32_t sendResult = -1;
    int32_t inquireResult = -1;

    std::vector<std::string> calls;
    std::vector<Sent> sends;
    std::vector<bool> switches; // every SetHttpTransfer, in order

    int Count(const std::string& name) const { return static_cast<int>(std::count(calls.begin(), calls.end(), name)); }
};

class FakeVireon : public IVireon, public FakeVireonScript {
public:
    explicit FakeVireon(Wire* wire = nullptr) : wire_(wire) {}

    // Runs with the bytes of every Send that succeeds (the printer receiving them).
    std::function<void(const std::vector<uint8_t>&)> onSent;

    // The settings and records as new; the wire and the hook stay.
    void Reset() { static_cast<FakeVireonScript&>(*this) = FakeVireonScript(); }

    int GetHttpHead(int, std::string*, std::string*) override { return Record("GetHttpHead"), -1; }
    uint32_t choose_auth_scheme(uint32_t) override { return Record("choose_auth_scheme"), 0; }
    bool SendHttpRequest(int, std::string, std::string, std::string, std::string, const void*, uint32_t, uint32_t*,
                         std::string*) override
    {
        return Record("SendHttpRequest"), false;
    }
    int32_t Send(int pathKind, int headKind, const void* data, uint32_t size) override
    {
        Record("Send");
        Note("Send");
        const auto* p = static_cast<const uint8_t*>(data);
        sends.push_back({pathKind, headKind, std::vector<uint8_t>(p, p + size)});
        if (sendResult == -1 && onSent) onSent(sends.back().data);
        return sendResult;
    }
    int32_t InquireModelCode() override
    {
        Record("InquireModelCode");
        Note("InquireModelCode");
        return inquireResult;
    }
    int32_t GetHttpRequestCode(uint32_t, std::string) override { return Record("GetHttpRequestCode"), 301; }
    bool GetResponseStatus(std::string, std::string*) override { return Record("GetResponseStatus"), false; }
    bool IsHttpTransfer() override { return httpTransfer; }
    bool SetHttpTransfer(bool on) override
    {
        Record("SetHttpTransfer");
        switches.push_back(on);
        return httpTransfer = on;
    }
    std::string GetPassword() override { return Record("GetPassword"), password; }

private:
    void Record(const char* name) { calls.emplace_back(name); }
    void Note(const char* name)
    {
        if (wire_ != nullptr) wire_->Add(std::string("vireon.") + name);
    }

    Wire* wire_;
};

} // namespace testsupport

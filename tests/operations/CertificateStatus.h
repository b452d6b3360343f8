#pragma once
// The transfer tests' status object with a cache (CachedStatus) that also holds
// certificate lists and answers the certificate calls, and a firmware port that
// dumps what it writes as the USB port does. Both note on the shared Wire what
// they were asked, and the program time at which they were asked.
#include <cstdint>
#include <string>
#include <vector>

#include "TransferFakes.h"
#include "common/DebugLog.h"

namespace certtest {

struct CertificateList {
    int32_t result = -1;
    int count = 0;
    std::vector<std::string> names;
    std::vector<std::string> validity;
};

class CertificateStatus : public CachedStatus {
public:
    CertificateStatus(Wire& wire, platform::FakeClock& clock) : CachedStatus(wire, &clock), wire_(wire), clock_(clock)
    {
        live.bytes[4] = 'F'; // series 7 model F: every operation is supported
    }

    CertificateList clientList;
    CertificateList caList;
    int32_t removeResult = -1;
    std::vector<std::string> removed; // the index texts handed to the removals
    int32_t resultQuery = -1;
    int resultByte = 0;
    uint64_t resultAskedAt = 0;
    // What the object answers for the certificate commands before the printer is asked.
    int32_t certificateSupport = -1;

    int32_t CertificateSupport() override { return certificateSupport; }

    int32_t QueryClientCertificates(int* count, std::vector<std::string>* names,
                                    std::vector<std::string>* validity) override
    {
        return List("QueryClientCertificates", clientList, count, names, validity);
    }
    int32_t QueryCaCertificates(int* count, std::vector<std::string>* names,
                                std::vector<std::string>* validity) override
    {
        return List("QueryCaCertificates", caList, count, names, validity);
    }
    int32_t RemoveClientCertificate(std::string index) override { return Remove("RemoveClientCertificate", index); }
    int32_t RemoveCaCertificate(std::string index) override { return Remove("RemoveCaCertificate", index); }
    int32_t QueryClientCertificateStatus(int* result) override
    {
        return Result("QueryClientCertificateStatus", result);
    }
    int32_t QueryCaCertificateStatus(int* result) override { return Result("QueryCaCertificateStatus", result); }

private:
    int32_t List(const char* name, const CertificateList& list, int* count, std::vector<std::string>* names,
                 std::vector<std::string>* validity)
    {
        wire_.Add(std::string("status.") + name);
        if (list.result != -1) return list.result;
        *count = list.count;
        names->insert(names->end(), list.names.begin(), list.names.end());
        validity->insert(validity->end(), list.validity.begin(), list.validity.end());
        return -1;
    }
    int32_t Remove(const char* name, const std::string& index)
    {
        wire_.Add(std::string("status.") + name);
        removed.push_back(index);
        return removeResult;
    }
    int32_t Result(const char* name, int* result)
    {
        wire_.Add(std::string("status.") + name);
        resultAskedAt = clock_.NowMs();
        if (resultQuery == -1) *result = resultByte;
        return resultQuery;
    }

    Wire& wire_;
    platform::FakeClock& clock_;
};

// Dumps each write as "ToUSBPrinter.bin" before it goes out, as the USB port does.
class DumpingPort : public ScriptedPort {
public:
    DumpingPort(Wire& wire, platform::FakeClock& clock) : ScriptedPort(wire, "port"), clock_(clock) {}

    uint64_t lastWriteAt = 0;

    int32_t Write(const void* data, uint32_t size, uint32_t* written) override
    {
        lastWriteAt = clock_.NowMs();
        DumpDebugData("ToUSBPrinter.bin", data, static_cast<int>(size));
        return ScriptedPort::Write(data, size, written);
    }

private:
    platform::FakeClock& clock_;
};

} // namespace certtest

#pragma once
// The data port of a print-queue target. The program only asks it IsLanPort;
// it can still write a RAW document to the queue through the spooler.

#include <cstdint>
#include <memory>
#include <string>

#include "connections/IPort.h"

namespace platform {
class SpoolJob;
}

class CPort_Printer final : public IPort {
public:
    // The spool file keeps no document names; the name is kept for the record.
    static constexpr const char* kDocumentName = "TOOL CONFIGURATION JOB";
    static constexpr uint32_t kTimeLimitMs = 5000;
    static constexpr uint32_t kPieceSize = 10000;

    explicit CPort_Printer(std::string queueName);
    ~CPort_Printer() override;

    bool Open(int reserved) override;
    bool Read(void* buffer, uint32_t size, uint32_t* read) override;
    int32_t Write(const void* data, uint32_t size, uint32_t* written) override;
    int32_t SendFile(const void* header, uint32_t headerSize, const void* data, uint32_t size,
                     uint32_t* written) override;
    bool Close() override;
    // Keeps the fixed 5000 ms.
    bool SetTimeout(uint32_t ms) override;
    void SetReadUntilTimeout(bool on) override;

    bool IsOpen() const { return open_; }

private:
    // Writes `size` bytes into the started job in pieces until done or the time
    // limit (measured from `startMs`) has passed; adds to *written.
    void WritePieces(platform::SpoolJob& job, const uint8_t* data, uint32_t size, uint64_t startMs, uint32_t* written);

    std::string queueName_;
    // Stands for the spooler's printer handle: the queue was found and opened.
    bool open_ = false;
    uint32_t timeLimitMs_ = kTimeLimitMs;
};

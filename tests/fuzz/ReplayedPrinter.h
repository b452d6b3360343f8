#pragma once
// A USB printer whose answers are the fuzz input: a run of pieces, each a length byte
// and that many bytes, handed to the reads in turn, whichever port reads; a read
// after the last piece brings nothing and uses up its wait on the fake clock. What
// is written is taken and answers nothing.
#include "connections/IPort.h"
#include "platform/process/Clock.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace fuzzsupport {

class Answers {
public:
    Answers(const uint8_t* data, size_t size, platform::FakeClock& clock) : at_(data), end_(data + size), clock_(clock)
    {
    }

    // Up to `size` bytes of the current piece; 0 when the printer stays silent.
    uint32_t Next(void* buffer, uint32_t size)
    {
        if (piece_ == 0) {
            if (at_ != end_) {
                const size_t length = *at_++;
                piece_ = std::min<size_t>(length, static_cast<size_t>(end_ - at_));
            }
            if (piece_ == 0) {
                clock_.Advance(2000);
                return 0;
            }
        }
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(piece_, size));
        std::memcpy(buffer, at_, n);
        at_ += n;
        piece_ -= n;
        return n;
    }

private:
    const uint8_t* at_;
    const uint8_t* end_;
    size_t piece_ = 0;
    platform::FakeClock& clock_;
};

class ReplayedPrinter final : public IPort {
public:
    explicit ReplayedPrinter(Answers& answers) : answers_(answers) {}

    bool Open(int) override { return true; }
    bool Read(void* buffer, uint32_t size, uint32_t* read) override
    {
        if (read == nullptr) return false;
        *read = 0;
        if (buffer == nullptr || size == 0) return false;
        *read = answers_.Next(buffer, size);
        return true;
    }
    int32_t Write(const void*, uint32_t size, uint32_t* written) override
    {
        if (written != nullptr) *written = size;
        return -1;
    }
    int32_t SendFile(const void*, uint32_t, const void*, uint32_t size, uint32_t* written) override
    {
        if (written != nullptr) *written = size;
        return -1;
    }
    bool Close() override { return true; }
    bool SetTimeout(uint32_t) override { return true; }
    bool IsDllLoaded() override { return true; }
    void SetReadUntilTimeout(bool) override {}

private:
    Answers& answers_;
};

} // namespace fuzzsupport

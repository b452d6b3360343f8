#pragma once
// Bytes a port sends piece by piece, wherever they are: in memory, or in a file that
// is read a bounded piece at a time (however large the file, the sender holds only
// one piece of it).
#include <cstdint>

class IByteSource {
public:
    IByteSource() = default;
    IByteSource(const IByteSource&) = delete;
    IByteSource& operator=(const IByteSource&) = delete;
    virtual ~IByteSource() = default;

    virtual uint32_t Size() const = 0;
    // Points *bytes at the source's bytes from `offset` (below Size()) on, at most
    // `most` (more than 0) of them, and gives their count; 0 when they cannot be
    // had (a read failed, the file shrank): the send then fails. They stay valid
    // until the next call.
    virtual uint32_t Piece(uint64_t offset, uint32_t most, const uint8_t** bytes) = 0;
    // When the bytes are a file's from its start: its open descriptor, so that a
    // sender may have the system copy them from the file itself, without reading
    // them into memory. -1 otherwise.
    virtual int FileDescriptor() const { return -1; }
};

// Bytes that are in memory already: pieces point into them.
class CMemorySource final : public IByteSource {
public:
    CMemorySource(const void* data, uint32_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}

    uint32_t Size() const override { return size_; }
    uint32_t Piece(uint64_t offset, uint32_t most, const uint8_t** bytes) override
    {
        if (data_ == nullptr || offset >= size_ || most == 0 || bytes == nullptr) return 0;
        const uint64_t left = size_ - offset;
        *bytes = data_ + offset;
        return static_cast<uint32_t>(left < most ? left : most);
    }
    const uint8_t* Data() const { return data_; }

private:
    const uint8_t* data_;
    uint32_t size_;
};

#pragma once
// A file's bytes read whole into one block of memory, the one copy of them that is
// sent. The block's pages are made in one go before the read (a large file would
// otherwise fault them in one by one), and the bytes never change once loaded: a
// file that someone shrinks, grows or rewrites while it is being read is reported
// as changed rather than used half old and half new.
#include <cstdint>
#include <cstdio>

class CWholeFile {
public:
    enum class Status {
        Loaded,
        Empty,      // the file holds no bytes
        TooLarge,   // no memory for it, or more than a 32-bit count can carry
        Unreadable, // a read failed
        Changed,    // the file changed while it was read
    };

    CWholeFile() = default;
    ~CWholeFile();
    CWholeFile(const CWholeFile&) = delete;
    CWholeFile& operator=(const CWholeFile&) = delete;

    // Reads the regular file open as `file` from its start to its end (the stream's
    // position is neither used nor moved). Anything loaded before is dropped first.
    Status Load(FILE* file);

    const uint8_t* Data() const { return data_; }
    uint32_t Size() const { return size_; }
    // The length the file reported when the load began (for log lines).
    uint64_t ReportedLength() const { return reported_; }

private:
    void Release();

    uint8_t* data_ = nullptr;  // a private mapping of mapped_ bytes
    uint64_t mapped_ = 0;
    uint32_t size_ = 0;
    uint64_t reported_ = 0;
};

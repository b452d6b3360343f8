#pragma once
// A file's bytes whole in memory: read into one block, the one copy of them that is
// sent, or (LoadInPlace) viewed where the system keeps them. The block's pages are
// made in one go before the read (a large file would otherwise fault them in one by
// one), and its bytes never change once loaded: a file that someone shrinks, grows
// or rewrites while it is being read is reported as changed rather than used half
// old and half new.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "common/ByteSource.h"

#include "platform/files/FileMemoryCopy.h"
#include "platform/files/FileState.h"
#include "platform/files/FileView.h"
#include "platform/files/UniqueFd.h"

class CWholeFile final : public IByteSource {
public:
    // The ports count bytes in 32 bits: no file sent can be longer (4 GiB - 1).
    static constexpr uint64_t kLargestSendable = UINT32_MAX;

    enum class Status {
        Loaded,
        Empty,       // the file holds no bytes
        TooLarge,    // no memory for it
        BeyondLimit, // kLargestSendable bytes are not enough for it
        Unreadable,  // a read failed
        Changed,     // the file changed while it was read
    };

    // A file that holds a secret (a private key): its bytes are cleared before the
    // memory is let go of. Such a file is always copied, never viewed in place.
    struct Secret {};

    CWholeFile() = default;
    explicit CWholeFile(Secret) : secret_(true) {}
    ~CWholeFile() override;
    CWholeFile(const CWholeFile&) = delete;
    CWholeFile& operator=(const CWholeFile&) = delete;

    // Reads the regular file open as `file` from its start to its end (the stream's
    // position is neither used nor moved). Anything loaded before is dropped first.
    Status Load(FILE* file);
    // For a sender that only hands the bytes on (to a socket, a device, a library)
    // and never reads them itself: the file's bytes are viewed in place
    // (platform/files/FileView) rather than copied, and are all in memory when this
    // returns. A file that cannot be viewed is read as Load reads it. Since the
    // bytes are the file's own, the sender asks Intact afterwards.
    Status LoadInPlace(FILE* file);
    // For a sender that hands the bytes on piece by piece: nothing is read yet;
    // Piece reads the file a bounded piece at a time (kStreamPiece bytes at most),
    // so memory does not grow with the file. Data() is null then. Since the file is
    // read while it goes out, the sender asks Intact afterwards.
    Status Stream(FILE* file);
    // The largest piece Stream holds in memory.
    static constexpr uint32_t kStreamPiece = 8u << 20;

    // False when the file changed or shrank since it was loaded in place or began
    // to stream (a piece that came up short included): what was handed on may not
    // be the file as loaded. Always true for a copy.
    bool Intact() const;

    // Null while streamed.
    const uint8_t* Data() const { return viewFd_.Valid() ? view_.Data() : copy_.Data(); }
    uint32_t Size() const override { return size_; }
    uint32_t Piece(uint64_t offset, uint32_t most, const uint8_t** bytes) override;
    // Streamed: the file's own descriptor.
    int FileDescriptor() const override { return streamFd_.Valid() ? streamFd_.Get() : -1; }
    // The length the file reported when the load began (for log lines).
    uint64_t ReportedLength() const { return reported_; }

private:
    void Release();
    // Opens the load: the file's state before it, or a status that ends it.
    bool Begin(FILE* file, Status* early);

    platform::FileView view_;
    platform::UniqueFd viewFd_; // a descriptor of its own on the viewed file
    // Streamed: a descriptor of its own on the file, the piece read last and where
    // in the file it begins.
    platform::UniqueFd streamFd_;
    std::unique_ptr<uint8_t[]> piece_;
    uint64_t pieceStart_ = 0;
    uint32_t pieceLength_ = 0;
    bool streamCut_ = false; // a piece came up short or failed
    platform::FileMemoryCopy copy_;
    platform::FileState loaded_;
    uint32_t size_ = 0;
    uint64_t reported_ = 0;
    bool secret_ = false;
};

// True, with the line on standard error that says why, when the file at `path` is
// longer than any send can carry; such a file is refused before anything is sent.
bool RefuseTooLargeToSend(const std::string& path);

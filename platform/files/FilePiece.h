#pragma once
// One piece of a file read from a given offset, whole or not at all: for a reader
// that goes through a large file a bounded piece at a time. The descriptor's
// position is neither used nor moved.
#include <cstddef>
#include <cstdint>

namespace platform {

enum class PieceRead {
    Read,   // all `length` bytes
    Short,  // the file ends before them
    Failed, // a read failed; errno holds its error
};

PieceRead ReadFilePiece(int fd, uint64_t offset, void* buffer, std::size_t length);

} // namespace platform

/*
 * Fills the buffer with pread from `offset` onward, retrying on EINTR, and reports whether the
 * whole length arrived.
 */
#include "platform/files/FilePiece.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

PieceRead ReadFilePiece(int fd, uint64_t offset, void* buffer, std::size_t length)
{
    auto* into = static_cast<uint8_t*>(buffer);
    std::size_t got = 0;
    // A length of 0 calls no read and returns Read.
    while (got < length) {
        const ssize_t n = pread(fd, into + got, length - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return PieceRead::Failed;
        if (n == 0) return PieceRead::Short;
        got += static_cast<std::size_t>(n);
    }
    return PieceRead::Read;
}

} // namespace platform

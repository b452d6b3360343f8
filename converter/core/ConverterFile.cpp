/*
 * Wraps a POSIX file descriptor as a binary file that raises FileError on every failure. The
 * position lives in pos_ rather than in the kernel, and reads and writes use pread and pwrite at
 * that offset. Small writes gather in pending_, which always holds one contiguous run starting at
 * pendingAt_. FlushBuffer writes that run out before every read, length or status query,
 * truncation, non-contiguous write and close. NativePath turns UTF-16 paths into UTF-8 before any
 * system call, and WideFromUtf8 converts strictly the other way.
 */
#include "core/ConverterFile.h"

#include "core/ConverterError.h"
#include "platform/text/Bytes.h"
#include "platform/files/FileTime.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Pending writes are pushed out once this many bytes have gathered.
constexpr size_t kFlushThreshold = 64 * 1024;

} // namespace

ConverterFile::ConverterFile(const std::u16string& path, unsigned flags) { Open(path, flags); }

ConverterFile::~ConverterFile()
{
    // The destructor tries one last flush and swallows its error, then Abort releases the
    // descriptor without reporting anything.
    if (IsOpen()) {
        try {
            FlushBuffer();
        } catch (...) {
            // A destructor reports nothing; callers that care call Close().
        }
        Abort();
    }
}

void ConverterFile::Fail(int error) const { throw FileError(FileError::CauseFromErrno(error), path_, error); }

void ConverterFile::Open(const std::u16string& path, unsigned flags)
{
    // Reopening closes the old descriptor and drops its unflushed bytes without writing them, then
    // resets the position and buffer so nothing carries over to the new file.
    if (IsOpen()) Abort();
    path_ = path;
    pos_ = 0;
    pending_.clear();
    pendingAt_ = 0;
    const std::string native = NativePath(path);

    // Non-blocking: a FIFO at the name is refused below instead of waiting in open.
    int oflags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    // modeReadWrite wins when both write modes are set; with neither, the file opens read-only,
    // because modeRead is 0.
    if (flags & modeReadWrite)
        oflags |= O_RDWR;
    else if (flags & modeWrite)
        oflags |= O_WRONLY;
    else
        oflags |= O_RDONLY;
    if (flags & modeCreate) {
        oflags |= O_CREAT;
        if (!(flags & modeNoTruncate)) oflags |= O_TRUNC;
    }
    int fd;
    // open is retried while a signal interrupts it; the 0666 mode only matters when O_CREAT
    // creates the file.
    do {
        fd = ::open(native.c_str(), oflags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) Fail(errno);
    platform::FileState state;
    // Only regular files are kept: a directory fails with EISDIR, and any other kind fails with
    // errno or EINVAL. The descriptor is closed before throwing.
    if (!platform::ReadFileState(fd, &state) || !state.regular) {
        const int error = state.directory ? EISDIR : (errno ? errno : EINVAL);
        ::close(fd);
        Fail(error);
    }
    fd_ = fd;
}

void ConverterFile::Close()
{
    if (!IsOpen()) return;
    int error = 0;
    try {
        // If the flush throws, Abort closes the descriptor and the same error propagates, so a
        // failed Close never leaves the file open.
        FlushBuffer();
    } catch (...) {
        Abort();
        throw;
    }
    // EINTR from close is not reported. fd_ is cleared before Fail, so the object reads as closed
    // even when an error is raised.
    if (::close(fd_) != 0 && errno != EINTR) error = errno;
    fd_ = -1;
    if (error) Fail(error);
}

void ConverterFile::Abort() noexcept
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    pending_.clear();
}

void ConverterFile::WriteAt(const uint8_t* bytes, size_t count, uint64_t at)
{
    size_t done = 0;
    while (done < count) {
        // pwrite never touches the descriptor's own offset; a partial write loops on the rest, and
        // a return of 0 becomes ENOSPC so the loop cannot spin without progress.
        const ssize_t n = ::pwrite(fd_, bytes + done, count - done, static_cast<off_t>(at + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(errno);
        }
        if (n == 0) Fail(ENOSPC);
        done += static_cast<size_t>(n);
    }
}

void ConverterFile::FlushBuffer()
{
    if (pending_.empty()) return;
    if (!IsOpen()) Fail(EBADF);
    try {
        WriteAt(pending_.data(), pending_.size(), pendingAt_);
    } catch (...) {
        // The buffered bytes are dropped before rethrowing, so a later flush, such as the
        // destructor's, does not try them again.
        pending_.clear();
        throw;
    }
    pending_.clear();
}

platform::FileState ConverterFile::FlushedStatus()
{
    if (!IsOpen()) Fail(EBADF);
    FlushBuffer();
    platform::FileState state;
    if (!platform::ReadFileState(fd_, &state)) Fail(errno);
    return state;
}

uint64_t ConverterFile::GetLength() { return static_cast<uint64_t>(FlushedStatus().size); }

uint64_t ConverterFile::Seek(int64_t offset, SeekPosition from)
{
    if (!IsOpen()) Fail(EBADF);
    int64_t base = 0;
    if (from == current)
        base = static_cast<int64_t>(pos_);
    else if (from == end)
        base = static_cast<int64_t>(GetLength());
    // Checks the target before adding: with pos_ 10, Seek(-20, current) raises badSeek and
    // Seek(-10, current) gives 0. Seeking past the end only moves pos_, and seeking from end
    // flushes first through GetLength.
    if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset))
        throw FileError(FileError::badSeek, path_, EINVAL);
    pos_ = static_cast<uint64_t>(base + offset);
    return pos_;
}

uint32_t ConverterFile::Read(void* buffer, uint32_t count)
{
    if (!IsOpen()) Fail(EBADF);
    // Flushing first makes buffered bytes visible to the read. A short pread is continued until
    // count bytes arrive or pread returns 0 at the end of the file.
    FlushBuffer();
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd_, out + done, count - done, static_cast<off_t>(pos_));
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(errno);
        }
        if (n == 0) break;
        done += static_cast<uint32_t>(n);
        pos_ += static_cast<uint64_t>(n);
    }
    return done;
}

void ConverterFile::Write(const void* buffer, uint32_t count)
{
    if (!IsOpen()) Fail(EBADF);
    if (count == 0) return;
    // A write that does not continue the buffered run is preceded by a flush: with pendingAt_ 90
    // and 10 bytes buffered, a write at pos_ 100 appends, while one at pos_ 0 flushes first.
    if (!pending_.empty() && pendingAt_ + pending_.size() != pos_) FlushBuffer();
    const auto* in = static_cast<const uint8_t*>(buffer);
    // Written sees every block and its offset before it is buffered or written, large blocks
    // included.
    Written(in, count, pos_);
    // A block of 65536 bytes or more flushes the buffer, then goes straight out at pos_.
    if (count >= kFlushThreshold) {
        // A large block goes out as it is, not through the buffer.
        FlushBuffer();
        WriteAt(in, count, pos_);
        pos_ += count;
        return;
    }
    if (pending_.empty()) {
        pendingAt_ = pos_;
        if (pending_.capacity() < kFlushThreshold) pending_.reserve(kFlushThreshold);
    }
    pending_.insert(pending_.end(), in, in + count);
    pos_ += count;
    // The buffer is emptied whenever it reaches 64 KiB.
    if (pending_.size() >= kFlushThreshold) FlushBuffer();
}

void ConverterFile::Truncate(uint64_t length)
{
    if (!IsOpen()) Fail(EBADF);
    // Flushing before cutting means buffered bytes past length are cut too, rather than written
    // back afterwards.
    FlushBuffer();
    int result;
    do {
        result = ::ftruncate(fd_, static_cast<off_t>(length));
    } while (result != 0 && errno == EINTR);
    if (result != 0) Fail(errno);
}

void ConverterFile::WriteWord(const uint16_t* value, uint32_t /*ignoredCount*/)
{
    uint8_t bytes[2];
    WriteLe16(bytes, *value);
    Write(bytes, 2);
}

void ConverterFile::WriteDword(const uint32_t* value)
{
    uint8_t bytes[4];
    WriteLe32(bytes, *value);
    Write(bytes, 4);
}

uint64_t ConverterFile::GetLastWriteTime()
{
    const platform::FileState state = FlushedStatus();
    const struct timespec written {
        static_cast<time_t>(state.modifiedSeconds), static_cast<long>(state.modifiedNanoseconds)
    };
    return platform::FileTimeFromTimespec(written);
}

void ConverterFile::Remove(const std::u16string& path)
{
    const std::string native = NativePath(path);
    if (::unlink(native.c_str()) != 0) throw FileError(FileError::CauseFromErrno(errno), path, errno);
}

std::u16string ConverterFile::FileNameOf(std::u16string_view path)
{
    // Both separators count: u"a\\b/c.txt" gives u"c.txt", and a path ending in a separator gives
    // an empty name.
    const size_t slash = path.find_last_of(u"/\\");
    return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

std::string ConverterFile::NativePath(const std::u16string& path)
{
    std::string out;
    out.reserve(path.size() * 3);
    for (size_t i = 0; i < path.size(); ++i) {
        uint32_t c = path[i];
        if (c == 0) throw FileError(FileError::badPath, path, EINVAL);
        // A high surrogate must be followed by a low one, giving c = 0x10000 + ((high - 0xD800) <<
        // 10) + (low - 0xDC00). For example, D83D DE00 gives 0x1F600, which the last branch writes
        // as F0 9F 98 80. A low surrogate first, or a high one at the end, raises badPath.
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c > 0xDBFF || i + 1 >= path.size() || path[i + 1] < 0xDC00 || path[i + 1] > 0xDFFF)
                throw FileError(FileError::badPath, path, EILSEQ);
            c = 0x10000 + ((c - 0xD800) << 10) + (path[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool ConverterFile::WideFromUtf8(std::string_view utf8, std::u16string& wide)
{
    wide.clear();
    wide.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const auto b0 = static_cast<uint8_t>(utf8[i]);
        uint32_t c;
        size_t len;
        // The lead byte fixes the length and its payload bits; C0, C1, F5 to FF and stray
        // continuation bytes are refused, which excludes overlong two-byte forms.
        if (b0 < 0x80) {
            c = b0;
            len = 1;
        } else if (b0 >= 0xC2 && b0 <= 0xDF) {
            c = b0 & 0x1F;
            len = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            c = b0 & 0x0F;
            len = 3;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            c = b0 & 0x07;
            len = 4;
        } else {
            return false;
        }
        if (utf8.size() - i < len) return false;
        for (size_t k = 1; k < len; ++k) {
            const auto b = static_cast<uint8_t>(utf8[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            c = (c << 6) | (b & 0x3F);
        }
        // Rejects overlong three- and four-byte forms, values above 0x10FFFF and encoded
        // surrogates. For example, E2 82 AC builds 0x2, then 0x82, then 0x20AC, which passes.
        if ((len == 3 && c < 0x800) || (len == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        // From 0x10000 up, values become a pair: 0x1F600 minus 0x10000 is 0xF600, giving D83D and
        // DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            wide += static_cast<char16_t>(0xD800 + (c >> 10));
            wide += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            wide += static_cast<char16_t>(c);
        }
        i += len;
    }
    return true;
}

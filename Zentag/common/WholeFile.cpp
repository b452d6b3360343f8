#include "common/WholeFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One read takes at most this much, well below what a single read may return.
constexpr uint64_t kReadStep = 1u << 30;

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

} // namespace

CWholeFile::~CWholeFile() { Release(); }

void CWholeFile::Release()
{
    if (view_.Data() != nullptr) {
        view_.Release();
    } else if (data_ != nullptr) {
        munmap(data_, mapped_);
    }
    if (viewFd_ >= 0) close(viewFd_);
    viewFd_ = -1;
    data_ = nullptr;
    mapped_ = 0;
    size_ = 0;
}

bool CWholeFile::Begin(FILE* file, Status* early)
{
    Release();
    reported_ = 0;
    *early = Status::Unreadable;
    if (file == nullptr) return false;
    const int fd = fileno(file);
    struct stat before {};
    if (fd < 0 || fstat(fd, &before) != 0 || !S_ISREG(before.st_mode)) return false;
    if (before.st_size <= 0) {
        *early = Status::Empty;
        return false;
    }
    const uint64_t length = static_cast<uint64_t>(before.st_size);
    reported_ = length;
    // The ports count bytes in 32 bits: a longer file cannot be sent in one piece.
    if (length > UINT32_MAX || length > SIZE_MAX) {
        *early = Status::TooLarge;
        return false;
    }
    loaded_ = before;
    return true;
}

CWholeFile::Status CWholeFile::LoadInPlace(FILE* file)
{
    Status early = Status::Unreadable;
    if (!Begin(file, &early)) return early;
    const int fd = fcntl(fileno(file), F_DUPFD_CLOEXEC, 0);
    if (fd >= 0) {
        const platform::FileView::Status viewed = view_.Map(fd, reported_);
        struct stat after {};
        if (viewed == platform::FileView::Status::Mapped && fstat(fd, &after) == 0 && SameFile(loaded_, after)) {
            viewFd_ = fd;
            size_ = static_cast<uint32_t>(reported_);
            return Status::Loaded;
        }
        view_.Release();
        close(fd);
        if (viewed != platform::FileView::Status::Failed) return Status::Changed;
    }
    return Load(file);
}

bool CWholeFile::Intact() const
{
    if (viewFd_ < 0) return true;
    struct stat now {};
    return !view_.LostPages() && fstat(viewFd_, &now) == 0 && SameFile(loaded_, now);
}

CWholeFile::Status CWholeFile::Load(FILE* file)
{
    Status early = Status::Unreadable;
    if (!Begin(file, &early)) return early;
    const int fd = fileno(file);
    const struct stat before = loaded_;
    const uint64_t length = reported_;

    // Private memory whose pages are made in one go (MAP_POPULATE) before the read,
    // rather than one fault at a time during it. No huge pages: on a busy system
    // the kernel may spend seconds compacting memory to find them.
    void* block = mmap(nullptr, static_cast<size_t>(length), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (block == MAP_FAILED) return Status::TooLarge;
    data_ = static_cast<uint8_t*>(block);
    mapped_ = length;

    uint64_t got = 0;
    while (got < length) {
        const uint64_t want = length - got < kReadStep ? length - got : kReadStep;
        const ssize_t n = pread(fd, data_ + got, static_cast<size_t>(want), static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            Release();
            errno = error;
            return Status::Unreadable;
        }
        if (n == 0) break; // shorter than it said
        got += static_cast<uint64_t>(n);
    }
    struct stat after {};
    if (got != length || fstat(fd, &after) != 0 || !SameFile(before, after)) {
        Release();
        return Status::Changed;
    }
    size_ = static_cast<uint32_t>(length);
    return Status::Loaded;
}

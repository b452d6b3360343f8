#include "common/WholeFile.h"

#include <utility>

CWholeFile::~CWholeFile() { Release(); }

void CWholeFile::Release()
{
    // The view goes before its descriptor.
    view_.Release();
    viewFd_.Reset();
    copy_.Release();
    size_ = 0;
}

bool CWholeFile::Begin(FILE* file, Status* early)
{
    Release();
    reported_ = 0;
    *early = Status::Unreadable;
    if (file == nullptr) return false;
    platform::FileState before;
    if (!platform::ReadFileState(fileno(file), &before) || !before.regular) return false;
    if (before.size <= 0) {
        *early = Status::Empty;
        return false;
    }
    const uint64_t length = static_cast<uint64_t>(before.size);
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
    platform::UniqueFd fd = platform::UniqueFd::Duplicate(fileno(file));
    if (fd.Valid()) {
        const platform::FileView::Status viewed = view_.Map(fd.Get(), reported_);
        platform::FileState after;
        if (viewed == platform::FileView::Status::Mapped && platform::ReadFileState(fd.Get(), &after) &&
            after == loaded_) {
            viewFd_ = std::move(fd);
            size_ = static_cast<uint32_t>(reported_);
            return Status::Loaded;
        }
        view_.Release();
        fd.Reset();
        if (viewed != platform::FileView::Status::Failed) return Status::Changed;
    }
    return Load(file);
}

bool CWholeFile::Intact() const
{
    if (!viewFd_.Valid()) return true;
    platform::FileState now;
    return !view_.LostPages() && platform::ReadFileState(viewFd_.Get(), &now) && now == loaded_;
}

CWholeFile::Status CWholeFile::Load(FILE* file)
{
    Status early = Status::Unreadable;
    if (!Begin(file, &early)) return early;
    const int fd = fileno(file);
    switch (copy_.Read(fd, reported_)) {
    case platform::FileMemoryCopy::Status::Copied:
        break;
    case platform::FileMemoryCopy::Status::NoMemory:
        return Status::TooLarge;
    case platform::FileMemoryCopy::Status::Unreadable:
        return Status::Unreadable;
    case platform::FileMemoryCopy::Status::Short:
        return Status::Changed;
    }
    platform::FileState after;
    if (!platform::ReadFileState(fd, &after) || after != loaded_) {
        Release();
        return Status::Changed;
    }
    size_ = static_cast<uint32_t>(reported_);
    return Status::Loaded;
}

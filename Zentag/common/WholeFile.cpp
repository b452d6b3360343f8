/*
 * Loads a file for sending in one of three forms, each opened by Begin. Begin drops anything
 * loaded earlier, requires a regular, non-empty file within kLargestSendable, and records the
 * file's state in loaded_. Load copies the bytes into memory and then compares the file's state
 * with loaded_. LoadInPlace maps the file through a duplicated descriptor. Stream keeps a
 * duplicated descriptor and one buffer, which Piece refills at the offsets a sender asks for.
 * Intact compares the file's current state with loaded_ for the mapped and streamed forms. Release
 * undoes all three forms.
 */
#include "common/WholeFile.h"

#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

#include "platform/process/Diagnostic.h"
#include "platform/files/FilePiece.h"

// Only a size the filesystem reports, and that exceeds kLargestSendable, refuses the file; a
// file_size error returns false and leaves the failure to the load.
bool RefuseTooLargeToSend(const std::string& path)
{
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size <= CWholeFile::kLargestSendable) return false;
    platform::ReportCause(path, "the file is larger than the program can send (4294967295 bytes, 4 GiB - 1)");
    return true;
}

CWholeFile::~CWholeFile() { Release(); }

// Every form's state is reset here, so a load of one form after another keeps nothing from the
// earlier one.
void CWholeFile::Release()
{
    // The view goes before its descriptor.
    view_.Release();
    viewFd_.Reset();
    streamFd_.Reset();
    piece_.reset();
    pieceStart_ = 0;
    pieceLength_ = 0;
    streamCut_ = false;
    // A secret's copy is wiped before its memory is given up.
    if (secret_) copy_.Wipe();
    copy_.Release();
    size_ = 0;
}

bool CWholeFile::Begin(FILE* file, Status* early)
{
    Release();
    // Cleared first, so a file refused before its size is read reports a length of 0.
    reported_ = 0;
    *early = Status::Unreadable;
    if (file == nullptr) return false;
    platform::FileState before;
    // A file that is not regular, or whose state cannot be read, ends with the Unreadable set just
    // above.
    if (!platform::ReadFileState(fileno(file), &before) || !before.regular) return false;
    if (before.size <= 0) {
        *early = Status::Empty;
        return false;
    }
    const uint64_t length = static_cast<uint64_t>(before.size);
    reported_ = length;
    if (length > kLargestSendable) {
        *early = Status::BeyondLimit;
        return false;
    }
    if (length > SIZE_MAX) {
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
    // A secret is never mapped; it goes straight to Load, whose copy Release wipes.
    if (secret_) return Load(file);
    // A descriptor of its own keeps the mapped file open whatever the caller later does with
    // `file`; if it cannot be made, the file is copied instead.
    platform::UniqueFd fd = platform::UniqueFd::Duplicate(fileno(file));
    if (fd.Valid()) {
        const platform::FileView::Status viewed = view_.Map(fd.Get(), reported_);
        platform::FileState after;
        // The state after mapping must equal what Begin recorded; otherwise the view may hold
        // bytes of a file that changed.
        if (viewed == platform::FileView::Status::Mapped && platform::ReadFileState(fd.Get(), &after) &&
            after == loaded_) {
            viewFd_ = std::move(fd);
            size_ = static_cast<uint32_t>(reported_);
            return Status::Loaded;
        }
        view_.Release();
        fd.Reset();
        // Only a Failed map falls back to Load; any other status reaching here ends the load as
        // Changed.
        if (viewed != platform::FileView::Status::Failed) return Status::Changed;
    }
    return Load(file);
}

CWholeFile::Status CWholeFile::Stream(FILE* file)
{
    Status early = Status::Unreadable;
    if (!Begin(file, &early)) return early;
    platform::UniqueFd fd = platform::UniqueFd::Duplicate(fileno(file));
    if (!fd.Valid()) return Status::Unreadable;
    // Begin has refused lengths above UINT32_MAX, so the cast keeps the whole value.
    const uint32_t length = static_cast<uint32_t>(reported_);
    // The buffer holds the smaller of the length and kStreamPiece: a 3 MiB file gets 3 MiB, a 100
    // MiB file 8 MiB. Allocation failure gives TooLarge.
    piece_.reset(new (std::nothrow) uint8_t[length < kStreamPiece ? length : kStreamPiece]);
    if (!piece_) return Status::TooLarge;
    streamFd_ = std::move(fd);
    size_ = length;
    return Status::Loaded;
}

uint32_t CWholeFile::Piece(uint64_t offset, uint32_t most, const uint8_t** bytes)
{
    if (bytes == nullptr || most == 0 || offset >= size_) return 0;
    const uint64_t left = size_ - offset;
    const uint32_t wanted = static_cast<uint32_t>(left < most ? left : most);
    // A copy or a view answers with a pointer into the whole bytes and reads nothing.
    if (!streamFd_.Valid()) {
        const uint8_t* data = Data();
        if (data == nullptr) return 0;
        *bytes = data + offset;
        return wanted;
    }
    // A sender that took part of the last piece asks for the rest of it.
    if (offset >= pieceStart_ && offset < pieceStart_ + pieceLength_) {
        // With pieceStart_ 0, pieceLength_ 8 MiB and offset 5 MiB, the 3 MiB still held are
        // offered, or less if fewer are wanted.
        const uint64_t held = pieceStart_ + pieceLength_ - offset;
        *bytes = piece_.get() + (offset - pieceStart_);
        return static_cast<uint32_t>(held < wanted ? held : wanted);
    }
    const uint32_t length = wanted < kStreamPiece ? wanted : kStreamPiece;
    // Cleared before the read, so a failed read leaves no stale piece for a later request to be
    // served from.
    pieceLength_ = 0;
    if (platform::ReadFilePiece(streamFd_.Get(), offset, piece_.get(), length) != platform::PieceRead::Read) {
        // A file that ends before the length it had was cut while it went out.
        streamCut_ = true;
        return 0;
    }
    pieceStart_ = offset;
    pieceLength_ = length;
    *bytes = piece_.get();
    return length;
}

bool CWholeFile::Intact() const
{
    if (streamFd_.Valid()) {
        platform::FileState now;
        return !streamCut_ && platform::ReadFileState(streamFd_.Get(), &now) && now == loaded_;
    }
    // A plain copy has neither descriptor and counts as intact, since Load already checked its
    // state against loaded_.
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
        // A short read means the file ended before its reported length.
        return Status::Changed;
    }
    platform::FileState after;
    // If the state moved during the copy, Release drops the copy, wiping it for a secret.
    if (!platform::ReadFileState(fd, &after) || after != loaded_) {
        Release();
        return Status::Changed;
    }
    size_ = static_cast<uint32_t>(reported_);
    return Status::Loaded;
}

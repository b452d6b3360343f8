#include "bitmap/Dib.h"

#include "core/ConverterError.h"
#include "core/ConverterFile.h"
#include "core/ConverterState.h"
#include "core/WholeFileRead.h"

#include "platform/memory/PopulatedBlock.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <vector>

namespace {

// The whole file, or false when it cannot be read or is larger than any bitmap
// the reader accepts.
// The bytes go into a block whose pages are present from the start: a bitmap is
// read once, from start to end.
bool ReadFile(const std::u16string& path, platform::PopulatedBlock& block, size_t& size, bool& whole, BmpStatus& status)
{
    const WholeFileRead read = ReadWholeConverterFile(
        path, kMaxBmpFileBytes,
        [&](uint64_t length) {
            block = platform::PopulatedBlock(static_cast<size_t>(length));
            if (block.Empty()) throw std::bad_alloc();
            return static_cast<uint8_t*>(block.Data());
        },
        true);
    switch (read.status) {
    case WholeFileRead::Status::Read:
    case WholeFileRead::Status::Short: // the bytes the file still held
        size = static_cast<size_t>(read.got);
        whole = read.length > 0 && read.got == read.length && !read.grew;
        return true;
    case WholeFileRead::Status::TooLarge:
        status = BmpStatus::TooLarge;
        return false;
    default:
        status = BmpStatus::Unreadable;
        return false;
    }
}

// The file's bytes from its start, a window at a time: a row asked for is made
// present whole and what lies before it is let go. Every byte read goes to `scan`.
class WindowReader {
public:
    WindowReader(ConverterFile& file, size_t capacity, platform::OneProfileStringScan* scan)
        : file_(file), block_(capacity), capacity_(capacity), scan_(scan)
    {
        if (block_.Empty()) throw std::bad_alloc();
    }

    // The `count` bytes (at most the capacity) at `at`, no earlier than the last
    // ones asked for; null when the file ends first.
    const uint8_t* Get(uint64_t at, uint64_t count)
    {
        if (at < start_ || count > capacity_) return nullptr;
        if (at - start_ + count <= length_) return Buffer() + (at - start_);
        if (at - start_ >= length_) {
            start_ += length_;
            length_ = 0;
            // Bytes between the last window and `at` are read and let go.
            while (start_ < at) {
                const size_t n = Fill(static_cast<size_t>(std::min<uint64_t>(at - start_, capacity_)));
                if (n == 0) return nullptr;
                start_ += n;
                length_ = 0;
            }
        } else if (at > start_) {
            const size_t drop = static_cast<size_t>(at - start_);
            std::memmove(Buffer(), Buffer() + drop, length_ - drop);
            length_ -= drop;
            start_ = at;
        }
        // Read a piece at a time, so that the scan and the rows find the bytes
        // still in the cache.
        while (length_ < count)
            if (Fill(std::min(capacity_ - length_, std::max<size_t>(count - length_, kFillPiece))) == 0) return nullptr;
        return Buffer();
    }

    // Reads the rest of the file, to `end`; false when it ends first.
    bool ReadTo(uint64_t end)
    {
        while (start_ + length_ < end) {
            start_ += length_;
            length_ = 0;
            if (Fill(static_cast<size_t>(std::min<uint64_t>(end - start_, capacity_))) == 0) return false;
        }
        return true;
    }

    const uint8_t* Data() const { return Buffer(); }
    size_t Length() const { return length_; }
    void StartFeeding(platform::OneProfileStringScan* scan)
    {
        scan_ = scan;
        if (scan_ && length_ > 0) scan_->Feed(Buffer(), length_);
    }

private:
    size_t Fill(size_t most)
    {
        uint8_t* into = Buffer() + length_;
        const uint32_t n = file_.Read(into, static_cast<uint32_t>(std::min<size_t>(most, UINT32_MAX)));
        if (scan_ && n > 0) scan_->Feed(into, n);
        length_ += n;
        return n;
    }

    uint8_t* Buffer() const { return static_cast<uint8_t*>(block_.Data()); }

    static constexpr size_t kFillPiece = 128 * 1024;

    ConverterFile& file_;
    platform::PopulatedBlock block_; // present from the start: each page is written once
    size_t capacity_;
    platform::OneProfileStringScan* scan_;
    uint64_t start_ = 0; // the file offset of the window's first byte
    size_t length_ = 0;  // the bytes in the window
};

constexpr size_t kWindowBytes = size_t{1} << 20;

enum class Streamed {
    Done,      // decoded, `whole` says whether the file held just the bytes read
    ReadWhole, // nothing was fed to the scan: the whole-file reader answers
    Changed,   // the file changed or failed while read: read it whole, without the scan
};

// An uncompressed bitmap decoded row by row as the file is read, so that no copy
// of the file is made; everything else is left to the whole-file reader.
Streamed LoadRows(const std::u16string& path, BmpRegion keep, platform::OneProfileStringScan* scan, DecodedBmp& decoded,
                  bool& whole)
{
    bool feeding = false;
    try {
        ConverterFile file(path, ConverterFile::modeRead | ConverterFile::shareDenyWrite);
        const uint64_t length = file.GetLength();
        if (length == 0 || length > kMaxBmpFileBytes) return Streamed::ReadWhole;
        WindowReader reader(file, kWindowBytes, nullptr);
        const uint64_t head = std::min<uint64_t>(length, kBmpHeadBytes);
        if (reader.Get(0, head) == nullptr) return Streamed::ReadWhole;
        BmpRowDecoder decoder;
        if (decoder.Begin(std::span<const uint8_t>(reader.Data(), reader.Length()), length, keep) != BmpStatus::Ok ||
            decoder.RunLength() || decoder.RowBytes() > kWindowBytes)
            return Streamed::ReadWhole;
        reader.StartFeeding(scan);
        feeding = true;
        for (uint64_t row = 0; row < decoder.Rows(); ++row) {
            const uint8_t* bytes = reader.Get(decoder.PixelOffset() + row * decoder.RowBytes(), decoder.RowBytes());
            if (bytes == nullptr) return Streamed::Changed;
            decoder.Row(row, bytes);
        }
        if (!reader.ReadTo(length)) return Streamed::Changed;
        uint8_t more = 0;
        whole = file.Read(&more, 1) == 0;
        decoder.Finish(decoded);
        return Streamed::Done;
    } catch (const FileError&) {
        return feeding ? Streamed::Changed : Streamed::ReadWhole;
    }
}

} // namespace

CDib::CDib() = default;

CDib::~CDib() = default;

bool CDib::Load(const std::u16string& path) { return Load(path, kWholeBmp); }

bool CDib::Load(const std::u16string& path, BmpRegion keep, platform::OneProfileStringScan* scan, bool* fedWhole)
{
    if (fedWhole) *fedWhole = false;
    image_ = MonoImage{};
    rotated_.reset();
    try {
        DecodedBmp decoded;
        bool whole = false;
        const Streamed streamed = LoadRows(path, keep, scan, decoded, whole);
        if (streamed == Streamed::Done) {
            status_ = BmpStatus::Ok;
            if (scan && whole && fedWhole) *fedWhole = true;
        } else {
            // What the rows fed the scan is not all of one file.
            if (streamed == Streamed::Changed) scan = nullptr;
            platform::PopulatedBlock block;
            size_t size = 0;
            if (!ReadFile(path, block, size, whole, status_)) return false;
            if (scan && whole) {
                scan->Feed(static_cast<const uint8_t*>(block.Data()), size);
                if (fedWhole) *fedWhole = true;
            }
            status_ =
                DecodeBmp(std::span<const uint8_t>(static_cast<const uint8_t*>(block.Data()), size), decoded, keep);
            if (status_ != BmpStatus::Ok) return false;
        }
        image_ = std::move(decoded.image);
        ConverterState::Instance().polarity = decoded.polarity;
        return true;
    } catch (const std::bad_alloc&) {
        throw MemoryError();
    }
}

const MonoImage& CDib::MakeRotated()
{
    rotated_.reset();
    try {
        auto turned = std::make_unique<MonoImage>();
        turned->width = image_.height;
        turned->height = image_.width;
        turned->stride = static_cast<uint32_t>(MonoImage::StrideFor(static_cast<uint64_t>(image_.height)));
        turned->bits.resize(static_cast<size_t>(turned->stride) * static_cast<size_t>(image_.width));
        if (!image_.bits.empty()) Transpose(image_.width, image_.height, image_.bits.data(), turned->bits.data());
        rotated_ = std::move(turned);
    } catch (const std::bad_alloc&) {
        throw MemoryError();
    }
    return *rotated_;
}

void CDib::Transpose(int32_t width, int32_t height, const uint8_t* source, uint8_t* destination)
{
    if (width <= 0 || height <= 0) return;
    const size_t sourceStride = static_cast<size_t>(MonoImage::StrideFor(static_cast<uint64_t>(width)));
    const size_t destinationStride = static_cast<size_t>(MonoImage::StrideFor(static_cast<uint64_t>(height)));
    std::memset(destination, 0, destinationStride * static_cast<size_t>(width));
    for (int32_t i = 0; i < height; ++i) {
        const uint8_t* row = source + static_cast<size_t>(height - 1 - i) * sourceStride;
        const uint8_t bit = static_cast<uint8_t>(0x80u >> (i & 7));
        uint8_t* column = destination + static_cast<size_t>(i >> 3);
        for (int32_t j = 0; j < width; ++j)
            if ((row[j >> 3] >> (7 - (j & 7))) & 1) column[static_cast<size_t>(j) * destinationStride] |= bit;
    }
}

int CDib::Polarity() { return ConverterState::Instance().polarity; }

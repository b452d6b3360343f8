#include "bitmap/Dib.h"

#include "core/ConverterError.h"
#include "core/ConverterFile.h"

#include "platform/PopulatedBlock.h"

#include <cstring>
#include <new>
#include <span>
#include <vector>

namespace {

int g_polarity = 0;

// The whole file, or false when it cannot be read or is larger than any bitmap
// the reader accepts.
// The bytes go into a block whose pages are present from the start: a bitmap is
// read once, from start to end.
bool ReadFile(const std::u16string& path, platform::PopulatedBlock& block, size_t& size, bool& whole, BmpStatus& status)
{
    try {
        ConverterFile file(path, ConverterFile::modeRead | ConverterFile::shareDenyWrite);
        const uint64_t length = file.GetLength();
        if (length > kMaxBmpFileBytes) {
            status = BmpStatus::TooLarge;
            return false;
        }
        size = 0;
        if (length == 0) return true;
        block = platform::PopulatedBlock(static_cast<size_t>(length));
        if (block.Empty()) throw std::bad_alloc();
        auto* const bytes = static_cast<uint8_t*>(block.Data());
        uint64_t done = 0;
        while (done < length) {
            const uint32_t n = file.Read(bytes + done, static_cast<uint32_t>(length - done));
            if (n == 0) break;
            done += n;
        }
        size = static_cast<size_t>(done);
        uint8_t more = 0;
        whole = done == length && file.Read(&more, 1) == 0;
        return true;
    } catch (const FileError&) {
        status = BmpStatus::Unreadable;
        return false;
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
        platform::PopulatedBlock block;
        size_t size = 0;
        bool whole = false;
        if (!ReadFile(path, block, size, whole, status_)) return false;
        if (scan && whole) {
            scan->Feed(static_cast<const uint8_t*>(block.Data()), size);
            if (fedWhole) *fedWhole = true;
        }
        DecodedBmp decoded;
        status_ = DecodeBmp(std::span<const uint8_t>(static_cast<const uint8_t*>(block.Data()), size), decoded, keep);
        if (status_ != BmpStatus::Ok) return false;
        image_ = std::move(decoded.image);
        g_polarity = decoded.polarity;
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

int CDib::Polarity() { return g_polarity; }

void CDib::ResetPolarity() { g_polarity = 0; }

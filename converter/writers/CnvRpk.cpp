/*
 * Packs a template-data file into a transfer package. The whole source is read into one block, and
 * CountRecords walks it first so that a truncated source is refused before the package exists. The
 * records are then copied in order behind the preamble. Each one becomes lead-in, the 128 header
 * bytes, the body size as a low and a high word, the body, and one zero byte after an odd body.
 */
#include "writers/CnvRpk.h"

#include "core/ConverterError.h"
#include "core/FileUtil.h"
#include "writers/RpkFile.h"
#include "writers/Tq3File.h"

#include "platform/text/Bytes.h"

#include <cstdlib>
#include <memory>

namespace {

// The body size is the little-endian dword at the header's size offset. The body follows the
// header directly.
uint32_t BodySizeOf(const uint8_t* header) { return ReadLe32(header + CTq3File::kOffBodySize); }

struct FreeBlock {
    // The block filled by ReadWholeFile is released with std::free when the converter is done with
    // it.
    void operator()(uint8_t* p) const { std::free(p); }
};

} // namespace

// The constructor does the whole packing, so an exception here leaves no object behind.
CCnvRpk::CCnvRpk(const std::u16string& tq3Path, const std::u16string& rpkPath) { ConvertTq3ToRpk(tq3Path, rpkPath); }

CCnvRpk::~CCnvRpk() = default;

size_t CCnvRpk::CountRecords(const uint8_t* data, uint64_t size)
{
    const uint64_t headerSize = CTq3File().GetHeaderSize();
    if (size == 0) throw FileError(FileError::endOfFile);
    size_t records = 0;
    uint64_t at = 0;
    while (at < size) {
        if (size - at < headerSize) throw FileError(FileError::endOfFile);
        // Summed in 64 bits, so a body size near UINT32_MAX cannot wrap. Example: 300 bytes whose
        // first header announces 100: that record spans 228, the 72 left are fewer than 128, and
        // endOfFile follows.
        const uint64_t recordSize = headerSize + BodySizeOf(data + at);
        if (size - at < recordSize) throw FileError(FileError::endOfFile);
        at += recordSize;
        ++records;
    }
    return records;
}

void CCnvRpk::ConvertTq3ToRpk(const std::u16string& tq3Path, const std::u16string& rpkPath)
{
    uint8_t* raw = nullptr;
    const uint32_t size = CFileUtil::ReadWholeFile(tq3Path, &raw);
    const std::unique_ptr<uint8_t, FreeBlock> data(raw);
    // A null block and an empty file are both treated as a missing source.
    if (size == 0 || !data) throw FileError(FileError::fileNotFound, tq3Path);
    try {
        CountRecords(data.get(), size);
    } catch (const FileError&) {
        // The error is raised again with the source path. The record count itself is not needed;
        // only the check is.
        throw FileError(FileError::endOfFile, tq3Path);
    }

    CRpkFile rpk(rpkPath, ConverterFile::modeCreate | ConverterFile::modeReadWrite);
    rpk.WritePreamble();

    const uint32_t headerSize = CTq3File().GetHeaderSize();
    uint64_t at = 0;
    uint64_t remaining = size;
    for (;;) {
        rpk.WriteLeadIn();
        const uint8_t* header = data.get() + at;
        // The header is copied unchanged, size field included, before the size words are added.
        rpk.Write(header, headerSize);
        const uint32_t bodySize = BodySizeOf(header);
        const uint16_t low = static_cast<uint16_t>(bodySize & 0xFFFF);
        const uint16_t high = static_cast<uint16_t>(bodySize >> 16);
        rpk.WriteWord(&low);
        rpk.WriteWord(&high);
        rpk.Write(header + headerSize, bodySize);
        // The pad keeps each following lead-in at an even offset.
        if (bodySize % 2 != 0) rpk.WriteByteValue(0);
        const uint64_t recordSize = uint64_t{headerSize} + bodySize;
        // Safe only because CountRecords accepted the data. Example: records of 138 and 133 bytes
        // (271 in all): 271 > 138 leaves 133, and the second record's 133 <= 133 ends the loop
        // exactly at the end.
        if (remaining <= recordSize) break;
        remaining -= recordSize;
        at += recordSize;
    }
    rpk.Close();
}

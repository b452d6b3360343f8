#include "bitmap/CnvBin.h"

#include "core/ConverterError.h"
#include "core/ConverterState.h"
#include "core/FileUtil.h"
#include "core/MessageSink.h"
#include "writers/Tq3File.h"

#include "api/ConverterExports.h"

#include <algorithm>
#include <memory>
#include <new>

namespace {

// A piece stays in the cache between its read, its scan and its write.
constexpr uint32_t kPieceBytes = 128 * 1024;
constexpr uint32_t kProfileBuffer = 260; // the header reads the name into this many units

} // namespace

CCnvBin::CCnvBin(const std::u16string& sourcePath, CTq3File& file)
{
    try {
        // The messages of a source that cannot be opened, is empty or too large to
        // hold come first, as when it is read whole.
        const uint32_t length = CFileUtil::CheckWholeFile(sourcePath);
        file.WriteHeader();
        if (length > 0 && !CopyBody(sourcePath, length, file)) {
            // Nothing of a source that cannot be read whole is kept.
            file.Truncate(file.GetHeaderSize());
            ShowMessage(ReadErrorMessage(sourcePath));
        }
    } catch (const MemoryError&) {
        SetConverterLastError(kCnvErrMemory);
    } catch (const std::bad_alloc&) {
        SetConverterLastError(kCnvErrMemory);
    }
}

CCnvBin::~CCnvBin() = default;

bool CCnvBin::CopyBody(const std::u16string& sourcePath, uint32_t length, CTq3File& file)
{
    // Every byte of the piece is read before it is used: no need to clear it first.
    const std::unique_ptr<uint8_t[]> piece(new uint8_t[std::min(length, kPieceBytes)]);
    try {
        ConverterFile source(sourcePath, ConverterFile::modeRead | ConverterFile::shareDenyWrite);
        for (uint32_t left = length; left > 0;) {
            const uint32_t got = source.Read(piece.get(), std::min(left, kPieceBytes));
            if (got == 0) return false; // the file is shorter than it was
            database_.Feed(piece.get(), got);
            file.Write(piece.get(), got);
            left -= got;
        }
        // Bytes beyond the length read first are no part of the body, but the
        // profile is read from the whole file.
        copied_ = source.Read(piece.get(), 1) == 0;
    } catch (const FileError&) {
        return false;
    }
    return true;
}

bool CCnvBin::DatabaseName(std::u16string& name)
{
    std::u16string value;
    if (!copied_ || !database_.Answer(u"", value)) return false;
    name = value.substr(0, kProfileBuffer - 1);
    return true;
}

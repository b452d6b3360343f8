#include "bitmap/CnvBin.h"

#include "core/ConverterError.h"
#include "core/ConverterState.h"
#include "core/FileUtil.h"
#include "writers/Tq3File.h"

#include "platform/ConverterExports.h"

#include <cstdlib>
#include <memory>
#include <new>

namespace {

struct FreeBlock {
    void operator()(uint8_t* p) const { std::free(p); }
};

} // namespace

CCnvBin::CCnvBin(const std::u16string& sourcePath, CTq3File& file)
{
    try {
        uint8_t* raw = nullptr;
        const uint32_t length = CFileUtil::ReadWholeFile(sourcePath, &raw);
        const std::unique_ptr<uint8_t, FreeBlock> data(raw);
        file.WriteHeader();
        if (length > 0 && data) file.Write(data.get(), length);
    } catch (const MemoryError&) {
        SetConverterLastError(kCnvErrMemory);
    } catch (const std::bad_alloc&) {
        SetConverterLastError(kCnvErrMemory);
    }
}

CCnvBin::~CCnvBin() = default;

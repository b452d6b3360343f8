// The converter's extern "C" layer: argument conversion and the guarantee that no
// exception leaves the library. The work is done in ConversionFrame and
// ConverterInfo.
//
// Narrow forms take UTF-8 paths. A path that is not valid UTF-8, or longer than 259
// UTF-16 units once converted (the size of the buffers the narrow forms always
// had), is refused with last error 6 rather than cut or altered into another name.
#include "api/ConverterExports.h"

#include "frame/ConversionFrame.h"
#include "core/ConverterFile.h"
#include "frame/ConverterInfo.h"
#include "core/ConverterState.h"

#include <string>

namespace {

constexpr size_t kMaxNarrowPathUnits = 259;

using WideConversion = int32_t (*)(const std::u16string&, const std::u16string&);

bool WidenArgument(const char* text, std::u16string& wide)
{
    if (!text) {
        wide.clear();
        return true;
    }
    return ConverterFile::WideFromUtf8(text, wide) && wide.size() <= kMaxNarrowPathUnits;
}

std::u16string WideArgument(const char16_t* text) { return text ? std::u16string(text) : std::u16string(); }

int32_t FailWithOther() noexcept
{
    SetConverterLastError(kCnvErrOther);
    return 0;
}

int32_t RunWide(WideConversion conversion, const char16_t* source, const char16_t* destination) noexcept
{
    try {
        return conversion(WideArgument(source), WideArgument(destination));
    } catch (...) {
        return FailWithOther();
    }
}

int32_t RunNarrow(WideConversion conversion, const char* source, const char* destination) noexcept
{
    try {
        std::u16string wideSource;
        std::u16string wideDestination;
        if (!WidenArgument(source, wideSource) || !WidenArgument(destination, wideDestination)) return FailWithOther();
        return conversion(wideSource, wideDestination);
    } catch (...) {
        return FailWithOther();
    }
}

} // namespace

extern "C" {

int32_t Initialize(const char* /*text*/)
{
    // The text is not used; the program passes the build's code.
    return InitializeW(nullptr);
}

int32_t InitializeW(const char16_t* /*text*/)
{
    try {
        return InitializeConverter();
    } catch (...) {
        return 1;
    }
}

int32_t MvGetLastError(void) { return ConverterLastError(); }

int32_t GetKeyInfo(uint32_t index, int32_t kind, char* label, uint32_t* maxIndex)
{
    return KeyInfo(index, kind, label, maxIndex);
}

int32_t GetKeyInfoW(uint32_t index, int32_t kind, char16_t* label, uint32_t* maxIndex)
{
    return KeyInfoW(index, kind, label, maxIndex);
}

int32_t QueryInfo(int32_t type, int32_t argument, int32_t /*reserved*/)
{
    try {
        return QueryInfoAnswer(type, argument);
    } catch (...) {
        return 0;
    }
}

int32_t GetLYFFlag(void) { return 0xF00; }

int32_t CnvLyfToTq3(const char* source, const char* destination)
{
    return RunNarrow(ConvertLyfToTq3, source, destination);
}
int32_t CnvLyfToTq3W(const char16_t* source, const char16_t* destination)
{
    return RunWide(ConvertLyfToTq3, source, destination);
}
int32_t CnvCsvToTq3(const char* source, const char* destination)
{
    return RunNarrow(ConvertCsvToTq3, source, destination);
}
int32_t CnvCsvToTq3W(const char16_t* source, const char16_t* destination)
{
    return RunWide(ConvertCsvToTq3, source, destination);
}
int32_t CnvBmpToTq3(const char* source, const char* destination)
{
    return RunNarrow(ConvertBmpToTq3, source, destination);
}
int32_t CnvBmpToTq3W(const char16_t* source, const char16_t* destination)
{
    return RunWide(ConvertBmpToTq3, source, destination);
}
int32_t CnvVmtToTq3(const char* source, const char* destination)
{
    return RunNarrow(ConvertVmtToTq3, source, destination);
}
int32_t CnvVmtToTq3W(const char16_t* source, const char16_t* destination)
{
    return RunWide(ConvertVmtToTq3, source, destination);
}
int32_t CnvLyfToRpk(const char* source, const char* destination)
{
    return RunNarrow(ConvertLyfToRpk, source, destination);
}
int32_t CnvLyfToRpkW(const char16_t* source, const char16_t* destination)
{
    return RunWide(ConvertLyfToRpk, source, destination);
}
int32_t CnvTq3ToRpk(const char* source, const char* destination)
{
    return RunNarrow(ConvertTq3ToRpk, source, destination);
}
int32_t CnvTq3ToRpkW(const char16_t* source, const char16_t* destination)
{
    return RunWide(ConvertTq3ToRpk, source, destination);
}
int32_t CnvBinToTq3(const char* source, const char* destination)
{
    return RunNarrow(ConvertBinToTq3, source, destination);
}
int32_t CnvBinToTq3W(const char16_t* source, const char16_t* destination)
{
    return RunWide(ConvertBinToTq3, source, destination);
}

int32_t CnvTq3ToVmt(const char* /*source*/, const char* /*destination*/)
{
    // Opens neither file, so no path can make it fail.
    return ConvertTq3ToVmt({}, {});
}

int32_t CnvTq3ToVmtW(const char16_t* /*source*/, const char16_t* /*destination*/) { return ConvertTq3ToVmt({}, {}); }

} // extern "C"

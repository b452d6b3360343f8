// A CSV or BIN flow leaves nothing behind but the package: the converted template
// file lives in the temporary folder only while the flow runs.
//
// The build's packer assumes a 128-byte header. A template file with the older
// 64-byte header would come out of it as a package whose record the program's own
// reader refuses, so such a file is packed by the program's writer instead.
#include "operations/ConversionFlows.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/text/ByteSum.h"
#include "platform/text/Bytes.h"
#include "common/DebugLog.h"
#include "common/CommandLogLines.h"
#include "operations/OperationFrame.h"
#include "common/LibraryLoader.h"
#include "common/FileUtils.h"
#include "common/FileWrapper.h"
#include "operations/ConverterBridge.h"
#include "operations/PackageWriter.h"
#include "common/Tq3HeaderInfo.h"
#include "platform/files/TempFile.h"

namespace {

// errno as the failure logs print it, read at the moment of the log call.
unsigned LastError() { return static_cast<unsigned>(errno); }

// What the CSV and BIN flows differ in.
struct SourceKind {
    const char* extension;  // ".csv"
    const char* word;       // "csv", as the extension line names it
    const char* label;      // "CSV", as the path line names the source
    const char* exportName; // "CnvCsvToTq3"
    PfnConvert ConverterDll::*convert;
};

constexpr SourceKind kCsv{".csv", "csv", "CSV", "CnvCsvToTq3", &ConverterDll::CnvCsvToTq3};
constexpr SourceKind kBin{".bin", "bin", "BIN", "CnvBinToTq3", &ConverterDll::CnvBinToTq3};

// Steps run in a fixed order: extension check, build load, initialisation, conversion into a
// temporary template file, header stamping, then packing. The first failing step returns its code,
// and the later steps are skipped.
ResultCode ConvertToPackage(const SourceKind& kind, const std::string& source, const std::string& package, char series,
                            char model, int language)
{
    if (!HasFileExtension(source, kind.extension)) {
        return RefuseExtension(kind.word, source);
    }

    // converter is declared before tq3, so on return the temporary file object is destroyed first
    // and the build is unloaded after it.
    ScopedConverterDll converter;
    LibraryFailure failure;
    if (!converter.Load(series, model, &failure)) {
        WriteDebugLog("Error: Failed to load conversion DLL, error code:%u.", LastError());
        ReportLibraryNotLoaded(failure.path, failure.reason);
        return kResultConverterMissing;
    }
    // Initialisation runs before the temporary file is made, so a build that fails to start never
    // creates one.
    if (const ResultCode r = InitConversionDll(series, converter.Get(), model, language); r != kResultSuccess) {
        WriteDebugLog("*ERR - Failed to Initialize conversion DLL.");
        WriteDebugLog("       S = %d, M = %d, C = %d", series, model, language);
        WriteDebugLog("       %s = %s", kind.label, source.c_str());
        WriteDebugLog("       RPK = %s", package.c_str());
        return r;
    }

    // Beside the package: in the caller's private folder, where no other user can
    // replace it between the conversion and the packing.
    platform::TempFile tq3(platform::CreateUniqueFile(GetFileFolder(package), "beb", ".tmp"));
    if (tq3.Empty()) {
        WriteDebugLog("*ERR - Failed to create a temporary file.Error code:%u", LastError());
        return kResultInternalError;
    }

    // A build that loads may still lack this converter, so the member is checked for null before
    // the call.
    const PfnConvert convert = (*converter).*kind.convert;
    if (convert == nullptr) {
        WriteDebugLog("Error: %s isn't found in the conversion DLL", kind.exportName);
        return kResultConverterMissing;
    }
    // A return of 0 means the conversion failed; any other value counts as success.
    if (convert(source.c_str(), tq3.Path().c_str()) == 0) {
        WriteDebugLog("Error: Failed to run %s, error code:%u.", kind.exportName, LastError());
        return kResultRpkConversionFailed;
    }

    uint64_t written = 0;
    // The stamped time is the source's and not the temporary file's, so the package carries the
    // time the CSV or BIN data last changed.
    if (!platform::GetFileLastWriteTime(source, written)) {
        WriteDebugLog("Error: Failed to get file updated time.Error code:%u", LastError());
        return kResultRpkConversionFailed;
    }
    if (!UpdateTq3Header(tq3.Path(), series, model, platform::SplitFileTime(written))) {
        WriteDebugLog("Error: Failed to update the tq3 header.Error code:%u", LastError());
        return kResultRpkConversionFailed;
    }

    if (converter->CnvTq3ToRpk == nullptr) {
        WriteDebugLog("Error: CnvTq3ToRpk isn't found in the conversion DLL");
        return kResultConverterMissing;
    }
    if (converter->CnvTq3ToRpk(tq3.Path().c_str(), package.c_str()) == 0) {
        WriteDebugLog("Error: Failed to run CnvTq3ToRpk, error code:%u.", LastError());
        return kResultRpkConversionFailed;
    }
    return kResultSuccess;
}

// Byte 1 of a template file, 0 when it cannot be read.
uint8_t HeadSizeByte(const std::string& path)
{
    CFileWrapper file;
    if (!file.Open(path, 0, "rb")) return 0;
    uint8_t head[2] = {};
    // Only two bytes are read. A file that is shorter or will not open gives 0, which matches
    // neither header size, so the caller goes on to the build's packer.
    return std::fread(head, 1, sizeof head, file.GetFile()) == sizeof head ? head[1] : 0;
}

void LogTq3Paths(char series, char model, const std::string& tq3Path, const std::string& package)
{
    WriteDebugLog("       S = %d, M = %d, C = %d", series, model, 0);
    WriteDebugLog("       TQ3 = %s", tq3Path.c_str());
    WriteDebugLog("       RPK = %s", package.c_str());
}

// The file's length through an open stream; false when it cannot be told.
bool StreamLength(FILE* file, uint64_t* length)
{
    // Seeks to the end to measure the file, then back to the start, so the caller's next read
    // begins at byte 0.
    if (fseeko(file, 0, SEEK_END) != 0) return false;
    const off_t end = ftello(file);
    if (end < 0 || fseeko(file, 0, SEEK_SET) != 0) return false;
    *length = static_cast<uint64_t>(end);
    return true;
}

} // namespace

ResultCode CSV_to_RPK_By_Conversion_DLL(const std::string& source, std::string* package, char series, char model,
                                        int language)
{
    if (package == nullptr) return kResultInternalError;
    return ConvertToPackage(kCsv, source, *package, series, model, language);
}

ResultCode BIN_to_RPK_By_Conversion_DLL(const std::string& source, std::string* package, char series, char model,
                                        int language)
{
    if (package == nullptr) return kResultInternalError;
    return ConvertToPackage(kBin, source, *package, series, model, language);
}

ResultCode TQ3_to_RPK_By_Conversion_DLL(const std::string& tq3Path, const std::string& package,
                                        const std::string& deviceName, char series, char model)
{
    static const OperationFrameSpec spec =
        StepFrameSpec("Enter - TQ3_to_RPK_By_Conversion_DLL.", "Exit - TQ3_to_RPK.(lResult = ");
    return RunOperationFrame(FrameObjects{}, spec, [&](OperationScope&) -> ResultCode {
        ResultCode result = kResultSuccess;
        {
            // The converter lives in an inner block, so the build is unloaded before the lambda
            // returns its result.
            ScopedConverterDll converter;
            // Load is called without a failure report: here a missing build is not an error but a
            // reason to fall back to TQ3_to_RPK.
            if (!converter.Load(series, model)) {
                WriteDebugLog("*ERR - Failed to load conversion DLL. Instead, add a RPK header internally.");
                LogTq3Paths(series, model, tq3Path, package);
                result = TQ3_to_RPK(tq3Path, package, deviceName);
            } else if (HeadSizeByte(tq3Path) == kTq3HeadSize64) {
                WriteDebugLog("The conversion DLL packs 128-byte headers only. Instead, add a RPK header internally.");
                LogTq3Paths(series, model, tq3Path, package);
                result = TQ3_to_RPK(tq3Path, package, deviceName);
            } else if (const ResultCode r = InitConversionDll(series, converter.Get(), model, 0); r != kResultSuccess) {
                WriteDebugLog("*ERR - Failed to Initialize conversion DLL.");
                LogTq3Paths(series, model, tq3Path, package);
                result = r;
            } else if (converter->CnvTq3ToRpk(tq3Path.c_str(), package.c_str()) != 0) {
                WriteDebugLog("TQ3_to_RPK Succeeded.");
            } else {
                WriteDebugLog("*ERR - Failed to CnvTq3ToRpk.");
                LogTq3Paths(series, model, tq3Path, package);
                result = kResultRpkConversionFailed;
            }
        }
        return result;
    });
}

bool UpdateTq3Header(const std::string& tq3Path, char series, char model, platform::FileTime lastWrite)
{
    // A first, read-only look refuses a file under 64 bytes before it is opened for writing. A
    // file that will not open, or whose length cannot be told, counts as 0 and is refused the same
    // way.
    uint64_t measured = 0;
    {
        CFileWrapper probe;
        if (probe.Open(tq3Path, 0, "rb") && !StreamLength(probe.GetFile(), &measured)) measured = 0;
    }
    if (measured < 64) {
        WriteDebugLog("*ERR: TQ3 file size is not enough. File = %u", static_cast<unsigned>(measured));
        return false;
    }

    CFileWrapper file;
    // r+b opens for update without truncating, so the header can be rewritten in place.
    if (!file.Open(tq3Path, 0, "r+b")) {
        WriteDebugLog("*ERR: Failed to CreateFile.Error code:%u", LastError());
        return false;
    }
    FILE* stream = file.GetFile();
    uint64_t size = 0;
    if (!StreamLength(stream, &size)) {
        WriteDebugLog("*ERR: Failed to CreateFileMapping.Error code:%u", LastError());
        return false;
    }

    uint8_t header[kTq3HeadSize128] = {};
    // Reads up to 128 bytes; a file of 64 to 127 bytes is read short. At least two bytes are
    // needed, for the mark and the size byte.
    const size_t wanted = size < sizeof header ? static_cast<size_t>(size) : sizeof header;
    if (wanted < 2 || std::fread(header, 1, wanted, stream) != wanted) {
        WriteDebugLog("*ERR: Failed to MapViewOfFile.Error code:%u", LastError());
        return false;
    }
    if (header[0] != kTq3HeadMark || (header[1] != kTq3HeadSize128 && header[1] != kTq3HeadSize64)) {
        WriteDebugLog("*ERR: Invalid tq3 header, %x %x", static_cast<unsigned>(header[0]),
                      header[0] == kTq3HeadMark ? static_cast<unsigned>(header[1]) : 0u);
        return false;
    }
    // A file shorter than the header it announces has no body to sum; a body of
    // 4 GiB or more has no size the header can hold.
    const uint64_t headSize = header[1];
    // A 100-byte file announcing a 128-byte header is refused here, while one announcing 64 bytes
    // has a 36-byte body.
    if (size < headSize) {
        WriteDebugLog("*ERR: TQ3 file size is not enough. File = %u", static_cast<unsigned>(size));
        return false;
    }
    const uint64_t bodySize = size - headSize;
    if (bodySize > UINT32_MAX) {
        WriteDebugLog("*ERR: TQ3 file is too large. File = %llu", static_cast<unsigned long long>(size));
        return false;
    }

    // The body is read in 64 KiB chunks so a large file is never held whole. The chunk sums are
    // added in a uint16_t, so the total wraps modulo 65536.
    uint16_t sum = 0;
    if (fseeko(stream, static_cast<off_t>(headSize), SEEK_SET) != 0) {
        WriteDebugLog("*ERR: Failed to MapViewOfFile.Error code:%u", LastError());
        return false;
    }
    std::vector<uint8_t> chunk(64 * 1024);
    for (uint64_t left = bodySize; left > 0;) {
        const size_t n = left < chunk.size() ? static_cast<size_t>(left) : chunk.size();
        if (std::fread(chunk.data(), 1, n, stream) != n) {
            WriteDebugLog("*ERR: Failed to MapViewOfFile.Error code:%u", LastError());
            return false;
        }
        sum = static_cast<uint16_t>(sum + platform::ByteSum16(chunk.data(), n));
        left -= n;
    }

    // Only bytes 2-3, 6-7, 12-27 and 48-63 change; every other byte of the header is written back
    // as it was read.
    header[2] = static_cast<uint8_t>(series);
    header[3] = static_cast<uint8_t>(model);
    WriteLe16(header + 6, 0x0200);
    WriteLe16(header + 12, 0);
    WriteLe16(header + 14, sum);
    // The body size fits in 32 bits because larger bodies were refused above.
    WriteLe32(header + 16, static_cast<uint32_t>(bodySize));
    WriteLe32(header + 20, lastWrite.low);
    WriteLe32(header + 24, lastWrite.high);
    for (size_t i = 48; i < 64; ++i) header[i] = 0;

    // Only headSize bytes are written back, so a 64-byte header does not spill into the body. The
    // flush makes a write error show here rather than when the file closes.
    if (fseeko(stream, 0, SEEK_SET) != 0 || std::fwrite(header, 1, headSize, stream) != headSize ||
        std::fflush(stream) != 0) {
        WriteDebugLog("*ERR: Failed to write the tq3 header.Error code:%u", LastError());
        return false;
    }
    return true;
}

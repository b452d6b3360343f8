// Packages built on disk for the user: a CSV database or a raw data file converted
// through the printer's converter build, or a template-data file packed by the
// build or, without one, by the program itself. Every package is built in the
// temporary folder and then copied into the working directory, named after its
// source with ".rpk" (items.csv -> items.rpk).
//
// A temporary package is built in a folder of its own, made new under a unique
// "beb" name of the temporary folder and reached only through its descriptor: the
// package, the template file of a conversion and the package the build writes by
// path all lie where no other user can put a link or a file of theirs, also when
// the temporary folder lacks the sticky bit. No ".tmp" placeholder is left behind.
//
// Before a package is handed to the user it is read back through the package
// reader that /send_rpk: uses: a package the program would refuse to send is no
// package to save.
#include <string>
#include <vector>

#include "common/DebugLog.h"
#include "common/CommandLogLines.h"
#include "common/FileUtils.h"
#include "common/FileWrapper.h"
#include "common/SavedFile.h"
#include "operations/ConversionFlows.h"
#include "operations/DeviceSupport.h"
#include "operations/PrinterOperations.h"
#include "operations/RpkReader.h"
#include "operations/Tq3Reader.h"
#include "platform/process/Diagnostic.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFile.h"

namespace {

// Where a package for `source` is built inside the private folder.
std::string PackageIn(const platform::PrivateTempFolder& work, const std::string& source)
{
    return work.PathOf(GetFileBaseName(source) + ".rpk");
}

// Copies the package into the working directory under the source's name with
// ".rpk"; 0 when that fails (its cause is on standard error).
ResultCode PlacePackage(const std::string& package, const std::string& source, std::string* saved)
{
    return SaveFileForUser(package, GetFileBaseName(source) + ".rpk", saved, nullptr) ? kResultSuccess
                                                                                      : kResultInternalError;
}

unsigned Hex(ResultCode r) { return static_cast<unsigned>(r); }

} // namespace

ResultCode CPrinterOperations::SaveRpk(const std::string& path, int language)
{
    static const OperationFrameSpec spec = [] {
        OperationFrameSpec s = StepFrameSpec("Start - SaveRpk.", "End - SaveRpk (lResult = ");
        s.clearCacheOnFailure = false;
        return s;
    }();
    return RunFrame(spec, [&](OperationScope&) -> ResultCode {
        savedFilePath.clear();
        ResultCode result = kResultExtensionNotSupported;
        if (HasFileExtension(path, ".csv")) {
            result = SaveCsvRpk(path, language);
        } else if (HasFileExtension(path, ".bin")) {
            result = SaveBinRpk(path);
        } else if (HasFileExtension(path, ".tq3")) {
            result = SaveTq3Rpk(path);
        }
        return result;
    });
}

ResultCode CPrinterOperations::SaveBinRpk(const std::string& path)
{
    static const OperationFrameSpec spec = [] {
        OperationFrameSpec s;
        s.name = OperationName::SaveBinRpk;
        s.startLine = "Start - SaveBinRpk.";
        s.endPrefix = "End - SaveBinRpk (lResult = ";
        s.deviceCheck = DeviceCheck::First;
        s.clearCacheOnFailure = false;
        return s;
    }();
    return RunFrame(spec, [&](OperationScope&) -> ResultCode {
        if (!FileExists(path)) return kResultFileNotFound;
        if (!HasFileExtension(path, ".bin")) return kResultExtensionNotSupported;

        PrintLine("Prepairing RPK file.");
        platform::PrivateTempFolder work;
        std::string package;
        if (const ResultCode r = ConvertFileToRPKFile(path, &work, &package, 0); r != kResultSuccess) return r;
        if (const ResultCode r = CheckBuiltPackage(package, path); r != kResultSuccess) return r;
        return PlacePackage(package, path, &savedFilePath);
    });
}

ResultCode CPrinterOperations::SaveCsvRpk(const std::string& path, int language)
{
    static const OperationFrameSpec spec = [] {
        OperationFrameSpec s;
        s.name = OperationName::SaveCsvRpk;
        s.endPrefix = "Exit - SaveCsvRpk (lResult = ";
        s.deviceCheck = DeviceCheck::First;
        s.clearCacheOnFailure = false;
        return s;
    }();
    WriteDebugLog("Enter - SaveCsvRpk.(%s)", path.c_str());
    return RunFrame(spec, [&](OperationScope&) -> ResultCode {
        if (!FileExists(path)) return kResultFileNotFound;
        if (!HasFileExtension(path, ".csv")) return kResultExtensionNotSupported;

        platform::PrivateTempFolder work;
        std::string package;
        if (const ResultCode r = ConvertFileToRPKFile(path, &work, &package, language); r != kResultSuccess) return r;
        PrintLine("Prepairing RPK file.");
        if (const ResultCode r = CheckBuiltPackage(package, path); r != kResultSuccess) return r;
        return PlacePackage(package, path, &savedFilePath);
    });
}

ResultCode CPrinterOperations::SaveTq3Rpk(const std::string& path)
{
    static const OperationFrameSpec spec = [] {
        OperationFrameSpec s;
        s.name = OperationName::SaveTq3Rpk;
        s.endPrefix = "Exit - SaveTq3Rpk.(lResult = ";
        s.deviceCheck = DeviceCheck::First;
        s.clearCacheOnFailure = false;
        return s;
    }();
    WriteDebugLog("Enter - SaveTq3Rpk");
    WriteDebugLog("  Path = %s", path.c_str());
    return RunFrame(spec, [&](OperationScope&) -> ResultCode {
        char deviceSeries = 0;
        char deviceModel = 0;
        if (const ResultCode r = status->QuerySeriesAndModelCode(&deviceSeries, &deviceModel); r != kResultSuccess) {
            WriteDebugLog("*ERR - Failed to QuerySeriesAndModelCode. %x", Hex(r));
            return r;
        }
        std::string deviceName;
        if (const ResultCode r = status->QueryDeviceName(&deviceName); r != kResultSuccess) {
            WriteDebugLog("*ERR - Failed to QueryDeviceName. %x", Hex(r));
            return r;
        }
        if (!FileExists(path)) {
            WriteDebugLog("*ERR - Failed to check existance of TQ3. %x", static_cast<unsigned>(kResultFileNotFound));
            return kResultFileNotFound;
        }
        if (!HasFileExtension(path, ".tq3")) {
            return RefuseExtension("TQ3", GetFileExtension(path));
        }
        // A folder, a pipe or a device cannot be opened as a template file.
        if (!RegularFileExists(path)) {
            WriteDebugLog("*ERR - Failed to open the file.");
            return kResultFileNotOpened;
        }

        PackageRead read;
        if (const ResultCode r = ReadTq3FileHeaderFor(deviceSeries, deviceModel, path, &read); r != kResultSuccess) {
            return r;
        }

        PrintLine("Prepairing RPK file.");
        const platform::PrivateTempFolder work = platform::PrivateTempFolder::Create("beb");
        if (work.Empty()) {
            WriteDebugLog("*ERR - Failed to create a temporary file.");
            return kResultInternalError;
        }
        const std::string package = PackageIn(work, path);
        if (const ResultCode r = TQ3_to_RPK_By_Conversion_DLL(path, package, deviceName, deviceSeries, deviceModel);
            r != kResultSuccess) {
            return r;
        }
        if (const ResultCode r = CheckBuiltPackage(package, path); r != kResultSuccess) return r;
        return PlacePackage(package, path, &savedFilePath);
    });
}

ResultCode CPrinterOperations::CheckBuiltPackage(const std::string& package, const std::string& source)
{
    PackageRead read;
    const ResultCode r = DropCacheOnFailure(ReadRpkFile(package, &read));
    if (r == kResultSuccess) return r;
    WriteDebugLog("*ERR - The package built of %s does not read back. %x", source.c_str(), Hex(r));
    platform::ReportCause(source, r == kResultBadFileHeader
                                      ? "the package made of it would be refused when sent: its template records do "
                                        "not fill it as their headers say"
                                      : "the package made of it cannot be read back");
    return r;
}

ResultCode CPrinterOperations::ConvertFileToRPKFile(const std::string& source, platform::PrivateTempFolder* work,
                                                    std::string* package, int language)
{
    static const OperationFrameSpec spec =
        StepFrameSpec("Start - ConvertFileToRPKFile.", "End - ConvertFileToRPKFile (lResult = ");
    return RunFrame(spec, [&](OperationScope&) -> ResultCode {
        const ResultCode result = [&]() -> ResultCode {
            {
                CFileWrapper file;
                if (!file.Open(source, 0, "rb")) {
                    WriteDebugLog("*ERR - Failed to open the file.");
                    return kResultFileNotOpened;
                }
                off_t end = -1;
                if (fseeko(file.GetFile(), 0, SEEK_END) == 0) end = ftello(file.GetFile());
                if (end <= 2) {
                    WriteDebugLog("*ERR - The file size is too small to convert.(Size=%d)",
                                  static_cast<int>(end < 0 ? 0 : end));
                    return kResultRpkConversionFailed;
                }
            }
            if (status == nullptr || work == nullptr || package == nullptr) return kResultPortNotOpened;

            char series = 0;
            char model = 0;
            if (const ResultCode r = status->QuerySeriesAndModelCode(&series, &model); r != kResultSuccess) return r;

            *work = platform::PrivateTempFolder::Create("beb");
            if (work->Empty()) {
                WriteDebugLog("*ERR - Failed to create a temporary file.");
                return kResultInternalError;
            }
            // The caller's to remove afterwards, whatever the result.
            *package = PackageIn(*work, source);
            ResultCode converted = kResultExtensionNotSupported;
            if (HasFileExtension(source, ".csv")) {
                converted = CSV_to_RPK_By_Conversion_DLL(source, package, series, model, language);
            } else if (HasFileExtension(source, ".bin")) {
                converted = BIN_to_RPK_By_Conversion_DLL(source, package, series, model, language);
            }
            return converted;
        }();
        return result;
    });
}

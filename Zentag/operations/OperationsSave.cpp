// Packages built on disk for the user: a CSV database or a raw data file converted
// through the printer's converter build, or a template-data file packed by the
// build or, without one, by the program itself. Every package is built in the
// temporary folder and then copied into the working directory, named after its
// source with ".rpk" (items.csv -> items.rpk).
//
// A temporary package gets its own unique "beb<unique>.rpk" name, created
// exclusively in the temporary folder, rather than a ".tmp" placeholder renamed by
// text: no empty placeholder is left behind, and no folder name that happens to
// hold ".tmp" is rewritten. Whether the package already is the saved file is judged
// by the file itself, not by comparing folder names without case, which on this
// file system can name two different folders.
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
#include "platform/Paths.h"
#include "platform/TempFile.h"

namespace {

// A new empty package file in the temporary folder; empty on failure.
std::string NewTemporaryPackage() { return platform::CreateUniqueFile(platform::GetTempFolder(), "beb", ".rpk"); }

// How a package ended up.
enum class Placement { AlreadyThere, Copied, Failed };

// Copies the temporary package into the working directory under the source's name
// with ".rpk". The temporary file is removed afterwards unless it is the saved file
// itself.
Placement PlacePackage(platform::TempFile& package, const std::string& source, std::string* saved)
{
    bool copied = false;
    const bool ok = SaveFileForUser(package.Path(), GetFileBaseName(source) + ".rpk", saved, &copied);
    if (ok && !copied) {
        package.Release();
        return Placement::AlreadyThere;
    }
    package.Remove();
    return ok ? Placement::Copied : Placement::Failed;
}

ResultCode PlacementResult(Placement placement)
{
    return placement == Placement::Failed ? kResultInternalError : kResultSuccess;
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
        std::string packagePath;
        const ResultCode converted = ConvertFileToRPKFile(path, &packagePath, 0);
        platform::TempFile package(packagePath);
        if (converted != kResultSuccess) return converted;
        return PlacementResult(PlacePackage(package, path, &savedFilePath));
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
    return RunFrame(spec, [&](OperationScope& scope) -> ResultCode {
        if (!FileExists(path)) return kResultFileNotFound;
        if (!HasFileExtension(path, ".csv")) return kResultExtensionNotSupported;

        std::string packagePath;
        const ResultCode converted = ConvertFileToRPKFile(path, &packagePath, language);
        platform::TempFile package(packagePath);
        if (converted != kResultSuccess) return converted;
        PrintLine("Prepairing RPK file.");

        const Placement placement = PlacePackage(package, path, &savedFilePath);
        if (placement == Placement::AlreadyThere) scope.SetEndPrefix("End - SaveCsvRpk (lResult = ");
        return PlacementResult(placement);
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
    return RunFrame(spec, [&](OperationScope& scope) -> ResultCode {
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

        std::vector<Tq3HeaderInfo> records;
        int restart = 0;
        int reconnect = 0;
        char country = '0';
        if (const ResultCode r =
                ReadTq3FileHeaderFor(deviceSeries, deviceModel, path, &records, &restart, &reconnect, &country);
            r != kResultSuccess) {
            return r;
        }

        PrintLine("Prepairing RPK file.");
        platform::TempFile package(NewTemporaryPackage());
        if (package.Empty()) {
            WriteDebugLog("*ERR - Failed to create a temporary file.");
            return kResultInternalError;
        }
        if (const ResultCode r =
                TQ3_to_RPK_By_Conversion_DLL(path, package.Path(), deviceName, deviceSeries, deviceModel);
            r != kResultSuccess) {
            return r;
        }

        const Placement placement = PlacePackage(package, path, &savedFilePath);
        if (placement == Placement::AlreadyThere) scope.SetEndPrefix("End - SaveTq3Rpk.(lResult = ");
        return PlacementResult(placement);
    });
}

ResultCode CPrinterOperations::ConvertFileToRPKFile(const std::string& source, std::string* package, int language)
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
            if (status == nullptr || package == nullptr) return kResultPortNotOpened;

            char series = 0;
            char model = 0;
            if (const ResultCode r = status->QuerySeriesAndModelCode(&series, &model); r != kResultSuccess) return r;

            *package = NewTemporaryPackage();
            if (package->empty()) {
                WriteDebugLog("*ERR - Failed to create a temporary file.");
                return kResultInternalError;
            }
            // Owned here while the conversion runs (a stopped run removes it), the
            // caller's to delete afterwards.
            platform::TempFile converting(*package);
            ResultCode converted = kResultExtensionNotSupported;
            if (HasFileExtension(source, ".csv")) {
                converted = CSV_to_RPK_By_Conversion_DLL(source, package, series, model, language);
            } else if (HasFileExtension(source, ".bin")) {
                converted = BIN_to_RPK_By_Conversion_DLL(source, package, series, model, language);
            }
            converting.Release();
            return converted;
        }();
        return result;
    });
}

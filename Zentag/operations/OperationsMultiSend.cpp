// The sends that unpack, convert or combine files before they hand them to the sends
// of one file: a zipped set of template files (unzipped into a private folder of the
// temporary folder and sent one by one), a CSV database (converted into a package
// by the printer's converter build) and a list of files of mixed kinds (all checked
// first, then sent one after another).
//
// The extraction folder is made new under a unique "beb" name of the temporary folder
// in one exclusive step (never one that someone planted under that name), is reached
// only through its descriptor afterwards (its name in a shared folder may be taken
// over), and is removed with everything in it when the operation ends: nothing of a
// run stays, and a run that cannot remove it says so.
#include <cerrno>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "connections/StatusBlock.h"
#include "common/DebugLog.h"
#include "common/CommandLogLines.h"
#include "common/FileUtils.h"
#include "common/FileWrapper.h"
#include "operations/DeviceSupport.h"
#include "common/WholeFile.h"
#include "operations/PrinterOperations.h"
#include "operations/UnzipBridge.h"
#include "platform/process/Clock.h"
#include "platform/process/Diagnostic.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFile.h"

namespace {

// Between two files of a list the printer gets up to a minute to answer again.
constexpr uint64_t kReadyWaitMs = 60000;
constexpr uint32_t kReadyPollMs = 3000;

bool HasAnyExtension(const std::string& path, std::initializer_list<const char*> wanted)
{
    for (const char* extension : wanted) {
        if (HasFileExtension(path, extension)) return true;
    }
    return false;
}

std::string FileName(const std::string& path) { return GetFileBaseName(path) + GetFileExtension(path); }

// The kinds of file that go only through a print queue on a USB port.
bool NeedsUsbQueue(const std::string& path) { return HasAnyExtension(path, {".tqz", ".tq3", ".ttf", ".otf"}); }

// Asks the printer for a fresh status until it answers, for at most a minute; the
// caller goes on either way.
void WaitUntilPrinterAnswers(IStatus& status)
{
    const uint64_t start = platform::TickCountMs();
    uint8_t block[StatusBlock::kSize] = {};
    while (status.QueryTrStatus(block) != kResultSuccess && platform::TickCountMs() - start < kReadyWaitMs) {
        WriteDebugLog("Not responded. Try again after 3 sec.");
        platform::SleepMs(kReadyPollMs);
    }
}

} // namespace

ResultCode CPrinterOperations::SendTqz(const std::string& path, bool checkCountry)
{
    static const OperationFrameSpec spec = [] {
        OperationFrameSpec s;
        s.name = OperationName::SendTqz;
        s.endPrefix = "Exit - SendTqz (lResult = ";
        s.accept114 = true;
        s.deviceCheck = DeviceCheck::InSteps;
        return s;
    }();
    WriteDebugLog("Enter - SendTqz.(%s)", path.c_str());
    return RunFrame(spec, [&](OperationScope& scope) -> ResultCode {
        // Template files go only through a print queue.
        if (port->IsLanPort()) {
            WriteDebugLog("*ERR - Tqz file not support Lan.");
            return kResultInterfaceNotSupported;
        }
        if (const ResultCode r = scope.CheckDevice(); r != kResultSuccess) return r;

        if (!FileExists(path)) {
            WriteDebugLog("*ERR - Tqz file not found.(%s)", path.c_str());
            return kResultFileNotFound;
        }
        // Held open until the operation ends.
        CFileWrapper archive;
        if (!archive.Open(path, 0, "rb")) {
            WriteDebugLog("*ERR - Failed to open the file.");
            return kResultFileNotOpened;
        }
        if (!HasFileExtension(path, ".tqz")) {
            WriteDebugLog("*ERR - File extension is not tqz.(%s)", path.c_str());
            return kResultExtensionNotSupported;
        }

        platform::PrivateTempFolder folder = platform::PrivateTempFolder::Create("beb");
        if (folder.Empty()) {
            WriteDebugLog("*ERR - Failed to create a directory to extract.(%s)", folder.Location().c_str());
            return kResultUnzipFailed;
        }
        // Removed with its content whatever happens from here on; a removal that
        // fails is said, and the operation does not succeed with its folder left.
        ResultCode result = SendExtractedTemplates(path, folder, checkCountry);
        const std::string location = folder.Location();
        if (!folder.Remove()) {
            const int error = errno;
            WriteDebugLog("*ERR - Failed to remove the extracted files.(%s)", location.c_str());
            platform::ReportCause("cannot remove " + location, platform::SystemErrorText(error));
            if (result == kResultSuccess) result = kResultUnzipFailed;
        }
        return result;
    });
}

ResultCode CPrinterOperations::SendExtractedTemplates(const std::string& path, const platform::PrivateTempFolder& work,
                                                      bool checkCountry)
{
    const std::string folder = work.PathOf(".");
    bool libraryLoaded = false;
    if (!UnzipToFolder(path, folder, &libraryLoaded)) {
        WriteDebugLog("*ERR - Failed to unzip.(%s)", work.Location().c_str());
        return libraryLoaded ? kResultUnzipFailed : kResultUnzipMissing;
    }

    const std::vector<std::string> templates = FindFilesByExtension(folder, "tq3");
    const int count = static_cast<int>(templates.size());
    const std::string archiveName = FileName(path);
    for (int i = 0; i < count; ++i) {
        const std::string& name = templates[static_cast<size_t>(i)];
        WriteDebugLog("SendTq3 File - %d/%d", i, count);
        transfer.SetFileLabel(archiveName + "  ---  " + GetFileBaseName(name));
        std::string member = folder;
        member += '/';
        member += name;
        if (const ResultCode r = SendTq3(member, checkCountry); r != kResultSuccess) {
            WriteDebugLog("*ERR - Failed to SendTq3.(%d)", static_cast<int>(r));
            status->ClearStatusCache();
            return r;
        }
    }
    WriteDebugLog("Succeeded.");
    return kResultSuccess;
}

ResultCode CPrinterOperations::SendCsv(const std::string& path, int language)
{
    static const OperationFrameSpec spec = [] {
        OperationFrameSpec s;
        s.name = OperationName::SendCsv;
        s.endPrefix = "Exit - SendCsv (lResult = ";
        s.deviceCheck = DeviceCheck::First;
        return s;
    }();
    WriteDebugLog("Enter - SendCsv.(%s)", path.c_str());
    return RunFrame(spec, [&](OperationScope&) -> ResultCode {
        if (!FileExists(path)) return kResultFileNotFound;
        {
            CFileWrapper file;
            if (!file.Open(path, 0, "rb")) {
                WriteDebugLog("*ERR - Failed to open the file.");
                return kResultFileNotOpened;
            }
        }
        if (!HasFileExtension(path, ".csv")) {
            return RefuseExtension("csv", path);
        }
        transfer.SetFileLabel(FileName(path));

        // Whatever the conversion left in its folder goes when the operation ends.
        platform::PrivateTempFolder work;
        std::string package;
        const ResultCode converted = ConvertFileToRPKFile(path, &work, &package, language);
        if (converted != kResultSuccess) return converted;
        return SendRpk(package, true);
    });
}

ResultCode CPrinterOperations::SendFiles(const std::vector<std::string>& paths, bool checkCountry, bool usbConnection)
{
    // The operations called for the files make the device checks and drop the
    // status cache on their own failures.
    static const OperationFrameSpec spec = [] {
        OperationFrameSpec s;
        s.name = "SendFiles";
        s.startLine = "Start - SendFiles.";
        s.endPrefix = "End - SendFiles (lResult = ";
        s.deviceCheck = DeviceCheck::None;
        s.clearCacheOnFailure = false;
        return s;
    }();
    return RunFrame(spec, [&](OperationScope& scope) -> ResultCode {
        const std::string total = std::to_string(paths.size());
        // A list that names nothing is a mistake of the caller, not a job done.
        if (paths.empty()) {
            WriteDebugLog("*ERR - The file list names no file.");
            scope.SkipEndLine();
            return kResultFileNotFound;
        }

        // Every file is checked before the first is sent.
        for (size_t i = 0; i < paths.size(); ++i) {
            const std::string& path = paths[i];
            const std::string line = "--- CheckFile    " + std::to_string(i + 1) + "/" + total;
            ResultCode refusal = kResultSuccess;
            // A folder, a pipe or a device is no file to send.
            if (!RegularFileExists(path)) {
                refusal = kResultFileNotFound;
            } else {
                transfer.SetFileLabel(FileName(path));
                if (NeedsUsbQueue(path)) {
                    if (!usbConnection) refusal = kResultInterfaceNotSupported;
                } else if (!HasAnyExtension(path, {".csv", ".bin", ".rpk"})) {
                    refusal = kResultExtensionNotSupported;
                }
                if (refusal == kResultSuccess && RefuseTooLargeToSend(path)) refusal = kResultFileNotOpened;
            }
            if (refusal != kResultSuccess) {
                PrintLine(line + "    lResult = " + std::to_string(refusal));
                scope.SkipEndLine();
                return refusal;
            }
            PrintLine(line + "    Succeeded");
        }

        int sent = 0;
        for (const std::string& path : paths) {
            // Gone since the check: skipped, and not counted.
            if (!FileExists(path)) continue;
            transfer.SetFileLabel(FileName(path));
            if (sent > 0) WaitUntilPrinterAnswers(*status);

            ResultCode result = kResultExtensionNotSupported;
            if (HasFileExtension(path, ".csv")) {
                result = SendCsv(path, 0);
            } else if (HasFileExtension(path, ".bin")) {
                result = SendBin(path);
            } else if (HasFileExtension(path, ".rpk")) {
                result = SendRpk(path, checkCountry);
            } else if (HasFileExtension(path, ".tqz")) {
                result = SendTqz(path, checkCountry);
            } else if (HasFileExtension(path, ".tq3")) {
                result = SendTq3(path, checkCountry);
            } else if (HasAnyExtension(path, {".ttf", ".otf"})) {
                // A copy: the font operation must not see the label change under it.
                const std::string fontName = transfer.FileLabel();
                result = SendFont(path, -1, fontName);
            }

            ++sent;
            const std::string line = "--- End - SendFile    " + std::to_string(sent) + "/" + total;
            if (result != kResultSuccess) {
                PrintLine(line + "    lResult = " + std::to_string(result));
                return result;
            }
            PrintLine(line + "    Succeeded");
        }
        // Every file went before its turn: nothing reached the printer, which is no
        // success.
        if (sent == 0) {
            WriteDebugLog("*ERR - No listed file was left to send.");
            status->ClearStatusCache();
            return kResultFileNotFound;
        }
        return kResultSuccess;
    });
}

// The sends of one file unchanged: a raw data file, a transfer package and one
// template-data file. Each checks its file, verifies it against the printer where
// the format allows, puts the printer into raster mode and hands the file to the
// transfer (OperationsTransfer.cpp).
//
// A package that carries no country code of its own (a restart record that names
// none) starts from the character '0', as a template-data file does, so that the
// country check skips it instead of comparing the printer's code with a 0 byte.
#include <string>
#include <vector>

#include "common/DebugLog.h"
#include "common/CommandLogLines.h"
#include "common/FileUtils.h"
#include "common/FileWrapper.h"
#include "common/WholeFile.h"
#include "operations/DataBuffer.h"
#include "operations/DeviceSupport.h"
#include "operations/PrinterOperations.h"
#include "operations/RpkReader.h"
#include "operations/Tq3Reader.h"

namespace {

// ESC i a 0x01: raster mode. ESC i F t 0x01 0x3C: longer time-out, for files whose
// records make the printer restart.
constexpr uint8_t kRasterMode[] = {0x1B, 0x69, 0x61, 0x01};
constexpr uint8_t kTimeoutExtension[] = {0x1B, 0x69, 0x46, 0x74, 0x01, 0x3C};

constexpr int kVireonFirmwarePath = 0;
constexpr int kVireonOctetStream = 1;

// The command block sent before a package or template-data file; false when it
// could not be built.
bool BuildCommandBlock(bool restart, CDataBuffer* block)
{
    if (!block->Append(kRasterMode, sizeof kRasterMode)) return false;
    return !restart || block->Append(kTimeoutExtension, sizeof kTimeoutExtension);
}

unsigned Hex(char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)); }

} // namespace

ResultCode CPrinterOperations::SendBin(const std::string& path)
{
    static const OperationFrameSpec spec = [] {
        OperationFrameSpec s;
        s.name = OperationName::SendBin;
        s.startLine = "Start - SendBin.";
        s.endPrefix = "End - SendBin (lResult = ";
        s.deviceCheck = DeviceCheck::InSteps;
        return s;
    }();
    return RunFrame(spec, [&](OperationScope& scope) -> ResultCode {
        if (!FileExists(path)) return kResultFileNotFound;
        if (!HasFileExtension(path, ".bin")) {
            return RefuseExtension("bin", path);
        }
        if (RefuseTooLargeToSend(path)) return kResultFileNotOpened;
        if (const ResultCode r = scope.CheckDevice(); r != kResultSuccess) return r;

        PrintLine("Transferring " + GetFileBaseName(path) + GetFileExtension(path));
        if (const ResultCode r = transfer.CheckVireonCommunication(); r != kResultSuccess) {
            WriteDebugLog("*ERR - Failed to CheckVireonCommunication. %ld", static_cast<long>(r));
            return r;
        }
        return HttpTransferOn() ? transfer.VireonSendFile(path) : transfer.SendFileCommon(path, firmwarePort, false);
    });
}

ResultCode CPrinterOperations::SendRpk(const std::string& path, bool checkCountry)
{
    static const OperationFrameSpec spec = [] {
        OperationFrameSpec s;
        s.name = OperationName::SendRpk;
        s.startLine = "Enter - SendRpk";
        s.endPrefix = "Exit - SendRpk.(lResult = ";
        s.deviceCheck = DeviceCheck::First;
        return s;
    }();
    return RunFrame(spec, [&](OperationScope&) -> ResultCode {
        if (!FileExists(path)) {
            WriteDebugLog("*ERR - RPK file is not found.");
            WriteDebugLog("       Path = %s", path.c_str());
            return kResultFileNotFound;
        }
        if (!HasFileExtension(path, ".rpk")) {
            WriteDebugLog("*ERR - The file extension is not rpk.");
            WriteDebugLog("       Path = %s", path.c_str());
            return kResultExtensionNotSupported;
        }

        // Read once: the package that is checked here is the one that is sent.
        CWholeFile package;
        PackageRead read;
        if (const ResultCode r = DropCacheOnFailure(ReadRpkFile(path, &read, &package)); r != kResultSuccess) {
            WriteDebugLog("*ERR - Failed to analyze RPK.");
            WriteDebugLog("       Path = %s", path.c_str());
            return r;
        }
        if (const ResultCode r = VerifyDeviceCodeOrName(read.modelName); r != kResultSuccess) {
            WriteDebugLog("*ERR - Failed to VerifyDeviceCodeOrName.(RPK:%s)", read.modelName.c_str());
            return r;
        }
        if (const ResultCode r = transfer.VerifySeriesAndModelCode(read.series, read.model); r != kResultSuccess) {
            WriteDebugLog("*ERR - Failed to VerifySeriesAndModelCode.(S:%d,M:%d)", read.series, read.model);
            return r;
        }
        if (read.restart != 0 && checkCountry) {
            if (const ResultCode r = transfer.VerifyCountryCode(read.country); r != kResultSuccess) {
                WriteDebugLog("*ERR - Failed to VerifyCountryCode.(RPK Code: %x)", Hex(read.country));
                return r;
            }
        }
        if (const ResultCode r = transfer.CheckVireonCommunication(); r != kResultSuccess) {
            WriteDebugLog("*ERR - Failed to CheckVireonCommunication. %ld", static_cast<long>(r));
            return r;
        }

        CDataBuffer block;
        if (!BuildCommandBlock(read.restart != 0, &block)) return kResultInternalError;
        WriteDebugLog("Start to send Raster Mode Command%s.",
                      read.restart != 0 ? " and Timeout Extension Command" : "");
        const ResultCode sent = HttpTransferOn()
                                    ? vireon->Send(kVireonFirmwarePath, kVireonOctetStream, block.Data(), block.Size())
                                    : transfer.SendDataCommon(block.Data(), block.Size(), firmwarePort, false);
        if (sent != kResultSuccess) {
            WriteDebugLog("*ERR - Failed to SendDataCommon.");
            return sent;
        }

        WriteDebugLog("Start to send and verify a rpk file.");
        if (const ResultCode r = transfer.SendFirmDataAndVerifyResult(path, read.restart, read.reconnect, &read.records,
                                                                      false, &package);
            r != kResultSuccess) {
            WriteDebugLog("*ERR - Failed to SendFirmDataAndVerifyResult.");
            return r;
        }
        return kResultSuccess;
    });
}

ResultCode CPrinterOperations::SendTq3(const std::string& path, bool checkCountry)
{
    static const OperationFrameSpec spec = [] {
        OperationFrameSpec s;
        s.name = OperationName::SendTq3;
        s.endPrefix = "Exit - SendTq3.(lResult = ";
        s.accept114 = true;
        s.deviceCheck = DeviceCheck::InSteps;
        return s;
    }();
    WriteDebugLog("Enter - SendTq3");
    WriteDebugLog("  Path = %s", path.c_str());
    return RunFrame(spec, [&](OperationScope& scope) -> ResultCode {
        // Template-data files go only through a print queue.
        if (port->IsLanPort()) {
            WriteDebugLog("*ERR - Tq3 file not support Lan.");
            return kResultInterfaceNotSupported;
        }
        if (const ResultCode r = scope.CheckDevice(); r != kResultSuccess) return r;

        char deviceSeries = 0;
        char deviceModel = 0;
        if (const ResultCode r = status->QuerySeriesAndModelCode(&deviceSeries, &deviceModel); r != kResultSuccess) {
            WriteDebugLog("*ERR - Failed to QuerySeriesAndModelCode. %x", static_cast<unsigned>(r));
            return r;
        }
        if (!FileExists(path)) {
            WriteDebugLog("*ERR - Failed to check existance of TQ3. %x", static_cast<unsigned>(kResultFileNotFound));
            return kResultFileNotFound;
        }
        // Held open until the operation ends.
        CFileWrapper file;
        if (!file.Open(path, 0, "rb")) {
            WriteDebugLog("*ERR - Failed to open the file.");
            return kResultFileNotOpened;
        }
        if (!HasFileExtension(path, ".tq3")) {
            return RefuseExtension("TQ3", GetFileExtension(path));
        }

        PackageRead read;
        if (const ResultCode r = ReadTq3FileHeaderFor(deviceSeries, deviceModel, path, &read); r != kResultSuccess) {
            return r;
        }
        if (read.restart != 0 && checkCountry) {
            if (const ResultCode r = transfer.VerifyCountryCode(read.country); r != kResultSuccess) {
                WriteDebugLog("*ERR - Failed to VerifyCountryCode.(TQ3 Code: %x)", Hex(read.country));
                return r;
            }
        }

        CDataBuffer block;
        if (!BuildCommandBlock(read.restart != 0, &block)) return kResultInternalError;
        WriteDebugLog("Start to send Raster Mode Command%s.",
                      read.restart != 0 ? " and Timeout Extension Command" : "");
        // Never through the HTTPS client: this file goes only to a print queue.
        if (const ResultCode r = transfer.SendDataCommon(block.Data(), block.Size(), firmwarePort, false);
            r != kResultSuccess) {
            WriteDebugLog("*ERR - Failed to SendDataCommon.");
            return r;
        }

        WriteDebugLog("Start to send and verify a Tq3 file.");
        if (const ResultCode r =
                transfer.SendFirmDataAndVerifyResult(path, read.restart, read.reconnect, &read.records, true);
            r != kResultSuccess) {
            WriteDebugLog("*ERR - Failed to SendFirmDataAndVerifyResult.");
            return r;
        }
        return kResultSuccess;
    });
}

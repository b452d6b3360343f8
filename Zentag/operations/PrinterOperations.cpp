/*
 * Stores the data port, firmware port, status object, client and console writer it is handed, and
 * gives the same set to its transfer helper, which prints lines and reports whether HTTP transfer
 * is on. RunFrame runs steps inside the operation frame. A failed result clears the status cache.
 * The header check reads a template file and refuses it when its series or model code differs from
 * the device's.
 */
#include "operations/PrinterOperations.h"

#include "common/DebugLog.h"
#include "operations/DeviceSupport.h"
#include "operations/Tq3Reader.h"

void CPrinterOperations::SetPortInstances(IPort* dataPort, IPort* firmware, IStatus* statusObject, IVireon* client,
                                          CConsoleWriter* writer)
{
    port = dataPort;
    firmwarePort = firmware;
    status = statusObject;
    vireon = client;
    console = writer;
    // The transfer helper gets the same five objects, so PrintLine and HttpTransferOn work over
    // the ports set here.
    transfer.SetPortInstances(dataPort, firmware, statusObject, client, writer);
}

ResultCode CPrinterOperations::CheckStatusAndSupportedDevice(const char* operationName)
{
    return ::CheckStatusAndSupportedDevice(status, operationName);
}

ResultCode CPrinterOperations::RunFrame(const OperationFrameSpec& spec,
                                        const std::function<ResultCode(OperationScope&)>& steps)
{
    // Only the two ports and the status go into the frame; the client and console writer do not.
    return RunOperationFrame(FrameObjects{port, firmwarePort, status}, spec, steps);
}

ResultCode CPrinterOperations::DropCacheOnFailure(ResultCode result)
{
    // Success leaves the cache as it is; with no status object there is nothing to clear.
    if (result != kResultSuccess && status != nullptr) status->ClearStatusCache();
    return result;
}

void CPrinterOperations::PrintLine(const std::string& text) const { transfer.PrintLine(text); }

bool CPrinterOperations::HttpTransferOn() const { return transfer.HttpTransferOn(); }

ResultCode CPrinterOperations::ReadTq3FileHeaderFor(char deviceSeries, char deviceModel, const std::string& path,
                                                    PackageRead* read)
{
    // A failed read clears the status cache before it is logged and returned.
    if (const ResultCode r = DropCacheOnFailure(ReadTq3FileHeader(path, read)); r != kResultSuccess) {
        WriteDebugLog("*ERR - Failed to validate TQ3 Header. %x", static_cast<unsigned>(r));
        return r;
    }
    const char series = read->series;
    const char model = read->model;
    // Both codes must match: a file whose series differs from the device's gives
    // kResultModelMismatch even when the models agree.
    if (series != deviceSeries || model != deviceModel) {
        // Prints each code as 0 to 255, so a byte above 127 is not logged as negative.
        const auto code = [](char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)); };
        WriteDebugLog("*ERR - Failed to verify model/series codes in TQ3. %x",
                      static_cast<unsigned>(kResultModelMismatch));
        WriteDebugLog("       DEV: S=%u, M=%u", code(deviceSeries), code(deviceModel));
        WriteDebugLog("       TQ3: S=%u, M=%u", code(series), code(model));
        return kResultModelMismatch;
    }
    return kResultSuccess;
}

#include "operations/PrinterOperations.h"

#include "operations/DeviceSupport.h"

void CPrinterOperations::SetPortInstances(IPort* dataPort, IPort* firmware, IStatus* statusObject, IVireon* client,
                                          CConsoleWriter* writer)
{
    port = dataPort;
    firmwarePort = firmware;
    status = statusObject;
    vireon = client;
    console = writer;
}

ResultCode CPrinterOperations::CheckStatusAndSupportedDevice(const char* operationName)
{
    return ::CheckStatusAndSupportedDevice(status, operationName);
}

ResultCode CPrinterOperations::RunFrame(const OperationFrameSpec& spec,
                                        const std::function<ResultCode(OperationScope&)>& steps)
{
    return RunOperationFrame(FrameObjects{port, firmwarePort, status}, spec, steps);
}

void CPrinterOperations::PrintLine(const std::string& text) const
{
    if (console != nullptr) console->PrintResult(kResultSuccess, text);
}

bool CPrinterOperations::HttpTransferOn() const { return vireon != nullptr && vireon->IsHttpTransfer(); }

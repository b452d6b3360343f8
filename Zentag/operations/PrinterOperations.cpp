#include "operations/PrinterOperations.h"

#include "frontend/DebugLog.h"
#include "frontend/PrinterQueueUtils.h"

void CPrinterOperations::SetPortInstances(IPort* dataPort, IPort* firmware, IStatus* statusObject,
                                          IVireon* client, CConsoleWriter* writer)
{
    port = dataPort;
    firmwarePort = firmware;
    status = statusObject;
    vireon = client;
    console = writer;
}

ResultCode CPrinterOperations::CheckReadiness(bool accept114)
{
    if (port == nullptr || firmwarePort == nullptr || status == nullptr) {
        WriteDebugLog("*ERR - SetPortInstances is not called.");
        return 200;
    }
    const ResultCode ready = status->IsSnmpLibReady();
    if (ready == kResultSuccess || (accept114 && ready == 114)) return kResultSuccess;
    WriteDebugLog("*ERR - SetPortInstances is not called.");
    return ready;
}

ResultCode CPrinterOperations::NotBuiltYet(const char* name, bool accept114)
{
    const ResultCode ready = CheckReadiness(accept114);
    if (ready != kResultSuccess) return ready;
    WriteDebugLog("*ERR - %s is not available.", name);
    return 0;
}

bool CPrinterOperations::IsUsbConnection(const std::string& printer, const std::string& ip)
{
    if (printer.empty() || !ip.empty()) return false;
    std::string portName;
    if (!GetPortNameFromPrinterName(printer, portName)) {
        WriteDebugLog("Cannot get printer port for %s.", printer.c_str());
        return port != nullptr && !port->IsLanPort();
    }
    return port != nullptr && !port->IsLanPort() && portName.rfind("USB", 0) == 0;
}

ResultCode CPrinterOperations::SendBin(const std::string&) { return NotBuiltYet("SendBin", false); }
ResultCode CPrinterOperations::SendRpk(const std::string&, bool) { return NotBuiltYet("SendRpk", false); }
ResultCode CPrinterOperations::SendTq3(const std::string&, bool) { return NotBuiltYet("SendTq3", true); }
ResultCode CPrinterOperations::SendTqz(const std::string&, bool) { return NotBuiltYet("SendTqz", true); }
ResultCode CPrinterOperations::SendCsv(const std::string&, int) { return NotBuiltYet("SendCsv", false); }
ResultCode CPrinterOperations::SendFiles(const std::vector<std::string>&, bool, bool)
{
    return NotBuiltYet("SendFiles", false);
}

ResultCode CPrinterOperations::GetMedia(MediaInfo*) { return NotBuiltYet("GetMedia", false); }
ResultCode CPrinterOperations::GetDeviceName(std::string*) { return NotBuiltYet("GetDeviceName", false); }
ResultCode CPrinterOperations::GetFirmwareVersion(std::string*) { return NotBuiltYet("GetFirmwareVersion", false); }
ResultCode CPrinterOperations::GetCountryCode(std::string*) { return NotBuiltYet("GetCountryCode", false); }
ResultCode CPrinterOperations::GetTotalPageCount(std::string*) { return NotBuiltYet("GetTotalPageCount", false); }
ResultCode CPrinterOperations::GetMDMStatus(std::string*) { return NotBuiltYet("GetMDMStatus", false); }
ResultCode CPrinterOperations::Restart() { return NotBuiltYet("Restart", false); }
ResultCode CPrinterOperations::GetMemory(uint32_t*, bool) { return NotBuiltYet("GetMemory", false); }
ResultCode CPrinterOperations::ReadBuffer(uint8_t*, uint32_t*) { return NotBuiltYet("ReadBuffer", true); }

ResultCode CPrinterOperations::SendFont(const std::string&, int, const std::string&)
{
    return NotBuiltYet("SendFont", true);
}
ResultCode CPrinterOperations::SaveBin(const std::string&, unsigned, const std::string&)
{
    return NotBuiltYet("SaveBin", false);
}
ResultCode CPrinterOperations::GetFonts(std::vector<UserFontEntry>*) { return NotBuiltYet("GetFonts", true); }
ResultCode CPrinterOperations::RemoveFont(const std::string&) { return NotBuiltYet("RemoveFont", true); }

ResultCode CPrinterOperations::SendClientCertificate(const std::string&, const std::string&)
{
    return NotBuiltYet("SendClientCertificate", false);
}
ResultCode CPrinterOperations::SendCaCertificate(const std::string&) { return NotBuiltYet("SendCaCertificate", false); }
ResultCode CPrinterOperations::GetClientCertificates(std::string*) { return NotBuiltYet("GetClientCertificates", false); }
ResultCode CPrinterOperations::GetCaCertificates(std::string*) { return NotBuiltYet("GetCaCertificates", false); }
ResultCode CPrinterOperations::RemoveClientCertificate(std::string)
{
    return NotBuiltYet("RemoveClientCertificate", false);
}
ResultCode CPrinterOperations::RemoveCaCertificate(std::string) { return NotBuiltYet("RemoveCaCertificate", false); }

ResultCode CPrinterOperations::SaveRpk(const std::string&, int) { return NotBuiltYet("SaveRpk", false); }

// Stand-ins of the members that are not built yet, so that main and every
// operation built so far link and run. A stand-in operation runs the frame (so it
// answers 200 without connection objects and passes a not-ready answer on) and then
// reports that it is not available with result 0. Whoever builds a member deletes
// its entry here in the same commit.
#include "frontend/DebugLog.h"
#include "frontend/PrinterQueueUtils.h"
#include "operations/PrinterOperations.h"

namespace {

ResultCode NotAvailable(const char* name)
{
    WriteDebugLog("*ERR - %s is not available.", name);
    return 0;
}

OperationFrameSpec Pending(const char* name, bool accept114, DeviceCheck check = DeviceCheck::First)
{
    OperationFrameSpec spec;
    spec.name = name;
    spec.accept114 = accept114;
    spec.deviceCheck = check;
    return spec;
}

}  // namespace

ResultCode CPrinterOperations::NotBuiltYet(const OperationFrameSpec& spec)
{
    return RunFrame(spec, [&](OperationScope&) { return NotAvailable(spec.name); });
}

// ---- Sends ----
ResultCode CPrinterOperations::SendBin(const std::string&) { return NotBuiltYet(Pending("SendBin", false)); }
ResultCode CPrinterOperations::SendRpk(const std::string&, bool) { return NotBuiltYet(Pending("SendRpk", false)); }
ResultCode CPrinterOperations::SendTq3(const std::string&, bool) { return NotBuiltYet(Pending("SendTq3", true)); }
ResultCode CPrinterOperations::SendTqz(const std::string&, bool) { return NotBuiltYet(Pending("SendTqz", true)); }
ResultCode CPrinterOperations::SendCsv(const std::string&, int) { return NotBuiltYet(Pending("SendCsv", false)); }
ResultCode CPrinterOperations::SendFiles(const std::vector<std::string>&, bool, bool)
{
    return NotBuiltYet(Pending("SendFiles", false, DeviceCheck::None));
}

// ---- User fonts ----
ResultCode CPrinterOperations::SendFont(const std::string&, int, const std::string&)
{
    return NotBuiltYet(Pending("SendFont", true));
}
ResultCode CPrinterOperations::SaveBin(const std::string&, unsigned, const std::string&)
{
    return NotBuiltYet(Pending("SaveBin", false, DeviceCheck::None));
}
ResultCode CPrinterOperations::GetFonts(std::vector<UserFontEntry>*) { return NotBuiltYet(Pending("GetFonts", true)); }
ResultCode CPrinterOperations::RemoveFont(const std::string&) { return NotBuiltYet(Pending("RemoveFont", true)); }

// ---- Certificates ----
ResultCode CPrinterOperations::SendClientCertificate(const std::string&, const std::string&)
{
    return NotBuiltYet(Pending("SendClientCertificate", true));
}
ResultCode CPrinterOperations::SendCaCertificate(const std::string&)
{
    return NotBuiltYet(Pending("SendCaCertificate", true));
}
ResultCode CPrinterOperations::GetClientCertificates(std::string*)
{
    return NotBuiltYet(Pending("GetClientCertificates", true));
}
ResultCode CPrinterOperations::GetCaCertificates(std::string*)
{
    return NotBuiltYet(Pending("GetCaCertificates", true));
}
ResultCode CPrinterOperations::RemoveClientCertificate(std::string)
{
    return NotBuiltYet(Pending("RemoveClientCertificate", true));
}
ResultCode CPrinterOperations::RemoveCaCertificate(std::string)
{
    return NotBuiltYet(Pending("RemoveCaCertificate", true));
}

// ---- Packages built on disk ----
ResultCode CPrinterOperations::SaveRpk(const std::string&, int)
{
    return NotBuiltYet(Pending("SaveRpk", false, DeviceCheck::None));
}
ResultCode CPrinterOperations::SaveBinRpk(const std::string&) { return NotBuiltYet(Pending("SaveBinRpk", false)); }
ResultCode CPrinterOperations::SaveCsvRpk(const std::string&, int) { return NotBuiltYet(Pending("SaveCsvRpk", false)); }
ResultCode CPrinterOperations::SaveTq3Rpk(const std::string&) { return NotBuiltYet(Pending("SaveTq3Rpk", false)); }

// ---- Transfer and verification steps ----
ResultCode CPrinterOperations::SendDataCommon(const void*, uint32_t, IPort*, bool)
{
    return NotAvailable("SendDataCommon");
}
ResultCode CPrinterOperations::SendFileCommon(const std::string&, IPort*, bool) { return NotAvailable("SendFileCommon"); }
ResultCode CPrinterOperations::SendFileCommon_TQ3(const std::string&, IPort*)
{
    return NotAvailable("SendFileCommon_TQ3");
}
ResultCode CPrinterOperations::VireonSendFile(std::string) { return NotAvailable("VireonSendFile"); }
ResultCode CPrinterOperations::CheckVireonCommunication() { return NotAvailable("CheckVireonCommunication"); }
ResultCode CPrinterOperations::VerifySeriesAndModelCode(char, char) { return NotAvailable("VerifySeriesAndModelCode"); }
ResultCode CPrinterOperations::VerifyCountryCode(char) { return NotAvailable("VerifyCountryCode"); }
ResultCode CPrinterOperations::SendFirmDataAndVerifyResult(const std::string&, int, int,
                                                           const std::vector<Tq3HeaderInfo>*, bool)
{
    return NotAvailable("SendFirmDataAndVerifyResult");
}
ResultCode CPrinterOperations::GetCurrentConnection(int*) { return NotAvailable("GetCurrentConnection"); }
ResultCode CPrinterOperations::WaitForConnect(int) { return NotAvailable("WaitForConnect"); }
ResultCode CPrinterOperations::VerifyTQ3Headers(const std::vector<Tq3HeaderInfo>*, int)
{
    return NotAvailable("VerifyTQ3Headers");
}

// Built already; it moves to the transfer steps' file together with them.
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

// ---- Conversion, font and certificate steps ----
ResultCode CPrinterOperations::ConvertFileToRPKFile(const std::string&, std::string*, int)
{
    return NotAvailable("ConvertFileToRPKFile");
}
ResultCode CPrinterOperations::checkIfFontSupported() { return NotAvailable("checkIfFontSupported"); }
ResultCode CPrinterOperations::removeFonts(const std::string&) { return NotAvailable("removeFonts"); }
ResultCode CPrinterOperations::createFontBinaryFile(std::string*, const std::string&, int, const std::string&, int*,
                                                    int16_t*)
{
    return NotAvailable("createFontBinaryFile");
}
ResultCode CPrinterOperations::SendCertificateFile(const CDataBuffer&, IPort*)
{
    return NotAvailable("SendCertificateFile");
}

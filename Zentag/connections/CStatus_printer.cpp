#include "connections/CStatus_printer.h"

#include <new>
#include <utility>

#include "connections/CStatus_snmp.h"
#include "connections/CStatus_unsupported.h"
#include "connections/CStatus_usb.h"
#include "connections/QueuePortChannel.h"
#include "common/DebugLog.h"
#include "platform/Diagnostic.h"

namespace {

int32_t NotAvailable()
{
    WriteDebugLog("*ERR - Printer not available.");
    return kResultPrinterInfoFailed;
}

int32_t InvalidArguments()
{
    WriteDebugLog("*ERR: Invalid arguments.");
    return kResultInternalError;
}

} // namespace

CStatus_printer::StatusMakers CStatus_printer::DefaultMakers()
{
    StatusMakers makers;
    makers.snmp = [](const std::string& address) -> std::unique_ptr<IStatus> {
        return std::make_unique<CStatus_snmp>(address);
    };
    makers.usb = [](const std::string& queue) -> std::unique_ptr<IStatus> {
        return std::make_unique<CStatus_usb>(queue);
    };
    makers.unsupported = []() -> std::unique_ptr<IStatus> { return std::make_unique<CStatus_unsupported>(); };
    return makers;
}

CStatus_printer::CStatus_printer(std::string queue) : CStatus_printer(std::move(queue), DefaultMakers()) {}

CStatus_printer::CStatus_printer(std::string queue, const StatusMakers& makers) : printer_(std::move(queue))
{
    const QueuePort port = ResolveQueuePort(printer_);
    if (port.channel == QueueChannel::NoPort) {
        WriteDebugLog("Cannot get printer port for %s.", printer_.c_str());
        return;
    }
    try {
        switch (port.channel) {
        case QueueChannel::Network:
            if (makers.snmp) inner_ = makers.snmp(port.address);
            break;
        case QueueChannel::Usb:
            if (makers.usb) inner_ = makers.usb(printer_);
            break;
        case QueueChannel::Unsupported:
            WriteDebugLog("*ERR - Unsupported port %s.", port.portName.c_str());
            // A CUPS queue's port is its device URI when it is neither kind.
            if (port.portName.find("://") != std::string::npos) {
                platform::ReportCause("print queue " + printer_, "the program cannot reach its device URI " +
                                                                     port.portName +
                                                                     " (only socket://HOST:9100 and usb:// devices)");
            }
            if (makers.unsupported) inner_ = makers.unsupported();
            break;
        case QueueChannel::NoPort:
            break;
        }
    } catch (const std::bad_alloc&) {
        inner_.reset();
    }
    if (inner_) {
        available_ = true;
    } else {
        WriteDebugLog("*ERR - Failed to init class for port %s.", port.portName.c_str());
    }
}

CStatus_printer::~CStatus_printer() = default;

// The common tests of the queries that take one result pointer: availability
// first, then the pointer.
namespace {
template <class Call>
int32_t ForwardWithPointer(IStatus* inner, const void* pointer, Call call)
{
    if (inner == nullptr) return NotAvailable();
    if (pointer == nullptr) return InvalidArguments();
    return call(*inner);
}
} // namespace

int32_t CStatus_printer::QueryStatus(int32_t* state)
{
    return ForwardWithPointer(Inner(), state, [&](IStatus& s) { return s.QueryStatus(state); });
}

int32_t CStatus_printer::QueryTrStatus(uint8_t* status)
{
    return ForwardWithPointer(Inner(), status, [&](IStatus& s) { return s.QueryTrStatus(status); });
}

int32_t CStatus_printer::QueryMediaInfo(MediaInfo* info)
{
    return ForwardWithPointer(Inner(), info, [&](IStatus& s) { return s.QueryMediaInfo(info); });
}

int32_t CStatus_printer::QuerySeriesAndModelCode(char* series, char* model)
{
    // The pointers are tested before availability here.
    if (series == nullptr || model == nullptr) return InvalidArguments();
    if (!available_) return NotAvailable();
    return inner_->QuerySeriesAndModelCode(series, model);
}

int32_t CStatus_printer::QueryFontList(std::vector<UserFontEntry>* fonts)
{
    return ForwardWithPointer(Inner(), fonts, [&](IStatus& s) { return s.QueryFontList(fonts); });
}

int32_t CStatus_printer::QueryTq3Headers(std::vector<Tq3HeaderInfo>* headers)
{
    return ForwardWithPointer(Inner(), headers, [&](IStatus& s) { return s.QueryTq3Headers(headers); });
}

int32_t CStatus_printer::QueryDeviceName(std::string* name)
{
    if (!available_) return NotAvailable();
    return inner_->QueryDeviceName(name);
}

int32_t CStatus_printer::QueryFirmwareVersion(std::string* version)
{
    return ForwardWithPointer(Inner(), version, [&](IStatus& s) { return s.QueryFirmwareVersion(version); });
}

int32_t CStatus_printer::QueryFirmwareVersionFromTq3(std::string* version)
{
    return ForwardWithPointer(Inner(), version, [&](IStatus& s) { return s.QueryFirmwareVersionFromTq3(version); });
}

int32_t CStatus_printer::QueryCountryCode(std::string* country)
{
    return ForwardWithPointer(Inner(), country, [&](IStatus& s) { return s.QueryCountryCode(country); });
}

int32_t CStatus_printer::QueryMDMDirectMode(std::string* value)
{
    return ForwardWithPointer(Inner(), value, [&](IStatus& s) { return s.QueryMDMDirectMode(value); });
}

int32_t CStatus_printer::QueryMDMServerName(std::string* value)
{
    return ForwardWithPointer(Inner(), value, [&](IStatus& s) { return s.QueryMDMServerName(value); });
}

int32_t CStatus_printer::QueryMDMServerPort(std::string* value)
{
    return ForwardWithPointer(Inner(), value, [&](IStatus& s) { return s.QueryMDMServerPort(value); });
}

int32_t CStatus_printer::QuerySntpServerState(std::string* value)
{
    return ForwardWithPointer(Inner(), value, [&](IStatus& s) { return s.QuerySntpServerState(value); });
}

int32_t CStatus_printer::QueryMDMModeState(std::string* value)
{
    return ForwardWithPointer(Inner(), value, [&](IStatus& s) { return s.QueryMDMModeState(value); });
}

int32_t CStatus_printer::QueryMDMCommunicationState(std::string* value)
{
    return ForwardWithPointer(Inner(), value, [&](IStatus& s) { return s.QueryMDMCommunicationState(value); });
}

int32_t CStatus_printer::QueryTotalPageCount(std::string* value)
{
    return ForwardWithPointer(Inner(), value, [&](IStatus& s) { return s.QueryTotalPageCount(value); });
}

int32_t CStatus_printer::QueryNodeName(std::string* name)
{
    return ForwardWithPointer(Inner(), name, [&](IStatus& s) { return s.QueryNodeName(name); });
}

int32_t CStatus_printer::QueryFontSupportStatus(uint8_t* status)
{
    return ForwardWithPointer(Inner(), status, [&](IStatus& s) { return s.QueryFontSupportStatus(status); });
}

int32_t CStatus_printer::QueryMemory(uint32_t* bytes, int kind)
{
    if (!available_) return NotAvailable();
    if (bytes == nullptr) return InvalidArguments();
    return inner_->QueryMemory(bytes, kind);
}

int32_t CStatus_printer::ReadBuffer(uint8_t* buffer, uint32_t* count)
{
    if (!available_) return NotAvailable();
    return inner_->ReadBuffer(buffer, count);
}

int32_t CStatus_printer::ReadFileStatusInfo(uint8_t* status, uint64_t timeoutMs)
{
    if (!available_) return NotAvailable();
    return inner_->ReadFileStatusInfo(status, timeoutMs);
}

int32_t CStatus_printer::ReadFileStatusInfoDefault(uint8_t* status)
{
    if (!available_) return NotAvailable();
    return inner_->ReadFileStatusInfoDefault(status);
}

int32_t CStatus_printer::QueryClientCertificates(int* count, std::vector<std::string>* names,
                                                 std::vector<std::string>* validity)
{
    if (!available_) return NotAvailable();
    if (count == nullptr || names == nullptr || validity == nullptr) return kResultUnsupportedCommand;
    return inner_->QueryClientCertificates(count, names, validity);
}

int32_t CStatus_printer::QueryCaCertificates(int* count, std::vector<std::string>* names,
                                             std::vector<std::string>* validity)
{
    if (!available_) return NotAvailable();
    if (count == nullptr || names == nullptr || validity == nullptr) return kResultUnsupportedCommand;
    return inner_->QueryCaCertificates(count, names, validity);
}

int32_t CStatus_printer::RemoveClientCertificate(const std::string& index)
{
    if (!available_) return NotAvailable();
    if (index.empty()) return kResultUnsupportedCommand;
    return inner_->RemoveClientCertificate(index);
}

int32_t CStatus_printer::RemoveCaCertificate(const std::string& index)
{
    if (!available_) return NotAvailable();
    if (index.empty()) return kResultUnsupportedCommand;
    return inner_->RemoveCaCertificate(index);
}

int32_t CStatus_printer::QueryClientCertificateStatus(int* result)
{
    if (!available_) return NotAvailable();
    if (result == nullptr) return kResultUnsupportedCommand;
    return inner_->QueryClientCertificateStatus(result);
}

int32_t CStatus_printer::QueryCaCertificateStatus(int* result)
{
    if (!available_) return NotAvailable();
    if (result == nullptr) return kResultUnsupportedCommand;
    return inner_->QueryCaCertificateStatus(result);
}

int32_t CStatus_printer::QueryHttpSupport(int* supported)
{
    if (!inner_) return kResultInternalError;
    return inner_->QueryHttpSupport(supported);
}

int32_t CStatus_printer::QueryHttpLoginMode(int* mode)
{
    if (!inner_) return kResultInternalError;
    return inner_->QueryHttpLoginMode(mode);
}

void CStatus_printer::ClearStatusCache()
{
    if (inner_) inner_->ClearStatusCache();
}

int32_t CStatus_printer::IsSnmpLibReady()
{
    if (!available_) return NotAvailable();
    return inner_->IsSnmpLibReady();
}

int32_t CStatus_printer::CertificateSupport()
{
    if (!available_) return NotAvailable();
    return inner_->CertificateSupport();
}

int32_t CStatus_printer::QueryHrPrinterStatus(int* value)
{
    if (!inner_) return NotAvailable();
    return inner_->QueryHrPrinterStatus(value);
}

// The certificate operations: uploads of a client certificate (PKCS#12 with its
// password) or a CA certificate (PEM), the two lists and the two removals. The
// upload is packed and written here; listing and removal are the status object's.
// Certificates travel only through a print queue, so a target given by address is
// refused before anything else happens; so is a queue whose status object does not
// carry the certificate commands (a standard TCP/IP port): an upload would otherwise
// put the password on the wire before the status object refused to read its result.
//
// The block that carries the password is written with dumps switched off, and
// neither it nor the password reaches the debug log. None of these operations
// drops the status cache itself; the device check still does when it fails.
#include <functional>
#include <string>
#include <vector>

#include "common/DebugLog.h"
#include "common/CommandLogLines.h"
#include "common/FileUtils.h"
#include "answers/ResultFormatting.h"
#include "answers/CertificateListText.h"
#include "operations/CertificateRecords.h"
#include "operations/DeviceSupport.h"
#include "operations/PrinterOperations.h"
#include "platform/process/Clock.h"

namespace {

constexpr uint32_t kResultPauseMs = 500;

// One kind of upload.
struct UploadKind {
    const char* extension; // lower case, with its dot
    bool client;
    const char* statusQuery; // named in the log when it fails
    int32_t (IStatus::*queryResult)(int*);
};

const UploadKind kClientUpload{".p12", true, "QueryClientCertificateStatus", &IStatus::QueryClientCertificateStatus};
const UploadKind kCaUpload{".pem", false, "QueryCaCertificateStatus", &IStatus::QueryCaCertificateStatus};

// What the steps of an operation borrow from the operations object.
struct Borrowed {
    IPort* dataPort;
    IPort* firmwarePort;
    IStatus* status;
    CConsoleWriter* console;
};

// The operations object's certificate write, for the upload shared by both kinds.
using CertificateSender = std::function<ResultCode(const CDataBuffer&, IPort*)>;

OperationFrameSpec Spec(const char* name, const char* startLine, const char* endPrefix)
{
    OperationFrameSpec spec;
    spec.name = name;
    spec.startLine = startLine;
    spec.endPrefix = endPrefix;
    spec.accept114 = true;
    spec.deviceCheck = DeviceCheck::InSteps;
    spec.clearCacheOnFailure = false;
    return spec;
}

// The refusals of the channel, before the printer is asked anything.
ResultCode ChannelRefusal(const Borrowed& with, const char* lanLine)
{
    if (with.dataPort->IsLanPort()) {
        WriteDebugLog("%s", lanLine);
        return kResultInterfaceNotSupported;
    }
    if (const ResultCode r = with.status->CertificateSupport(); r != kResultSuccess) {
        WriteDebugLog("*ERR - Certificates are not served through this connection. %d", static_cast<int>(r));
        return r;
    }
    return kResultSuccess;
}

void ConsoleLine(CConsoleWriter* console, const std::string& text)
{
    if (console != nullptr) console->PrintResult(kResultSuccess, text);
}

// Dumps stay off while the block is written: the block may carry a password.
class DumpsOff {
public:
    DumpsOff() { SuppressDumps(true); }
    ~DumpsOff() { SuppressDumps(false); }
    DumpsOff(const DumpsOff&) = delete;
    DumpsOff& operator=(const DumpsOff&) = delete;
};

ResultCode Upload(const CertificateSender& sendCertificate, const Borrowed& with, OperationScope& scope,
                  const UploadKind& kind, const std::string& path, const std::string& password)
{
    if (const ResultCode r = ChannelRefusal(with, "*ERR - Certificate file not support Lan."); r != kResultSuccess) {
        return r;
    }
    if (!FileExists(path)) return kResultFileNotFound;
    if (!HasFileExtension(path, kind.extension)) return kResultExtensionNotSupported;
    if (const ResultCode r = scope.CheckDevice(); r != kResultSuccess) return r;

    // Cleared when it goes: it carries the password and the private key.
    CDataBuffer block{CDataBuffer::Secret{}};
    static const std::string kNoPassword;
    if (const ResultCode r = GetCertificateFileData(path, &block, kind.client ? password : kNoPassword, kind.client);
        r != kResultSuccess) {
        WriteDebugLog("*ERR - Failed to GetCertificateFileData. %x", static_cast<unsigned>(r));
        return r;
    }
    const std::string label = GetFileBaseName(path) + GetFileExtension(path);
    ConsoleLine(with.console, "Transferring " + label);
    {
        DumpsOff dumpsOff;
        if (const ResultCode r = sendCertificate(block, with.firmwarePort); r != kResultSuccess) {
            WriteDebugLog("*ERR - Failed to SendCertificateFile. %x", static_cast<unsigned>(r));
            return r;
        }
    }
    platform::SleepMs(kResultPauseMs);
    ConsoleLine(with.console, "Verifying " + label);

    int code = 0;
    if (const ResultCode r = (with.status->*kind.queryResult)(&code); r != kResultSuccess) {
        WriteDebugLog("*ERR - Failed to %s. %x", kind.statusQuery, static_cast<unsigned>(r));
        return r;
    }
    std::string name;
    const ResultCode result = GetEapResultString(code, &name);
    WriteDebugLog("Got status code(0x%02X %s) from device.", static_cast<unsigned>(code), name.c_str());
    return result;
}

// One kind of list.
struct ListKind {
    const char* heading;
    const char* lanLine;
    int32_t (IStatus::*query)(int*, std::vector<std::string>*, std::vector<std::string>*);
};

const ListKind kClientList{kClientCertificateHeading, "*ERR - Get Client Certificates not support Lan.",
                           &IStatus::QueryClientCertificates};
const ListKind kCaList{kCaCertificateHeading, "*ERR - Get Ca Certificates not support Lan.",
                       &IStatus::QueryCaCertificates};

ResultCode List(const Borrowed& with, OperationScope& scope, const ListKind& kind, std::string* text)
{
    if (text == nullptr) return kResultUnsupportedCommand;
    if (const ResultCode r = ChannelRefusal(with, kind.lanLine); r != kResultSuccess) return r;
    if (const ResultCode r = scope.CheckDevice(); r != kResultSuccess) return r;
    int count = 0;
    std::vector<std::string> names;
    std::vector<std::string> validity;
    const ResultCode result = (with.status->*kind.query)(&count, &names, &validity);
    if (result == kResultSuccess) *text = FormatCertificateList(kind.heading, count, names, validity);
    return result;
}

// One kind of removal.
struct RemovalKind {
    const char* lanLine;
    int32_t (IStatus::*remove)(const std::string&);
};

const RemovalKind kClientRemoval{"*ERR - Remove Client Certificates not support Lan.",
                                 &IStatus::RemoveClientCertificate};
const RemovalKind kCaRemoval{"*ERR - Remove Ca Certificates not support Lan.", &IStatus::RemoveCaCertificate};

ResultCode Remove(const Borrowed& with, OperationScope& scope, const RemovalKind& kind, const std::string& index)
{
    if (index.empty()) return kResultUnsupportedCommand;
    if (!IsValidIndexText(index)) {
        WriteDebugLog("*ERR - Invalid index %-.50s", index.c_str());
        return kResultBadIndex;
    }
    if (const ResultCode r = ChannelRefusal(with, kind.lanLine); r != kResultSuccess) return r;
    if (const ResultCode r = scope.CheckDevice(); r != kResultSuccess) return r;
    return (with.status->*kind.remove)(index);
}

} // namespace

ResultCode CPrinterOperations::SendClientCertificate(const std::string& path, const std::string& password)
{
    static const OperationFrameSpec spec = Spec(OperationName::SendClientCertificate, "Start - SendClientCertificate.",
                                                "End - SendClientCertificates (lResult = ");
    return RunFrame(spec, [&](OperationScope& scope) {
        return Upload([this](const CDataBuffer& b, IPort* t) { return SendCertificateFile(b, t); },
                      Borrowed{port, firmwarePort, status, console}, scope, kClientUpload, path, password);
    });
}

ResultCode CPrinterOperations::SendCaCertificate(const std::string& path)
{
    static const OperationFrameSpec spec =
        Spec(OperationName::SendCaCertificate, "Start - SendCaCertificate.", "End - SendCaCertificate (lResult = ");
    return RunFrame(spec, [&](OperationScope& scope) {
        return Upload([this](const CDataBuffer& b, IPort* t) { return SendCertificateFile(b, t); },
                      Borrowed{port, firmwarePort, status, console}, scope, kCaUpload, path, std::string());
    });
}

ResultCode CPrinterOperations::GetClientCertificates(std::string* text)
{
    static const OperationFrameSpec spec = Spec(OperationName::GetClientCertificates, "Start - GetClientCertificates.",
                                                "End - GetClientCertificates (lResult = ");
    return RunFrame(spec, [&](OperationScope& scope) {
        return List(Borrowed{port, firmwarePort, status, console}, scope, kClientList, text);
    });
}

ResultCode CPrinterOperations::GetCaCertificates(std::string* text)
{
    static const OperationFrameSpec spec =
        Spec(OperationName::GetCaCertificates, "Start - GetCaCertificates.", "End - GetCaCertificates (lResult = ");
    return RunFrame(spec, [&](OperationScope& scope) {
        return List(Borrowed{port, firmwarePort, status, console}, scope, kCaList, text);
    });
}

ResultCode CPrinterOperations::RemoveClientCertificate(std::string index)
{
    static const OperationFrameSpec spec =
        Spec(OperationName::RemoveClientCertificate, "Start - RemoveClientCertificate.", nullptr);
    return RunFrame(spec, [&](OperationScope& scope) {
        return Remove(Borrowed{port, firmwarePort, status, console}, scope, kClientRemoval, index);
    });
}

ResultCode CPrinterOperations::RemoveCaCertificate(std::string index)
{
    static const OperationFrameSpec spec =
        Spec(OperationName::RemoveCaCertificate, "Start - RemoveCaCertificate.", nullptr);
    return RunFrame(spec, [&](OperationScope& scope) {
        return Remove(Borrowed{port, firmwarePort, status, console}, scope, kCaRemoval, index);
    });
}

ResultCode CPrinterOperations::SendCertificateFile(const CDataBuffer& block, IPort* target)
{
    static const OperationFrameSpec spec = [] {
        OperationFrameSpec s = StepFrameSpec("Start - SendCertificateFile", nullptr);
        s.endLine = "End - SendCertificateFile";
        s.clearCacheOnFailure = false;
        return s;
    }();
    return RunFrame(spec, [&](OperationScope& scope) -> ResultCode {
        scope.CloseAtEnd(target);
        ResultCode result = kResultSuccess;
        if (target == nullptr) {
            WriteDebugLog("*ERR - Port is not ready.");
            result = kResultPortNotOpened;
        } else {
            if (!target->Open(0)) {
                WriteDebugLog("*ERR - Port is not ready.");
                result = kResultPortNotOpened;
            } else {
                WriteDebugLog("Start to write data to the port.");
                target->SetTimeout(transfer.TransferTimeout());
                uint32_t written = 0;
                const int32_t writeResult = target->Write(block.Data(), block.Size(), &written);
                if (writeResult == kResultSuccess && written == block.Size()) {
                    WriteDebugLog("Finished to write data to the port.");
                } else {
                    LogShortWrite(written, block.Size());
                    // A write that claims success for part of the block did not deliver it.
                    result = writeResult == kResultSuccess ? kResultSendFailedUsbTimeout : writeResult;
                }
            }
        }
        return result;
    });
}

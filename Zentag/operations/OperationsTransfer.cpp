// The transfer steps that every send shares (TransferSteps.h), and the USB test of
// the operations object that main asks before it takes a file list.
//
// Every wait runs on the program's clock (platform/process/Clock.h), so tests and the time
// scale of end-to-end runs shorten them all alike.
//
// Decisions of our own:
// - A file is read whole before it is sent. Its length is taken in 64 bits; a file
//   that cannot be held in memory, or that a port (32-bit counts) cannot carry in
//   one write, is refused as not loadable (0), never truncated. A file that changes
//   while it is read fails the send with 301: nothing of it goes out.
// - After the last writing reply a package whose printer keeps announcing further
//   bytes is not waited for without end: the further replies are read for at most
//   the transfer time limit, after which the transfer fails with 304 like any other
//   reply that never says "complete".
// - When the fresh status read of the country check fails with 301 or 304, the
//   check falls back on a re-read status block and compares its country code
//   instead of letting the package pass unchecked.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <sys/types.h>

#include "connections/QueuePortChannel.h"
#include "common/ByteSource.h"
#include "platform/text/Bytes.h"
#include "connections/PrinterState.h"
#include "connections/StatusBlock.h"
#include "common/DebugLog.h"
#include "common/CommandLogLines.h"
#include "common/FileUtils.h"
#include "common/FileWrapper.h"
#include "connections/CountryCodes.h"
#include "common/WholeFile.h"
#include "operations/DataBuffer.h"
#include "operations/PrinterOperations.h"
#include "platform/process/Clock.h"
#include "platform/process/Diagnostic.h"

namespace {

// Connection kinds of GetCurrentConnection.
constexpr int kConnectionNetwork = 2;
constexpr int kConnectionUsb = 3;
constexpr int kConnectionOther = 4;

// ESC i a 0xFF: leaves raster mode.
constexpr uint8_t kLeaveRasterMode[] = {0x1B, 0x69, 0x61, 0xFF};

// The HTTPS client's firmware path and its octet-stream POST.
constexpr int kVireonFirmwarePath = 0;
constexpr int kVireonOctetStream = 1;

constexpr uint32_t kReplySize = 5;
constexpr uint64_t kReplyWaitMs = 300000;
constexpr uint32_t kReplyReadPauseMs = 100;

constexpr uint64_t kWritingReplyWaitMs = 120000;
constexpr uint32_t kNetworkRestartWaitMs = 45000;
constexpr uint32_t kUsbReconnectPauseMs = 5000;
constexpr uint32_t kRevertPauseMs = 3000;

constexpr uint64_t kConnectWaitMs = 60000;
constexpr uint32_t kConnectPollMs = 3000;
constexpr uint64_t kStatusPollWaitMs = 60000;
constexpr uint32_t kStatusPollMs = 3000;
constexpr uint64_t kHeaderQueryWaitMs = 300000;
constexpr uint32_t kHeaderQueryPollMs = 1000;

// The smallest template-data file: the 64 bytes that both header forms share.
constexpr uint64_t kTq3MinimumBytes = 64;

uint64_t Now() { return platform::GetClock().NowMs(); }
void Sleep(uint32_t ms) { platform::GetClock().SleepMs(ms); }

long long Wide(uint64_t v) { return static_cast<long long>(v); }

// Loads the open file whole for one of the whole-file senders, with their log
// lines: -1, else 0 (no memory), 109 (nothing read, or more than a send can
// carry) or 301 (the file changed while
// it was read: what was read is no file the user had). These senders only hand
// the bytes on, so the file is viewed in place; they ask SentIntact afterwards.
ResultCode LoadForSending(const std::string& path, FILE* file, CWholeFile* out)
{
    switch (out->LoadInPlace(file)) {
    case CWholeFile::Status::Loaded:
        return kResultSuccess;
    case CWholeFile::Status::BeyondLimit:
        WriteDebugLog("*ERR - The file is larger than a send can carry.(FileSize=%lld)", Wide(out->ReportedLength()));
        RefuseTooLargeToSend(path);
        return kResultFileNotOpened;
    case CWholeFile::Status::TooLarge:
        WriteDebugLog("*ERR - Failed to load file data into memory.(FileSize=%lld).Insufficient memory.",
                      Wide(out->ReportedLength()));
        return kResultInternalError;
    case CWholeFile::Status::Changed:
        WriteDebugLog("*ERR - The file changed while it was read.");
        return kResultSendFailed;
    case CWholeFile::Status::Empty:
    case CWholeFile::Status::Unreadable:
        break;
    }
    WriteDebugLog("*ERR: Failed to read the file. %x", static_cast<unsigned>(errno));
    return kResultFileNotOpened;
}

// A sent file viewed in place or streamed must still be the file it was when
// loaded: -1, else 301 (it changed or shrank while it went out, so the printer may
// have had other bytes), or the send's own failure.
ResultCode SentIntact(const CWholeFile& bytes, ResultCode sent)
{
    if (bytes.Intact()) return sent;
    // A streamed file cut under the sender ends its send too: the change is the cause.
    WriteDebugLog("*ERR - The file changed while it was read.");
    return sent == kResultSuccess ? kResultSendFailed : sent;
}

// False, logged, when the file to send is not there.
bool FileFound(const std::string& path)
{
    if (FileExists(path)) return true;
    WriteDebugLog("*ERR - Specified file was not found.(%s)", path.c_str());
    return false;
}

// LoadForSending's results for a file that streams (CWholeFile::Stream).
ResultCode StreamForSending(const std::string& path, FILE* file, CWholeFile* out)
{
    switch (out->Stream(file)) {
    case CWholeFile::Status::Loaded:
        return kResultSuccess;
    case CWholeFile::Status::BeyondLimit:
        WriteDebugLog("*ERR - The file is larger than a send can carry.(FileSize=%lld)", Wide(out->ReportedLength()));
        RefuseTooLargeToSend(path);
        return kResultFileNotOpened;
    case CWholeFile::Status::TooLarge:
        WriteDebugLog("*ERR - Failed to load file data into memory.(FileSize=%lld).Insufficient memory.",
                      Wide(out->ReportedLength()));
        return kResultInternalError;
    case CWholeFile::Status::Changed:
    case CWholeFile::Status::Empty:
    case CWholeFile::Status::Unreadable:
        break;
    }
    WriteDebugLog("*ERR: Failed to read the file. %x", static_cast<unsigned>(errno));
    return kResultFileNotOpened;
}

// Opens the file into `file`, which stays open for the caller, for sending it piece
// by piece: -1, 109 when it does not open, else StreamForSending's failure.
ResultCode OpenForStreaming(const std::string& path, CFileWrapper& file, CWholeFile* out)
{
    if (!file.Open(path, 0, "rb")) {
        WriteDebugLog("*ERR - Failed to open the file.");
        return kResultFileNotOpened;
    }
    return StreamForSending(path, file.GetFile(), out);
}

// Opens the file into `file`, which stays open for the caller, and loads it whole:
// -1, 109 when it does not open, else LoadForSending's failure.
ResultCode OpenForSending(const std::string& path, CFileWrapper& file, CWholeFile* out)
{
    if (!file.Open(path, 0, "rb")) {
        WriteDebugLog("*ERR - Failed to open the file.");
        return kResultFileNotOpened;
    }
    return LoadForSending(path, file.GetFile(), out);
}

int KindFromNodeName(const std::string& name)
{
    if (name.size() < 3) return kConnectionOther;
    const std::string head = name.substr(0, 3);
    if (head == "TVW" || head == "TVN") return kConnectionNetwork;
    if (head == "USB") return kConnectionUsb;
    return kConnectionOther;
}

// The printer's country byte behind the status object's country text (the texts
// are one to one with the bytes). False for a text no byte gives.
bool CountryByteFromText(const std::string& text, char* code)
{
    for (int c = 0; c < 256; ++c) {
        if (GetCountryCodeString(static_cast<char>(c)) == text) {
            *code = static_cast<char>(c);
            return true;
        }
    }
    return false;
}

// The comparison of the country check once the printer's code is known.
ResultCode CompareCountry(char fileCode, char deviceCode)
{
    if (deviceCode == '0') {
        WriteDebugLog("CountryCode verification was skipped because the device's code is zero.");
        return kResultSuccess;
    }
    if (deviceCode == fileCode) return kResultSuccess;
    WriteDebugLog("*ERR - Failed to compare country code.");
    WriteDebugLog("       Arg = %x, Device = %x.", static_cast<unsigned>(static_cast<unsigned char>(fileCode)),
                  static_cast<unsigned>(static_cast<unsigned char>(deviceCode)));
    return kResultCountryMismatch;
}

bool SameStoredHeader(const Tq3HeaderInfo& file, const Tq3HeaderInfo& stored)
{
    return file.Title() == stored.Title() && file.type == stored.type && file.checksum == stored.checksum &&
           file.lastWriteLow == stored.lastWriteLow && file.lastWriteHigh == stored.lastWriteHigh;
}

} // namespace

ResultCode CTransferSteps::SendDataCommon(const void* bytes, uint32_t count, IPort* target, bool readReply)
{
    CMemorySource source(bytes, count);
    return SendDataCommon(source, target, readReply);
}

ResultCode CTransferSteps::SendDataCommon(IByteSource& bytes, IPort* target, bool readReply)
{
    static const OperationFrameSpec spec = [] {
        OperationFrameSpec s = StepFrameSpec("Start - SendDataCommon", nullptr);
        s.endLine = "End - SendDataCommon";
        return s;
    }();
    return RunFrame(spec, [&](OperationScope& scope) -> ResultCode {
        scope.CloseAtEnd(target);
        const uint32_t count = bytes.Size();
        ResultCode result = kResultSuccess;
        if (target == nullptr || !target->Open(0)) {
            WriteDebugLog("*ERR - Port is not ready.");
            result = kResultPortNotOpened;
        } else {
            WriteDebugLog("Start to write data to the port.");
            target->SetTimeout(transferTimeout);
            uint32_t written = 0;
            const int32_t writeResult = target->WriteSource(bytes, &written);
            if (writeResult != kResultSuccess) {
                LogShortWrite(written, count);
                result = writeResult;
            } else {
                WriteDebugLog("Finished to write data to the port.");
                if (readReply) {
                    // The printer's answer is the fifth byte; a reply that never comes
                    // leaves it 0 (the callers verify what was stored afterwards).
                    uint8_t reply[kReplySize] = {};
                    uint32_t got = 0;
                    const uint64_t start = Now();
                    while (got < kReplySize && Now() - start < kReplyWaitMs) {
                        const uint32_t missing = kReplySize - got;
                        uint32_t n = 0;
                        if (target->Read(reply + got, missing, &n)) got += n < missing ? n : missing;
                        if (got < kReplySize) Sleep(kReplyReadPauseMs);
                    }
                    if (reply[4] != 0) {
                        WriteDebugLog("*ERR - Reply error byte %02x", static_cast<unsigned>(reply[4]));
                        result = kResultVerifyFailed;
                    }
                }
            }
        }
        return result;
    });
}

ResultCode CTransferSteps::SendFileCommon(const std::string& path, IPort* target, bool readReply,
                                          const CWholeFile* loaded)
{
    static const OperationFrameSpec spec = [] {
        OperationFrameSpec s = StepFrameSpec("Start - SendFileCommon.", nullptr);
        s.endLine = "End - SendFileCommon.";
        return s;
    }();
    return RunFrame(spec, [&](OperationScope& scope) -> ResultCode {
        scope.CloseAtEnd(target);
        if (loaded == nullptr && !FileFound(path)) return kResultFileNotFound;
        if (target == nullptr) {
            WriteDebugLog("*ERR - SetPortInstances is not called.");
            return kResultPortNotOpened;
        }
        if (loaded != nullptr) return SendDataCommon(loaded->Data(), loaded->Size(), target, readReply);
        // The file goes out a bounded piece at a time, read as it goes.
        CFileWrapper file;
        CWholeFile bytes;
        if (const ResultCode opened = OpenForStreaming(path, file, &bytes); opened != kResultSuccess) return opened;
        return SentIntact(bytes, SendDataCommon(bytes, target, readReply));
    });
}

ResultCode CTransferSteps::SendFileCommon_TQ3(const std::string& path, IPort* target)
{
    static const OperationFrameSpec spec = [] {
        OperationFrameSpec s = StepFrameSpec("Start - SendFileCommon_TQ3.", nullptr);
        s.endLine = "End - SendFileCommon_TQ3.";
        return s;
    }();
    return RunFrame(spec, [&](OperationScope& scope) -> ResultCode {
        scope.CloseAtEnd(target);
        if (!FileFound(path)) return kResultFileNotFound;
        CWholeFile bytes;
        {
            CFileWrapper file;
            // A file that does not open reads as nothing and is refused below.
            if (file.Open(path, 0, "rb")) {
                const CWholeFile::Status loaded = bytes.Load(file.GetFile());
                if (loaded == CWholeFile::Status::TooLarge) {
                    WriteDebugLog("*ERR - Failed to load file data into memory.(FileSize=%lld).Insufficient memory.",
                                  Wide(bytes.ReportedLength()));
                    return kResultInternalError;
                }
                if (loaded == CWholeFile::Status::Changed) {
                    WriteDebugLog("*ERR - The file changed while it was read.");
                    return kResultSendFailed;
                }
                if (loaded == CWholeFile::Status::BeyondLimit) {
                    RefuseTooLargeToSend(path);
                    return kResultFileNotOpened;
                }
            }
        }
        if (bytes.Size() < kTq3MinimumBytes) {
            WriteDebugLog("*ERR - Invalid TQ3 header.size:%u, data:%x", static_cast<unsigned>(bytes.Size()), 0u);
            return kResultBadFileHeader;
        }
        const uint8_t* data = bytes.Data();
        const uint64_t headSize = data[1];
        const uint64_t dataSize = ReadLe32(data + 16);
        if (headSize + dataSize > bytes.Size()) {
            WriteDebugLog("*ERR - Invalid TQ3 header.size:%u, data:%x", static_cast<unsigned>(bytes.Size()),
                          static_cast<unsigned>(dataSize));
            return kResultBadFileHeader;
        }
        if (target == nullptr || !target->Open(0)) {
            WriteDebugLog("*ERR - Port is not ready.");
            return kResultPortNotOpened;
        }
        WriteDebugLog("Start to write tq3 data to the port.");
        target->SetTimeout(transferTimeout);
        uint32_t written = 0;
        const int32_t sent = target->SendFile(data, static_cast<uint32_t>(headSize), data + headSize,
                                              static_cast<uint32_t>(dataSize), &written);
        if (sent != kResultSuccess) {
            WriteDebugLog("*ERR - Failed to write tq3 data. (Writted=%u, Expected=%u)", static_cast<unsigned>(written),
                          static_cast<unsigned>(dataSize));
        }
        return sent;
    });
}

ResultCode CTransferSteps::VireonSendFile(std::string path, const CWholeFile* loaded)
{
    static const OperationFrameSpec spec = [] {
        OperationFrameSpec s = StepFrameSpec(nullptr, nullptr);
        s.endLine = "End - VireonSendFile.";
        s.clearCacheOnFailure = false;
        return s;
    }();
    return RunFrame(spec, [&](OperationScope&) -> ResultCode {
        if (loaded != nullptr) {
            if (vireon == nullptr) {
                WriteDebugLog("*ERR - SetPortInstances is not called.");
                return kResultPortNotOpened;
            }
            return vireon->Send(kVireonFirmwarePath, kVireonOctetStream, loaded->Data(), loaded->Size());
        }
        if (!FileFound(path)) return kResultFileNotFound;
        CFileWrapper file;
        CWholeFile bytes;
        if (const ResultCode read = OpenForSending(path, file, &bytes); read != kResultSuccess) return read;
        if (vireon == nullptr) {
            WriteDebugLog("*ERR - SetPortInstances is not called.");
            return kResultPortNotOpened;
        }
        return SentIntact(bytes, vireon->Send(kVireonFirmwarePath, kVireonOctetStream, bytes.Data(), bytes.Size()));
    });
}

ResultCode CTransferSteps::CheckVireonCommunication()
{
    if (vireon != nullptr) vireon->SetHttpTransfer(false);
    // HTTPS serves only targets given by address.
    if (port == nullptr || !port->IsLanPort()) return kResultSuccess;
    if (status == nullptr || vireon == nullptr) {
        WriteDebugLog("*ERR - SetPortInstances is not called.");
        return kResultPortNotOpened;
    }

    int mode = -1;
    int supported = 0;
    const int32_t modeResult = status->QueryHttpLoginMode(&mode);
    const int32_t supportResult = status->QueryHttpSupport(&supported);
    const bool modeRead = modeResult == kResultSuccess;

    if (supportResult == kResultSuccess && supported != 0) {
        if (!modeRead) return kResultFirmwareUpdateNeeded;
        if (mode != 0) return kResultSuccess;
        // The printer wants its login password for every transfer.
        if (vireon->GetPassword().empty()) return kResultPasswordNeeded;
        const int32_t inquired = vireon->InquireModelCode();
        if (inquired != kResultSuccess) return inquired;
        vireon->SetHttpTransfer(true);
        return kResultSuccess;
    }
    return modeRead && mode == 0 ? kResultSendFailed : kResultSuccess;
}

ResultCode CTransferSteps::VerifySeriesAndModelCode(char series, char model)
{
    static const OperationFrameSpec spec =
        StepFrameSpec("Start - VerifySeriesAndModelCode.", "Exit - VerifySeriesAndModelCode.(lResult = ");
    return RunFrame(spec, [&](OperationScope&) -> ResultCode {
        ResultCode result = kResultSuccess;
        char deviceSeries = 0;
        char deviceModel = 0;
        if (status == nullptr) {
            WriteDebugLog("*ERR - SetPortInstances is not called.");
            result = kResultPortNotOpened;
        } else if (const int32_t queried = status->QuerySeriesAndModelCode(&deviceSeries, &deviceModel);
                   queried != kResultSuccess) {
            WriteDebugLog("*ERR - Failed to QuerySeriesAndModelCode.");
            result = queried;
        } else if (deviceSeries != series || deviceModel != model) {
            const auto hex = [](char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)); };
            WriteDebugLog("*ERR - Failed to compare model/series code.");
            WriteDebugLog("       Rpk Series = %x, Model = %x", hex(series), hex(model));
            WriteDebugLog("       Dev Series = %x, Model = %x", hex(deviceSeries), hex(deviceModel));
            result = kResultModelMismatch;
        }
        return result;
    });
}

ResultCode CTransferSteps::VerifyCountryCode(char country)
{
    static const OperationFrameSpec spec =
        StepFrameSpec("Start - VerifyCountryCode.", "Exit - VerifyCountryCode.(lResult = ");
    return RunFrame(spec, [&](OperationScope&) -> ResultCode {
        if (country == '0') {
            WriteDebugLog("CountryCode verification was skipped because the file's countryCode is zero.");
            return kResultSuccess;
        }
        if (status == nullptr) {
            WriteDebugLog("*ERR - SetPortInstances is not called.");
            return kResultPortNotOpened;
        }
        StatusBlock block;
        const int32_t fresh = status->QueryTrStatus(block.data());
        if (fresh == kResultSuccess) return CompareCountry(country, block.CountryCode());

        WriteDebugLog("*ERR - Failed to QueryTrStatus.(%d)", static_cast<int>(fresh));
        if (fresh != kResultSendFailed && fresh != kResultVerifyFailed) return fresh;
        // The printer did not give a fresh block: read its status anew and take
        // the country code from that block.
        status->ClearStatusCache();
        int32_t state = 0;
        if (const int32_t reread = status->QueryStatus(&state); reread != kResultSuccess) return reread;
        std::string text;
        if (const int32_t queried = status->QueryCountryCode(&text); queried != kResultSuccess) return queried;
        char deviceCode = 0;
        if (!CountryByteFromText(text, &deviceCode)) {
            WriteDebugLog("*ERR - Failed to compare country code.");
            return kResultCountryMismatch;
        }
        return CompareCountry(country, deviceCode);
    });
}

ResultCode CTransferSteps::GetCurrentConnection(int* kind)
{
    if (kind == nullptr) {
        WriteDebugLog("*ERR - The pointer is not initialized.");
        return kResultInternalError;
    }
    static const OperationFrameSpec spec = [] {
        OperationFrameSpec s = StepFrameSpec(nullptr, nullptr);
        s.checkReadiness = true;
        return s;
    }();
    return RunFrame(spec, [&](OperationScope&) -> ResultCode {
        std::string name;
        const ResultCode result = status->QueryNodeName(&name);
        if (result == kResultSuccess) *kind = KindFromNodeName(name);
        return result;
    });
}

ResultCode CTransferSteps::WaitForConnect(int kind)
{
    static const OperationFrameSpec spec = [] {
        OperationFrameSpec s = StepFrameSpec("Start - WaitForConnect.", "End - WaitForConnect (lResult = ");
        s.clearCacheOnFailure = false;
        return s;
    }();
    return RunFrame(spec, [&](OperationScope&) -> ResultCode {
        ResultCode result = kind == kConnectionNetwork ? kResultVerifyFailedMibTryCount : kResultVerifyFailedUsbTimeout;
        if (status == nullptr) {
            WriteDebugLog("*ERR - SetPortInstances is not called.");
            result = kResultPortNotOpened;
        } else {
            // Forget the block of before the restart, so that each query asks the printer.
            status->ClearStatusCache();
            WriteDebugLog("Start to check status response from the device.");
            const uint64_t start = Now();
            while (Now() - start < kConnectWaitMs) {
                int32_t state = 0;
                if (status->QueryStatus(&state) == kResultSuccess) {
                    WriteDebugLog("Device responded.");
                    result = kResultSuccess;
                    break;
                }
                WriteDebugLog("Not responded. Try again after 3 sec.");
                Sleep(kConnectPollMs);
            }
            if (result != kResultSuccess) WriteDebugLog("*ERR - Device didn't response within timeout.");
        }
        return result;
    });
}

ResultCode CTransferSteps::SendFirmDataAndVerifyResult(const std::string& path, int restart, int reconnect,
                                                       const std::vector<Tq3HeaderInfo>* records, bool templateFile,
                                                       const CWholeFile* loaded)
{
    static const OperationFrameSpec spec = StepFrameSpec(nullptr, "End - SendFirmDataAndVerifyResult.(");
    return RunFrame(spec, [&](OperationScope&) -> ResultCode {
        int kind = kConnectionOther;
        if (const ResultCode r = GetCurrentConnection(&kind); r != kResultSuccess) {
            WriteDebugLog("*ERR - Failed to GetCurrentConnection. %x", static_cast<unsigned>(r));
            return r;
        }
        if (fileLabel.empty()) fileLabel = GetFileBaseName(path) + GetFileExtension(path);

        WriteDebugLog("Start - SendFirmDataAndVerifyResult.");
        if (path.empty() || records == nullptr) {
            WriteDebugLog("*ERR - The TQ3 header pointer is not initialized or the file path is empty.");
            return kResultInternalError;
        }

        // Sending.
        PrintLine("Transferring " + fileLabel);
        WriteDebugLog("Start to send file data to the device.");
        ResultCode r = kResultSuccess;
        if (templateFile) {
            r = SendFileCommon_TQ3(path, firmwarePort);
        } else if (HttpTransferOn()) {
            r = VireonSendFile(path, loaded);
        } else {
            r = SendFileCommon(path, firmwarePort, false, loaded);
        }
        if (r != kResultSuccess) return r;

        if (r = AwaitStoredFile(kind, restart, templateFile); r != kResultSuccess) return r;
        if (r = ReturnToCommands(kind, reconnect); r != kResultSuccess) return r;
        StatusBlock block;
        if (r = PollStatusBlock(kind, &block); r != kResultSuccess) return r;

        // Verifying; after restart records the printer says by byte 6 whether its
        // stored headers can be compared yet.
        if (block.HeaderCheckByte() != 0 || restart == 0) {
            PrintLine("Verifying " + fileLabel);
            WriteDebugLog("VerifyTQ3Headers");
            return VerifyTQ3Headers(records, kind);
        }
        WriteDebugLog("Not responded. (%d)", static_cast<int>(kResultSuccess));
        return kResultSuccess;
    });
}

namespace {

// A read of the file status that failed is the step's result.
ResultCode FileStatusRead(ResultCode r)
{
    if (r != kResultSuccess) WriteDebugLog("*ERR - Failed to read file status. Error(%ld)", static_cast<long>(r));
    return r;
}

ResultCode InvalidWhenWriting(const StatusBlock& reply)
{
    WriteDebugLog(
        "*ERR - ReadFileStatusInfo data is invalid when writing. "
        "HeadMark(%d),Size(%d),StatusType(%d),DivByte(%d)",
        reply.HeadMark(), reply.BlockSize(), reply.StatusType(), static_cast<int>(reply.ExpectedSize()));
    return kResultVerifyFailed;
}

// The first reply and the one that ends the wait must be sound replies without an
// error, whatever they say about the bytes still expected.
ResultCode CheckWriting(const StatusBlock& reply)
{
    if (!reply.IsFileStatusReply()) return InvalidWhenWriting(reply);
    if (reply.HasError()) {
        WriteDebugLog("*ERR - ReadFileStatusInfo data has error when writing. Error1(%d),Error2(%d)",
                      reply.ErrorByte1(), reply.ErrorByte2());
        return kResultVerifyFailed;
    }
    return kResultSuccess;
}

} // namespace

ResultCode CTransferSteps::AwaitStoredFile(int kind, int restart, bool templateFile)
{
    if (kind == kConnectionNetwork) {
        // A network printer sends no file status; after restart records it restarts.
        if (restart != 0) {
            PrintLine("Waiting for Connection");
            WriteDebugLog("Start to wait for the machine to reboot.");
            Sleep(kNetworkRestartWaitMs);
            WriteDebugLog("Wait finished.");
        }
        return kResultSuccess;
    }
    if (!templateFile) {
        if (const ResultCode r = CheckReceived(); r != kResultSuccess) return r;
    }
    return AwaitWritten(templateFile);
}

ResultCode CTransferSteps::CheckReceived()
{
    StatusBlock reply;
    PrintLine("Waiting for receiving completion " + fileLabel);
    WriteDebugLog("Start to read status response from the device.");
    if (const ResultCode r = FileStatusRead(status->ReadFileStatusInfoDefault(reply.data())); r != kResultSuccess) {
        return r;
    }
    if (!reply.IsFileStatusReply()) {
        WriteDebugLog(
            "*ERR - ReadFileStatusInfo data is invalid when receiving. "
            "HeadMark(%d),Size(%d),StatusType(%d)",
            reply.HeadMark(), reply.BlockSize(), reply.StatusType());
        return kResultVerifyFailed;
    }
    if (reply.HasError()) {
        WriteDebugLog("*ERR - ReadFileStatusInfo data has error when receiving. Error1(%d),Error2(%d)",
                      reply.ErrorByte1(), reply.ErrorByte2());
        return kResultVerifyFailed;
    }
    return kResultSuccess;
}

ResultCode CTransferSteps::AwaitWritten(bool templateFile)
{
    PrintLine("Waiting for writing completion " + fileLabel);
    StatusBlock reply;
    ResultCode r = FileStatusRead(status->ReadFileStatusInfo(reply.data(), kWritingReplyWaitMs));
    if (r != kResultSuccess) return r;
    if (r = CheckWriting(reply); r != kResultSuccess) return r;
    if (reply.ExpectedSize() == 0) return kResultSuccess;
    // A template-data file is sent whole by the port's file transfer: a printer
    // still waiting for bytes has lost some.
    if (templateFile) return InvalidWhenWriting(reply);
    const uint64_t start = Now();
    while (reply.ExpectedSize() != 0) {
        if (Now() - start >= transferTimeout) return InvalidWhenWriting(reply);
        reply = StatusBlock();
        r = FileStatusRead(status->ReadFileStatusInfo(reply.data(), kWritingReplyWaitMs));
        if (r != kResultSuccess) return r;
    }
    return CheckWriting(reply);
}

ResultCode CTransferSteps::ReturnToCommands(int kind, int reconnect)
{
    if (reconnect != 0) {
        PrintLine("Reconnecting");
        if (kind == kConnectionNetwork) {
            WriteDebugLog("Start to Wait. LAN_TIMEOUT_FOR_TRY_RECONNECTING");
        } else {
            Sleep(kUsbReconnectPauseMs);
            WriteDebugLog("Start to Wait. USB_TIMEOUT_FOR_TRY_RECONNECTING");
        }
        if (const ResultCode r = WaitForConnect(kind); r != kResultSuccess) {
            WriteDebugLog("*ERR - Device didn't response within timeout.");
            return r;
        }
    } else {
        WriteDebugLog("Start to send Revert Command Mode Command.");
        // Whether the printer took it or not, the polling after this tells.
        if (HttpTransferOn()) {
            vireon->Send(kVireonFirmwarePath, kVireonOctetStream, kLeaveRasterMode, sizeof kLeaveRasterMode);
        } else {
            SendDataCommon(kLeaveRasterMode, sizeof kLeaveRasterMode, firmwarePort, false);
        }
        Sleep(kRevertPauseMs);
    }
    WriteDebugLog("Wait finished.");
    return kResultSuccess;
}

ResultCode CTransferSteps::PollStatusBlock(int kind, StatusBlock* block)
{
    const uint64_t pollStart = Now();
    ResultCode r = kResultInternalError;
    // The busy status a network printer last reported, if it answered.
    bool busyAnswered = false;
    int busyStatus = 0;
    while (Now() - pollStart < kStatusPollWaitMs) {
        *block = StatusBlock();
        if (kind == kConnectionNetwork) {
            int printerStatus = 0;
            const ResultCode asked = status->QueryHrPrinterStatus(&printerStatus);
            busyAnswered = asked == kResultSuccess && printerStatus != PrinterState::kHrPrinterIdle;
            busyStatus = printerStatus;
            if (asked == kResultSuccess && printerStatus == PrinterState::kHrPrinterIdle) {
                r = status->QueryTrStatus(block->data());
            } else {
                r = kResultInternalError;
            }
        } else {
            r = status->QueryTrStatus(block->data());
        }
        if (r == kResultSuccess) break;
        WriteDebugLog("Not responded. Try again after 3 sec.");
        Sleep(kStatusPollMs);
    }
    if (r != kResultSuccess) WriteDebugLog("Not responded. (%d)", static_cast<int>(r));
    if (r != kResultSuccess && busyAnswered)
        platform::NoteCause("the printer is not idle", PrinterState::DescribeHrPrinterStatus(busyStatus) + " for " +
                                                           platform::WaitedText(kStatusPollWaitMs) +
                                                           " after the transfer");
    return r;
}

ResultCode CTransferSteps::VerifyTQ3Headers(const std::vector<Tq3HeaderInfo>* records, int kind)
{
    static const OperationFrameSpec spec = StepFrameSpec("Start - VerifyTQ3Headers.", "End - VerifyTQ3Headers.(");
    return RunFrame(spec, [&](OperationScope&) -> ResultCode {
        WriteDebugLog("Start to query TQ3 headers.");
        const auto verify = [&]() -> ResultCode {
            if (records == nullptr || status == nullptr) {
                WriteDebugLog("*ERR - The pointer is not initialized.");
                return kResultInternalError;
            }
            std::vector<Tq3HeaderInfo> stored;
            const uint64_t start = Now();
            bool answered = false;
            while (Now() - start < kHeaderQueryWaitMs) {
                const int32_t r = status->QueryTq3Headers(&stored);
                if (r == kResultSuccess || r == kResultPrinterNotSupported) {
                    answered = true;
                    break;
                }
                Sleep(kHeaderQueryPollMs);
            }
            if (!answered) {
                WriteDebugLog("*Failed to query TQ3 headers due to timeout.");
                return kind == kConnectionNetwork ? kResultVerifyFailedMibTryCount : kResultVerifyFailedUsbTimeout;
            }
            WriteDebugLog("Succeeded to query TQ3 headers.(Count=%d)", static_cast<int>(stored.size()));

            for (size_t i = 0; i < records->size(); ++i) {
                const Tq3HeaderInfo& record = (*records)[i];
                if (!IsVerifiedRecordType(record.type)) continue;
                bool found = false;
                for (const Tq3HeaderInfo& entry : stored) {
                    if (SameStoredHeader(record, entry)) {
                        found = true;
                        break;
                    }
                }
                if (!found) {
                    WriteDebugLog("*Failed to validate TQ3 headers.(Record No.=%d)", static_cast<int>(i));
                    return kResultVerifyFailed;
                }
            }
            return kResultSuccess;
        };
        const ResultCode result = verify();
        return result;
    });
}

bool CPrinterOperations::IsUsbConnection(const std::string& printer, const std::string& ip)
{
    if (printer.empty() || !ip.empty()) return false;
    const bool notNetwork = port != nullptr && !port->IsLanPort();
    // The same decision the firmware port and the status object take, so a
    // standard TCP/IP port whose name happens to begin with "USB" is not USB here.
    const QueuePort queuePort = ResolveQueuePort(printer);
    if (queuePort.channel == QueueChannel::NoPort) {
        WriteDebugLog("Cannot get printer port for %s.", printer.c_str());
        return notNetwork;
    }
    return notNetwork && queuePort.channel == QueueChannel::Usb;
}

void CTransferSteps::SetPortInstances(IPort* dataPort, IPort* firmware, IStatus* statusObject, IVireon* client,
                                      CConsoleWriter* writer)
{
    port = dataPort;
    firmwarePort = firmware;
    status = statusObject;
    vireon = client;
    console = writer;
}

ResultCode CTransferSteps::RunFrame(const OperationFrameSpec& spec,
                                    const std::function<ResultCode(OperationScope&)>& steps)
{
    return RunOperationFrame(FrameObjects{port, firmwarePort, status}, spec, steps);
}

void CTransferSteps::PrintLine(const std::string& text) const
{
    if (console != nullptr) console->PrintResult(kResultSuccess, text);
}

bool CTransferSteps::HttpTransferOn() const { return vireon != nullptr && vireon->IsHttpTransfer(); }

/*
 * Builds certificate upload blocks from a file on disk. GetCertificateFileData checks that the
 * file exists, reads it whole into a secret buffer through ReadCertificateFile, and then frames it
 * with AppendCertificateRecord. A CA certificate becomes one record; a client certificate becomes
 * a password record plus a file record, both built by AppendClientCertificateRecords. Each record
 * adds kHeaderSize plus its payload bytes. Records are built in an intermediate secret buffer and
 * only then appended to the caller's buffer, so a failure while building leaves *out as it was.
 */
#include "operations/CertificateRecords.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform/text/Bytes.h"
#include "common/DebugLog.h"
#include "operations/OperationFrame.h"
#include "common/FileUtils.h"
#include "common/FileWrapper.h"
#include "common/WholeFile.h"
#include "platform/files/FileState.h"

namespace {

constexpr uint8_t kRecordLead[] = {0x1B, 0x69, 0x58, 0x39, 0x31}; // ESC i X 9 1

// Reads the open file whole; a result code as GetCertificateFileData gives it. A
// PKCS#12 file holds the private key: `out` clears its bytes before it frees them.
ResultCode ReadCertificateFile(FILE* file, CWholeFile* out)
{
    platform::FileState state;
    // The early size check runs only when the state can be read and shows a non-empty regular
    // file; a stream whose size is unknown is left to the load and to the check after it.
    if (platform::ReadFileState(fileno(file), &state) && state.regular && state.size > 0 &&
        static_cast<uint64_t>(state.size) > CertificateRecord::kMaxPayload) {
        WriteDebugLog("*ERR - The certificate file is too large.(FileSize=%llu, Limit=%u)",
                      static_cast<unsigned long long>(state.size), CertificateRecord::kMaxPayload);
        return kResultFileNotOpened;
    }
    // errno is cleared so that the value logged after a failed load comes from the load and not
    // from an earlier call.
    errno = 0;
    switch (out->Load(file)) {
    case CWholeFile::Status::Loaded:
        break;
    case CWholeFile::Status::TooLarge:
        WriteDebugLog("*ERR - Failed to load file data into memory.(FileSize=%d)",
                      static_cast<int>(out->ReportedLength()));
        return kResultInternalError;
    case CWholeFile::Status::Changed:
        WriteDebugLog("*ERR - The file changed while it was read.");
        return kResultSendFailed;
    case CWholeFile::Status::BeyondLimit:
    case CWholeFile::Status::Empty:
    case CWholeFile::Status::Unreadable:
        WriteDebugLog("*ERR: Failed to read the file. %x", static_cast<unsigned>(errno));
        return kResultFileNotOpened;
    }
    // It may have grown past the limit after the first look.
    if (out->Size() > CertificateRecord::kMaxPayload) {
        WriteDebugLog("*ERR - The certificate file is too large.(FileSize=%u, Limit=%u)", out->Size(),
                      CertificateRecord::kMaxPayload);
        return kResultFileNotOpened;
    }
    return kResultSuccess;
}

} // namespace

bool AppendCertificateRecord(uint8_t part, const uint8_t* payload, uint32_t size, CDataBuffer* out)
{
    if (out == nullptr || (payload == nullptr && size > 0) || size > CertificateRecord::kMaxPayload) return false;
    // The length field counts the payload plus the zero byte and the part byte that follow it. A
    // 1000-byte file gives 1002, and kMaxPayload gives 65535, the most the 16-bit field holds.
    const uint32_t length = size + 2;
    uint8_t header[CertificateRecord::kHeaderSize] = {};
    for (size_t i = 0; i < sizeof kRecordLead; ++i) header[i] = kRecordLead[i];
    WriteLe16(header + 5, static_cast<uint16_t>(length));
    header[7] = 0;
    header[8] = part;
    if (!out->Append(header, sizeof header)) return false;
    return size == 0 || out->Append(payload, size);
}

bool AppendClientCertificateRecords(const std::string& password, CDataBuffer* out, const uint8_t* data, uint32_t size)
{
    if (out == nullptr || password.size() > CertificateRecord::kMaxPayload) return false;
    // Both records go into a secret buffer first, so the password bytes are cleared with that
    // buffer, and a failed build adds nothing to *out.
    CDataBuffer records{CDataBuffer::Secret{}};
    if (!AppendCertificateRecord(CertificateRecord::kPasswordPart, reinterpret_cast<const uint8_t*>(password.data()),
                                 static_cast<uint32_t>(password.size()), &records) ||
        !AppendCertificateRecord(CertificateRecord::kClientPart, data, size, &records)) {
        return false;
    }
    return out->Append(records.Data(), records.Size());
}

ResultCode GetCertificateFileData(const std::string& path, CDataBuffer* out, const std::string& password, bool client)
{
    // The frame spec is built once, on the first call, and reused by later calls.
    static const OperationFrameSpec spec = [] {
        OperationFrameSpec s = StepFrameSpec("Start - GetCertificateFileData.", nullptr);
        s.endLine = "End - GetCertificateFileData.";
        return s;
    }();
    return RunOperationFrame(FrameObjects{}, spec, [&](OperationScope&) -> ResultCode {
        if (!FileExists(path)) {
            WriteDebugLog("*ERR - Specified file was not found.(%s)", path.c_str());
            return kResultFileNotFound;
        }
        // Declared outside the inner block so the bytes outlive the file handle, which closes at
        // the end of that block before any record is built.
        CWholeFile data{CWholeFile::Secret{}};
        {
            CFileWrapper file;
            if (!file.Open(path, 0, "rb")) {
                WriteDebugLog("*ERR - Failed to open the file.");
                return kResultFileNotOpened;
            }
            if (const ResultCode r = ReadCertificateFile(file.GetFile(), &data); r != kResultSuccess) return r;
        }
        // A null out is detected only after the file has been read, so a missing or unreadable
        // file reports its own code first.
        if (out == nullptr) return kResultUnsupportedCommand;
        if (client) {
            if (password.size() > CertificateRecord::kMaxPayload) {
                WriteDebugLog("*ERR - The certificate password is too long.(Limit=%u)", CertificateRecord::kMaxPayload);
                return kResultUnsupportedCommand;
            }
            return AppendClientCertificateRecords(password, out, data.Data(), data.Size()) ? kResultSuccess
                                                                                           : kResultInternalError;
        }
        CDataBuffer record{CDataBuffer::Secret{}};
        if (!AppendCertificateRecord(CertificateRecord::kCaPart, data.Data(), data.Size(), &record))
            return kResultInternalError;
        return out->Append(record.Data(), record.Size()) ? kResultSuccess : kResultInternalError;
    });
}

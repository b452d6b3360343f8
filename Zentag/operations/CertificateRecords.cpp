#include "operations/CertificateRecords.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>

#include "common/DebugLog.h"
#include "common/FileUtils.h"
#include "common/FileWrapper.h"
#include "platform/SecureClear.h"

namespace {

constexpr uint8_t kRecordLead[] = {0x1B, 0x69, 0x58, 0x39, 0x31}; // ESC i X 9 1

// A PKCS#12 file holds the private key: its bytes are cleared before they are freed.
struct FileData {
    FileData() = default;
    ~FileData() { platform::SecureClear(bytes.get(), capacity); }
    FileData(const FileData&) = delete;
    FileData& operator=(const FileData&) = delete;

    std::unique_ptr<uint8_t[]> bytes;
    uint32_t capacity = 0;
    uint32_t size = 0;
};

// Reads the open file whole; a result code as GetCertificateFileData gives it.
ResultCode ReadCertificateFile(FILE* file, FileData* out)
{
    errno = 0;
    const long long end = fseeko(file, 0, SEEK_END) == 0 ? static_cast<long long>(ftello(file)) : -1;
    const uint64_t size = end > 0 ? static_cast<uint64_t>(end) : 0;
    if (size > CertificateRecord::kMaxPayload) {
        WriteDebugLog("*ERR - The certificate file is too large.(FileSize=%llu, Limit=%u)",
                      static_cast<unsigned long long>(size), CertificateRecord::kMaxPayload);
        return 109;
    }
    if (size > 0) {
        out->bytes.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
        if (!out->bytes) {
            WriteDebugLog("*ERR - Failed to load file data into memory.(FileSize=%d)", static_cast<int>(size));
            return 0;
        }
        out->capacity = static_cast<uint32_t>(size);
        if (fseeko(file, 0, SEEK_SET) == 0) {
            while (out->size < size) {
                const size_t n =
                    std::fread(out->bytes.get() + out->size, 1, static_cast<size_t>(size - out->size), file);
                if (n == 0) break;
                out->size += static_cast<uint32_t>(n);
            }
        }
    }
    if (out->size == 0) {
        WriteDebugLog("*ERR: Failed to read the file. %x", static_cast<unsigned>(errno));
        return 109;
    }
    return kResultSuccess;
}

} // namespace

bool AppendCertificateRecord(uint8_t part, const uint8_t* payload, uint32_t size, CDataBuffer* out)
{
    if (out == nullptr || (payload == nullptr && size > 0) || size > CertificateRecord::kMaxPayload) return false;
    const uint32_t length = size + 2;
    uint8_t header[CertificateRecord::kHeaderSize] = {};
    for (size_t i = 0; i < sizeof kRecordLead; ++i) header[i] = kRecordLead[i];
    header[5] = static_cast<uint8_t>(length & 0xFF);
    header[6] = static_cast<uint8_t>(length >> 8);
    header[7] = 0;
    header[8] = part;
    if (!out->Append(header, sizeof header)) return false;
    return size == 0 || out->Append(payload, size);
}

bool AppendClientCertificateRecords(const std::string& password, CDataBuffer* out, const uint8_t* data, uint32_t size)
{
    if (out == nullptr || password.size() > CertificateRecord::kMaxPayload) return false;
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
    WriteDebugLog("Start - GetCertificateFileData.");
    const auto build = [&]() -> ResultCode {
        if (!FileExists(path)) {
            WriteDebugLog("*ERR - Specified file was not found.(%s)", path.c_str());
            return 108;
        }
        FileData data;
        {
            CFileWrapper file;
            if (!file.Open(path, 0, "rb")) {
                WriteDebugLog("*ERR - Failed to open the file.");
                return 109;
            }
            if (const ResultCode r = ReadCertificateFile(file.GetFile(), &data); r != kResultSuccess) return r;
        }
        if (out == nullptr) return 101;
        if (client) {
            if (password.size() > CertificateRecord::kMaxPayload) {
                WriteDebugLog("*ERR - The certificate password is too long.(Limit=%u)", CertificateRecord::kMaxPayload);
                return 101;
            }
            return AppendClientCertificateRecords(password, out, data.bytes.get(), data.size) ? kResultSuccess : 0;
        }
        CDataBuffer record{CDataBuffer::Secret{}};
        if (!AppendCertificateRecord(CertificateRecord::kCaPart, data.bytes.get(), data.size, &record)) return 0;
        return out->Append(record.Data(), record.Size()) ? kResultSuccess : 0;
    };
    const ResultCode result = build();
    WriteDebugLog("End - GetCertificateFileData.");
    return result;
}

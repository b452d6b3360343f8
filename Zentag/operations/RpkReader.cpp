/*
 * Reads a transfer package wholly into memory and checks it before it is sent: extension, size,
 * preamble, model name, zero padding and first lead-in, after which ParseRpkRecords walks the
 * records that follow. The walk appends one Tq3HeaderInfo per record to read->records and notes
 * each header's codes. Neither function reads past the loaded bytes, and a caller's CWholeFile
 * keeps those bytes, so the send uses exactly the bytes that were checked.
 */
#include "operations/RpkReader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/text/Bytes.h"
#include "common/DebugLog.h"
#include "common/CommandLogLines.h"
#include "common/FileUtils.h"
#include "common/FileWrapper.h"
#include "common/WholeFile.h"

namespace {

// Compares with ".rpk" ignoring ASCII case, so ".RPK" passes; any length other than four fails at
// once.
bool IsRpkExtension(const std::string& extension)
{
    static const char kRpk[] = ".rpk";
    if (extension.size() != sizeof kRpk - 1) return false;
    for (size_t i = 0; i < extension.size(); ++i) {
        char c = extension[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kRpk[i]) return false;
    }
    return true;
}

bool StartsWithLeadIn(const uint8_t* data, uint64_t available)
{
    return available >= kRpkLeadIn.size() && std::memcmp(data, kRpkLeadIn.data(), kRpkLeadIn.size()) == 0;
}

unsigned long long Wide(uint64_t v) { return static_cast<unsigned long long>(v); }

} // namespace

ResultCode ReadRpkFile(const std::string& path, PackageRead* read, CWholeFile* package)
{
    if (path.empty() || read == nullptr) {
        WriteDebugLog("*ERR - The pointers are not initialized or the file path is empty.");
        return kResultInternalError;
    }
    // Cleared before any check, so a refused package also leaves both flags at 0.
    read->restart = 0;
    read->reconnect = 0;
    CWholeFile own;
    if (package == nullptr) package = &own;

    if (!IsRpkExtension(GetFileExtension(path))) {
        return RefuseExtension("rpk", path);
    }

    CFileWrapper file;
    if (!file.Open(path, 0, "rb")) {
        WriteDebugLog("*ERR: Failed to open RPK file. %x", static_cast<unsigned>(errno));
        return kResultFileNotOpened;
    }
    FILE* f = file.GetFile();
    // A failed seek or tell gives length 0, which the size check below refuses as malformed (110),
    // not as unreadable.
    const off_t end = (fseeko(f, 0, SEEK_END) == 0) ? ftello(f) : -1;
    const int64_t length = end < 0 ? 0 : static_cast<int64_t>(end);
    if (length < static_cast<int64_t>(kRpkMinimumFileSize)) {
        WriteDebugLog("*ERR: File size is not enough. File = %lld", static_cast<long long>(length));
        return kResultBadFileHeader;
    }

    // The whole package in memory, read once: these bytes are checked here and
    // sent later. What cannot be read whole (a folder, a read error) is 109.
    errno = 0;
    switch (package->Load(f)) {
    case CWholeFile::Status::Loaded:
        break;
    case CWholeFile::Status::TooLarge:
        WriteDebugLog("*ERR - Failed to alloc memory of size %llu.", Wide(static_cast<uint64_t>(length)));
        return kResultInternalError;
    case CWholeFile::Status::Changed:
        WriteDebugLog("*ERR - The file changed while it was read.");
        return kResultSendFailed;
    case CWholeFile::Status::BeyondLimit:
        RefuseTooLargeToSend(path);
        return kResultFileNotOpened;
    case CWholeFile::Status::Empty:
    case CWholeFile::Status::Unreadable:
        WriteDebugLog("*ERR: Failed to read RPK file. %x", static_cast<unsigned>(errno));
        return kResultFileNotOpened;
    }
    const uint64_t got = package->Size();

    const uint8_t* bytes = package->Data();
    if (got < kRpkPreamble.size() || std::memcmp(bytes, kRpkPreamble.data(), kRpkPreamble.size()) != 0) {
        WriteDebugLog("*ERR: Failed to check rpk Header.");
        return kResultBadFileHeader;
    }

    const uint64_t nameStart = kRpkPreamble.size();
    // The name runs from the end of the preamble to the first 0 byte; the search stays within the
    // loaded size, so a package without one is refused.
    const void* zero = std::memchr(bytes + nameStart, 0, static_cast<size_t>(got - nameStart));
    if (zero == nullptr) {
        WriteDebugLog("*ERR: no rpk data after the model name.");
        return kResultBadFileHeader;
    }
    const uint64_t terminator = static_cast<uint64_t>(static_cast<const uint8_t*>(zero) - bytes);
    read->modelName.assign(reinterpret_cast<const char*>(bytes + nameStart),
                           static_cast<size_t>(terminator - nameStart));

    // Example: name "ABC" at 42 to 44, its 0 byte at 45 and padding at 46 and 47 put the lead-in
    // at 48 and the record walk at 56.
    uint64_t leadIn = terminator + 1;
    while (leadIn < got && bytes[leadIn] == 0) ++leadIn;
    // Padding that runs to the end sends the check back to the terminator, which the all-zero
    // bytes there fail, and the log names that offset.
    if (leadIn >= got) leadIn = terminator;
    if (!StartsWithLeadIn(bytes + leadIn, got - leadIn)) {
        WriteDebugLog("*ERR: no rpk data not contain TQ3 writing command at offset %llu.", Wide(leadIn));
        return kResultBadFileHeader;
    }

    const uint64_t first = leadIn + kRpkLeadIn.size();
    return ParseRpkRecords(bytes + first, got - first, read);
}

ResultCode ParseRpkRecords(const uint8_t* data, uint64_t size, PackageRead* read)
{
    if (read == nullptr || (data == nullptr && size != 0)) {
        WriteDebugLog("*ERR - One of the pointer is not initialized.");
        return kResultInternalError;
    }

    // Every step advances p by at least one 64-byte header, and p never passes
    // the data by more than one header, its size field and 4 GiB of data, so
    // the 64-bit sums below cannot wrap and the walk always ends.
    uint64_t p = 0;
    // A record without the repeated size does not stop the walk: it is still appended, and the
    // package is refused only after the walk ends.
    bool sizeMissing = false;
    if (size != 0) {
        uint64_t h = 0;
        do {
            // Records after the first carry their own lead-in; the first one's was consumed by
            // ReadRpkFile, so the skip happens only where a lead-in is present.
            if (StartsWithLeadIn(data + p, size - p)) p += kRpkLeadIn.size();

            const uint8_t mark = p < size ? data[p] : 0;
            const uint8_t headSize = p + 1 < size ? data[p + 1] : 0;
            h = headSize;
            // The last test keeps the whole header inside the data, so the reads at offsets 6 and
            // 16 below stay in bounds.
            if (mark != kTq3HeadMark || (headSize != kTq3HeadSize128 && headSize != kTq3HeadSize64) || h > size - p) {
                WriteDebugLog("*ERR - Failed to validate TQ3 Header.");
                WriteDebugLog("       HeadMark = 0x%X HeadSize = 0x%X", static_cast<unsigned>(mark),
                              static_cast<unsigned>(headSize));
                return kResultBadFileHeader;
            }

            const uint8_t* header = data + p;
            const uint64_t available = size - p;
            const Tq3HeaderInfo info = headSize == kTq3HeadSize128 ? Tq3HeaderInfo::FromHeader128(header, available)
                                                                   : Tq3HeaderInfo::FromHeader64(header, available);
            NoteHeaderCodes(header, read);
            const uint16_t type = ReadLe16(header + 6);
            if (headSize == kTq3HeadSize128 && (type == 0x0601 || type == 0x0681)) read->country = '0';
            read->records.push_back(info);

            const uint64_t d = ReadLe32(header + 16);
            // The data size at offset 16 is repeated in the 4 bytes after the header; example: a
            // 64-byte header with size 128 and a matching repeat moves p by 64 + 4 + 128 = 196.
            if (h + 4 <= size - p && ReadLe32(header + h) == d) {
                p += h + 4 + d;
            } else {
                sizeMissing = true;
                p += h + d;
            }
        } while (p + h < size);
    }

    if (sizeMissing) {
        WriteDebugLog(
            "*ERR - This TQ3 file (might be included in RPK file) requires data size information between TQ3 "
            "header and native data.");
        return kResultBadFileHeader;
    }
    // Example: with size 200, one 64-byte record of 131 data bytes ends at 199 and the pad makes
    // 200, so it passes; 127 data bytes end at 195, pad to 196, and it is refused.
    p += p & 1; // one pad byte may close the data
    // An empty record area skips the walk: p stays 0 and the result is success with no record.
    if (p == size) return kResultSuccess;
    WriteDebugLog("*ERR - TQ3 is not much as expected result.");
    WriteDebugLog("       Actual TQ3 Size = %llu", Wide(size));
    WriteDebugLog("       Analized Result = %llu", Wide(p));
    return kResultBadFileHeader;
}

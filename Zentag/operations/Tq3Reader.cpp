/*
 * Reads only the first header of a template-data file, at most 128 bytes, checks its mark and size
 * byte, notes its codes and appends one record to read->records; nothing else of the file is read.
 */
#include "operations/Tq3Reader.h"

#include <cstdio>

#include "platform/text/Bytes.h"
#include "common/DebugLog.h"
#include "common/FileWrapper.h"

ResultCode ReadTq3FileHeader(const std::string& path, PackageRead* read)
{
    // An empty path is refused as malformed (110) before the pointer check.
    if (path.empty()) {
        WriteDebugLog("*ERR - Invalid TQ3 header.size:%u, data:%x", 0u, 0u);
        return kResultBadFileHeader;
    }
    if (read == nullptr) {
        WriteDebugLog("*ERR - One of the pointer is not initialized.");
        return kResultInternalError;
    }

    uint8_t header[kTq3HeaderReadBytes] = {};
    size_t got = 0;
    CFileWrapper file;
    // A file that cannot be opened leaves got at 0 and is refused below as malformed, like a file
    // shorter than 64 bytes.
    if (file.Open(path, 0, "rb")) got = std::fread(header, 1, sizeof header, file.GetFile());
    if (got < kTq3MinimumHeaderBytes) {
        WriteDebugLog("*ERR - Invalid TQ3 header.size:%u, data:%x", static_cast<unsigned>(got),
                      static_cast<unsigned>(header[0]));
        return kResultBadFileHeader;
    }
    if (header[0] != kTq3HeadMark || (header[1] != kTq3HeadSize128 && header[1] != kTq3HeadSize64)) {
        WriteDebugLog("*ERR - Invalid TQ3 header.headMark:%u, headSize:%u", static_cast<unsigned>(header[0]),
                      static_cast<unsigned>(header[1]));
        return kResultBadFileHeader;
    }

    NoteHeaderCodes(header, read);
    // The 64-byte form whatever the head size: the record keeps the 128 bytes
    // from the start, which is all the verification after a transfer compares.
    read->records.push_back(Tq3HeaderInfo::FromHeader64(header, got));
    return kResultSuccess;
}

#include "operations/Tq3Reader.h"

#include <cstdio>

#include "platform/Bytes.h"
#include "common/DebugLog.h"
#include "common/FileWrapper.h"
#include "operations/PrinterOperations.h"

ResultCode CPrinterOperations::ReadTq3FileHeader(const std::string& path, std::vector<Tq3HeaderInfo>* records,
                                                 int* restart, int* reconnect, char* series, char* model, char* country)
{
    static const OperationFrameSpec spec = StepFrameSpec(nullptr, nullptr);
    return RunFrame(spec, [&](OperationScope&) -> ResultCode {
        if (path.empty()) {
            WriteDebugLog("*ERR - Invalid TQ3 header.size:%u, data:%x", 0u, 0u);
            return kResultBadFileHeader;
        }
        if (records == nullptr || restart == nullptr || reconnect == nullptr || country == nullptr) {
            WriteDebugLog("*ERR - One of the pointer is not initialized.");
            return kResultInternalError;
        }

        uint8_t header[kTq3HeaderReadBytes] = {};
        size_t got = 0;
        CFileWrapper file;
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

        if (series != nullptr) *series = static_cast<char>(header[2]);
        if (model != nullptr) *model = static_cast<char>(header[3]);
        const uint16_t type = ReadLe16(header + 6);
        if (IsRestartRecordType(type)) {
            *restart = 1;
            *reconnect = header[29] == 0 ? 1 : 0;
            if (type == 0x0600 || type == 0x0610 || type == 0x0680) *country = static_cast<char>(header[4]);
        }
        // The 64-byte form whatever the head size: the record keeps the 128 bytes
        // from the start, which is all the verification after a transfer compares.
        records->push_back(Tq3HeaderInfo::FromHeader64(header, got));
        return kResultSuccess;
    });
}

ResultCode CPrinterOperations::ReadTq3FileHeaderFor(char deviceSeries, char deviceModel, const std::string& path,
                                                    std::vector<Tq3HeaderInfo>* records, int* restart, int* reconnect,
                                                    char* country)
{
    char series = 0;
    char model = 0;
    if (const ResultCode r = ReadTq3FileHeader(path, records, restart, reconnect, &series, &model, country);
        r != kResultSuccess) {
        WriteDebugLog("*ERR - Failed to validate TQ3 Header. %x", static_cast<unsigned>(r));
        return r;
    }
    if (series != deviceSeries || model != deviceModel) {
        const auto code = [](char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)); };
        WriteDebugLog("*ERR - Failed to verify model/series codes in TQ3. %x",
                      static_cast<unsigned>(kResultModelMismatch));
        WriteDebugLog("       DEV: S=%u, M=%u", code(deviceSeries), code(deviceModel));
        WriteDebugLog("       TQ3: S=%u, M=%u", code(series), code(model));
        return kResultModelMismatch;
    }
    return kResultSuccess;
}

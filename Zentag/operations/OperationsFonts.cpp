// The user-font operations: building the printer's font file from a TrueType or
// OpenType file, saving it in the working directory, sending it, listing the printer's
// fonts and removing them. Fonts travel only through a print queue; a target given
// by address is refused before anything is built or sent.
//
// Decisions of our own:
// - The font file is built in a folder of its own made in the temporary folder
//   (created exclusively, readable by its owner only), under the font's base name
//   with ".bin", so the name the printer tools expect survives without ever opening
//   a name in the shared folder that someone else could have planted. The file and
//   its folder go together when the operation ends.
// - A font file that cannot be read whole is a failure (109), and one whose length
//   does not fit the 32-bit size field, or memory, is refused as not loadable (0):
//   neither is ever sent or saved as an empty or truncated font. An empty file still
//   gives the 45-byte head alone.
// - A font file that is not written completely (a failed close included) is a
//   failure (0) and is deleted.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/DebugLog.h"
#include "common/CommandLogLines.h"
#include "common/FileUtils.h"
#include "common/FileWrapper.h"
#include "common/ProgramFolder.h"
#include "common/WholeFile.h"
#include "common/SavedFile.h"
#include "operations/DeviceSupport.h"
#include "operations/FontFile.h"
#include "operations/PrinterOperations.h"
#include "platform/text/ByteSum.h"
#include "platform/process/Clock.h"
#include "platform/files/FileState.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFile.h"
#include "platform/process/TempRegistry.h"
#include "platform/files/UniqueFd.h"

namespace {

constexpr uint8_t kRasterModeCommand[] = {0x1B, 0x69, 0x61, 0x01};      // ESC i a 0x01
constexpr uint8_t kLeaveRasterModeCommand[] = {0x1B, 0x69, 0x61, 0xFF}; // ESC i a 0xFF

constexpr uint32_t kRemoveReplySize = 5;
constexpr uint8_t kRemoveFailed = 1;
constexpr uint64_t kRemoveReplyWaitMs = 300000;
constexpr uint32_t kRemoveReplyPauseMs = 100;

// Byte 7 of the font-support status block, bit 0: user fonts accepted.
constexpr size_t kFontSupportByte = 7;

unsigned LastError() { return static_cast<unsigned>(errno); }

OperationFrameSpec Spec(const char* name, const char* startLine, const char* endPrefix, bool accept114,
                        DeviceCheck check)
{
    OperationFrameSpec spec;
    spec.name = name;
    spec.startLine = startLine;
    spec.endPrefix = endPrefix;
    spec.accept114 = accept114;
    spec.deviceCheck = check;
    return spec;
}

// The font file of one operation: deleted, with the folder made for it, when the
// operation is done with it.
class TemporaryFontFile {
public:
    TemporaryFontFile() = default;
    ~TemporaryFontFile() { Remove(); }
    TemporaryFontFile(const TemporaryFontFile&) = delete;
    TemporaryFontFile& operator=(const TemporaryFontFile&) = delete;

    std::string* PathOut() { return &path_; }
    const std::string& Path() const { return path_; }
    // Enters the file's own folder in the table of temporary paths, once the path
    // is set, so that a run stopped by a signal removes it too.
    void Track()
    {
        if (slot_ < 0 && !path_.empty()) slot_ = platform::RegisterTempPath(Folder(), platform::TempKind::Tree);
    }
    // The file stays where it is (it turned out to be someone else's file).
    void Keep()
    {
        Forget();
        path_.clear();
    }

    void Remove()
    {
        if (!path_.empty()) {
            platform::RemoveFileOrEmptyFolder(path_);
            const std::string folder = Folder();
            // The folder held only this file; a folder with anything else in it stays.
            if (!folder.empty()) platform::RemoveFileOrEmptyFolder(folder);
            path_.clear();
        }
        Forget();
    }

private:
    std::string Folder() const { return platform::StripTrailingSeparators(GetFileFolder(path_)); }
    void Forget()
    {
        platform::UnregisterTempPath(slot_);
        slot_ = -1;
    }

    std::string path_;
    int slot_ = -1;
};

// Reads the font at `path` whole from its open file: -1 (an empty file too), 109 or 0.
ResultCode ReadFontData(const std::string& path, FILE* file, CWholeFile* out)
{
    platform::FileState info;
    if (!platform::ReadFileState(fileno(file), &info) || !info.regular) {
        // A device or a pipe under a font's name has no length to trust.
        const unsigned error = info.directory ? EISDIR : EINVAL;
        WriteDebugLog("*ERR: Failed to read the file. %x", error);
        return kResultFileNotOpened;
    }
    errno = 0;
    switch (out->Load(file)) {
    case CWholeFile::Status::Loaded:
    case CWholeFile::Status::Empty:
        return kResultSuccess;
    case CWholeFile::Status::BeyondLimit:
        // The font file carries the size in 32 bits: refused before anything goes out.
        RefuseTooLargeToSend(path);
        WriteDebugLog("*ERR - The font file is too large.(FileSize=%llu)",
                      static_cast<unsigned long long>(out->ReportedLength()));
        return kResultFileNotOpened;
    case CWholeFile::Status::TooLarge:
        WriteDebugLog("*ERR - Failed to load file data into memory.(FileSize=%lld).Insufficient memory.",
                      static_cast<long long>(out->ReportedLength()));
        return kResultInternalError;
    case CWholeFile::Status::Changed:
    case CWholeFile::Status::Unreadable:
        break;
    }
    // A read error, or a file that changed while it was read.
    WriteDebugLog("*ERR: Failed to read the file. %x", LastError());
    return kResultFileNotOpened;
}

// Writes the head and the data into a new file. -1, 109 (not created) or 0.
ResultCode WriteFontFile(const std::string& path, const std::array<uint8_t, FontFile::kHeadSize>& head,
                         const CWholeFile& data)
{
    platform::UniqueFd fd(platform::CreateFileExclusive(path));
    FILE* out = fd.Valid() ? fdopen(fd.Get(), "wb") : nullptr;
    if (out == nullptr) {
        const unsigned error = LastError();
        fd.Reset();
        WriteDebugLog("*ERR: Failed to open a BIN file. %x", error);
        return kResultFileNotOpened;
    }
    fd.Release(); // the stream owns it now
    bool written = std::fwrite(head.data(), 1, head.size(), out) == head.size();
    if (written && data.Size() > 0) written = std::fwrite(data.Data(), 1, data.Size(), out) == data.Size();
    written = std::fclose(out) == 0 && written;
    return written ? kResultSuccess : kResultInternalError;
}

bool HasFontExtension(const std::string& path)
{
    return HasFileExtension(path, ".ttf") || HasFileExtension(path, ".otf");
}

} // namespace

ResultCode CPrinterOperations::createFontBinaryFile(std::string* fontFilePath, const std::string& fontPath, int index,
                                                    const std::string& name, int* indexUsed, int16_t* checksum)
{
    static const OperationFrameSpec spec =
        StepFrameSpec("Start - createFontBinaryFile.", "End - createFontBinaryFile (lResult = ");
    return RunFrame(spec, [&](OperationScope&) -> ResultCode {
        TemporaryFontFile built;
        const auto build = [&]() -> ResultCode {
            if (!FileExists(fontPath)) {
                WriteDebugLog("*ERR - Specified file was not found.(%s)", fontPath.c_str());
                return kResultFileNotFound;
            }
            CFileWrapper font;
            if (!font.Open(fontPath, 0, "rb")) {
                WriteDebugLog("*ERR - Failed to open the file.");
                return kResultFileNotOpened;
            }
            if (!HasFontExtension(fontPath)) {
                return RefuseExtension("FONT", fontPath);
            }
            if (!FontFile::IsValidName(name)) {
                WriteDebugLog("*ERR - Font name contain invalid character.");
                return kResultBinConversionFailed;
            }

            CWholeFile data;
            if (const ResultCode r = ReadFontData(fontPath, font.GetFile(), &data); r != kResultSuccess) return r;
            const uint16_t sum = platform::ByteSum16(data.Data(), data.Size());

            uint8_t slot = static_cast<uint8_t>(index & 0xFF);
            if (index == -1) {
                std::vector<UserFontEntry> fonts;
                if (const ResultCode r = GetFonts(&fonts); r != kResultSuccess) return r;
                if (!FontFile::FirstFreeIndex(fonts, &slot)) {
                    WriteDebugLog("*ERR - Font list size >= 256.");
                    return kResultBinConversionFailed;
                }
            }

            const std::string folder = platform::CreateUniqueFolder(platform::GetTempFolder(), "zentag-font-");
            if (folder.empty()) {
                WriteDebugLog("*ERR - Failed to get the system template folder path. %x", LastError());
                return kResultFileNotFound;
            }
            *built.PathOut() = platform::JoinPath(folder, GetFileBaseName(fontPath) + ".bin");
            built.Track();
            if (fontFilePath != nullptr) *fontFilePath = built.Path();

            const ResultCode written =
                WriteFontFile(built.Path(), FontFile::BuildHead(slot, name, sum, data.Size()), data);
            if (written != kResultSuccess) {
                // `built` removes what there is of the file, and its folder.
                if (written == kResultInternalError) WriteDebugLog("*ERR: Failed to write a BIN file. %x", LastError());
                return written;
            }
            if (indexUsed != nullptr) *indexUsed = slot;
            if (checksum != nullptr) *checksum = static_cast<int16_t>(sum);
            built.Keep();
            return kResultSuccess;
        };
        const ResultCode result = build();
        built.Remove();
        return result;
    });
}

ResultCode CPrinterOperations::checkIfFontSupported()
{
    static const OperationFrameSpec spec = Spec("checkIfFontSupported", "Start - checkIfFontSupported.",
                                                "End - checkIfFontSupported (lResult = ", false, DeviceCheck::None);
    return RunFrame(spec, [&](OperationScope&) -> ResultCode {
        uint8_t block[StatusBlock::kSize] = {};
        if (const ResultCode r = status->QueryFontSupportStatus(block); r != kResultSuccess) return r;
        if ((block[kFontSupportByte] & 0x01) == 0) {
            WriteDebugLog("*ERR - The printer don't support functions for user setting fonts.");
            return kResultModelNotSupported;
        }
        return kResultSuccess;
    });
}

ResultCode CPrinterOperations::GetFonts(std::vector<UserFontEntry>* fonts)
{
    static const OperationFrameSpec spec =
        Spec(OperationName::GetFonts, "Start - GetFonts.", "End - GetFonts (lResult = ", true, DeviceCheck::InSteps);
    return RunFrame(spec, [&](OperationScope& scope) -> ResultCode {
        if (fonts == nullptr) {
            WriteDebugLog("*ERR: Invalid arguments.");
            return kResultInternalError;
        }
        if (port->IsLanPort()) {
            WriteDebugLog("*ERR - Not support GetFonts by LAN.");
            return kResultInterfaceNotSupported;
        }
        if (const ResultCode r = scope.CheckDevice(); r != kResultSuccess) return r;
        if (const ResultCode r = checkIfFontSupported(); r != kResultSuccess) return r;
        const ResultCode r = status->QueryFontList(fonts);
        std::stable_sort(fonts->begin(), fonts->end(), CompareFontIndex);
        return r;
    });
}

ResultCode CPrinterOperations::SendFont(const std::string& path, int index, const std::string& name)
{
    static const OperationFrameSpec spec =
        Spec(OperationName::SendFont, "Start - SendFont.", "End - SendFont (lResult = ", true, DeviceCheck::InSteps);
    const std::string displayName = GetFileBaseName(path) + GetFileExtension(path);
    TemporaryFontFile fontFile;
    const ResultCode result = RunFrame(spec, [&](OperationScope& scope) -> ResultCode {
        if (port->IsLanPort()) {
            WriteDebugLog("*ERR - Not support SendFont by LAN.");
            return kResultInterfaceNotSupported;
        }
        if (const ResultCode r = scope.CheckDevice(); r != kResultSuccess) return r;
        if (index < -1 || index > FontFile::kMaxIndex) {
            WriteDebugLog("*ERR - The font index %d >%d or <-1.", index, FontFile::kMaxIndex);
            return kResultBadIndex;
        }
        int indexUsed = 0;
        int16_t checksum = 0;
        const ResultCode built = createFontBinaryFile(fontFile.PathOut(), path, index, name, &indexUsed, &checksum);
        fontFile.Track();
        if (built != kResultSuccess) return built;
        if (const ResultCode r = checkIfFontSupported(); r != kResultSuccess) return r;

        PrintLine("Transferring " + displayName);
        if (const ResultCode r = transfer.SendFileCommon(fontFile.Path(), firmwarePort, true); r != kResultSuccess) {
            WriteDebugLog("*ERR - Failed to SendFileCommon. %ld", static_cast<long>(r));
            return r;
        }

        PrintLine("Verifying " + displayName);
        std::vector<UserFontEntry> fonts;
        if (const ResultCode r = GetFonts(&fonts); r != kResultSuccess) {
            WriteDebugLog("*ERR - Failed to GetFonts. %ld", static_cast<long>(r));
            return kResultVerifyFailed;
        }
        if (fonts.empty()) {
            WriteDebugLog("*ERR - Failed to Verify font, font list is empty.");
            return kResultVerifyFailed;
        }
        for (const UserFontEntry& font : fonts) {
            if (font.Index() == indexUsed && font.Checksum() == static_cast<uint16_t>(checksum)) return kResultSuccess;
        }
        WriteDebugLog("*ERR - Failed to Verify font, font %s not found.", name.c_str());
        return kResultVerifyFailed;
    });
    fontFile.Remove();
    return result;
}

ResultCode CPrinterOperations::SaveBin(const std::string& path, unsigned index, const std::string& name)
{
    static const OperationFrameSpec spec = [] {
        OperationFrameSpec s = StepFrameSpec("Start - SaveBin.", "End - SaveBin (lResult = ");
        s.clearCacheOnFailure = false;
        return s;
    }();
    return RunFrame(spec, [&](OperationScope&) -> ResultCode {
        savedFilePath.clear();
        ResultCode result = kResultSuccess;
        TemporaryFontFile fontFile;
        if (index > static_cast<unsigned>(FontFile::kMaxIndex)) {
            WriteDebugLog("*ERR - The font index %d >%d or <0.", static_cast<int>(index), FontFile::kMaxIndex);
            result = kResultBadIndex;
        } else {
            result = createFontBinaryFile(fontFile.PathOut(), path, static_cast<int>(index), name, nullptr, nullptr);
            fontFile.Track();
        }
        if (result == kResultSuccess) {
            bool copied = true;
            if (!SaveFileForUser(fontFile.Path(), GetFileBaseName(fontFile.Path()) + GetFileExtension(fontFile.Path()),
                                 &savedFilePath, &copied))
                result = kResultInternalError;
            // The file already in the working directory is the one to keep.
            if (!copied) fontFile.Keep();
        }
        fontFile.Remove();
        return result;
    });
}

ResultCode CPrinterOperations::RemoveFont(const std::string& index)
{
    static const OperationFrameSpec spec = Spec(OperationName::RemoveFont, "Start - RemoveFont.",
                                                "End - RemoveFont (lResult = ", true, DeviceCheck::InSteps);
    return RunFrame(spec, [&](OperationScope& scope) -> ResultCode {
        if (port->IsLanPort()) {
            WriteDebugLog("*ERR - Not support RemoveFont by LAN.");
            return kResultInterfaceNotSupported;
        }
        if (const ResultCode r = scope.CheckDevice(); r != kResultSuccess) return r;
        if (const ResultCode r = checkIfFontSupported(); r != kResultSuccess) return r;
        return removeFonts(index);
    });
}

ResultCode CPrinterOperations::removeFonts(const std::string& index)
{
    static const OperationFrameSpec spec = StepFrameSpec("Start - removeFonts.", "End - removeFonts (lResult = ");
    return RunFrame(spec, [&](OperationScope& scope) -> ResultCode {
        scope.CloseAtEnd(firmwarePort);
        ResultCode result = kResultSuccess;
        bool portOpened = false;
        CDataBuffer command;
        if (!IsValidIndexText(index)) {
            WriteDebugLog("*ERR - Invalid font index %-.50s", index.c_str());
            result = kResultBadIndex;
        } else if (!command.Append(kRasterModeCommand, sizeof kRasterModeCommand) ||
                   !GenerateRemoveFontCommand(&command, index)) {
            result = kResultInternalError;
        } else if (firmwarePort == nullptr || !firmwarePort->Open(0)) {
            WriteDebugLog("*ERR - SetPortInstances is not called.");
            result = kResultPortNotOpened;
        } else {
            portOpened = true;
            WriteDebugLog("Start to write data to the port.");
            firmwarePort->SetTimeout(transfer.TransferTimeout());
            uint32_t written = 0;
            const int32_t writeResult = firmwarePort->Write(command.Data(), command.Size(), &written);
            if (writeResult != kResultSuccess) {
                LogShortWrite(written, command.Size());
                result = writeResult;
            } else {
                WriteDebugLog("Finished to write data to the port.");
                uint8_t reply[kRemoveReplySize] = {};
                uint32_t got = 0;
                const uint64_t start = platform::GetClock().NowMs();
                while (got < kRemoveReplySize && platform::GetClock().NowMs() - start < kRemoveReplyWaitMs) {
                    const uint32_t missing = kRemoveReplySize - got;
                    uint32_t n = 0;
                    if (firmwarePort->Read(reply + got, missing, &n)) got += n < missing ? n : missing;
                    if (got < kRemoveReplySize) platform::GetClock().SleepMs(kRemoveReplyPauseMs);
                }
                firmwarePort->Close();
                if (got < kRemoveReplySize) {
                    // Without its outcome byte nobody knows whether the font is gone.
                    WriteDebugLog("*ERR - No reply to the font removal. (Read=%u, Expected=%u)",
                                  static_cast<unsigned>(got), static_cast<unsigned>(kRemoveReplySize));
                    result = kResultPrinterInfoFailed;
                } else if (reply[4] == kRemoveFailed) {
                    result = kResultItemNotFound;
                }
            }
        }
        if (portOpened) {
            WriteDebugLog("Start to send Revert Command Mode Command.");
            transfer.SendDataCommon(kLeaveRasterModeCommand, sizeof kLeaveRasterModeCommand, firmwarePort, false);
        }
        return result;
    });
}

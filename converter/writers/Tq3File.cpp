/*
 * Keeps the 128-byte template-data header in memory while a converter writes the body behind it.
 * Written tracks each write to keep a running 16-bit body sum, valid as long as the body grows
 * only forward. CompleteHeader then builds the final header in a copy: type, size, checksum (the
 * running sum, or one read back from the file), and optionally the database name, the source file
 * time and the title. It takes the copy over and writes it at offset 0.
 */
#include "writers/Tq3File.h"

#include "text/CnvChar.h"
#include "core/ConverterError.h"
#include "core/ConverterState.h"
#include "core/MemAlloc.h"
#include "profiles/ProfileText.h"
#include "profiles/BuildProfile.h"

#include "platform/text/ByteSum.h"
#include "platform/text/Bytes.h"
#include "api/ConverterExports.h"

#include <algorithm>
#include <cstring>

CTq3File::CTq3File() { InitHeader(); }

CTq3File::CTq3File(const std::u16string& path, unsigned flags) : ConverterFile(path, flags)
{
    // A file made afresh holds nothing but what is written to it.
    sumValid_ = (flags & modeCreate) && !(flags & modeNoTruncate);
    InitHeader();
    // An existing file's header is loaded so that CompleteHeader starts from it. The running sum
    // stays off because its body was not seen being written.
    if (!(flags & modeCreate)) {
        SeekToBegin();
        Read(header_.data(), kHeaderSize);
    }
    SeekToBegin();
}

CTq3File::~CTq3File() = default;

void CTq3File::InitHeader()
{
    const BuildProfile& profile = ActiveProfile();
    header_.fill(0);
    header_[0] = 0x90;
    header_[1] = 0x80;
    header_[2] = profile.seriesCode;
    header_[3] = profile.modelCode;
    header_[4] = 0x30;
}

void CTq3File::WriteHeader()
{
    SeekToBegin();
    // The recorded position is what SeekFromHeader measures from.
    headerPosition_ = GetPosition();
    Write(header_.data(), kHeaderSize);
}

void CTq3File::WriteThreeWords(const uint16_t* words)
{
    for (int i = 0; i < 3; ++i) WriteWord(&words[i]);
}

void CTq3File::WriteSixWords(const uint16_t* words)
{
    for (int i = 0; i < 6; ++i) WriteWord(&words[i]);
}

void CTq3File::SeekFromHeader(uint32_t position)
{
    // Converts a position counted from the recorded header start into an offset from the beginning
    // of the file.
    Seek(static_cast<int64_t>(position) - static_cast<int64_t>(headerPosition_), begin);
}

void CTq3File::Written(const uint8_t* bytes, uint32_t count, uint64_t at)
{
    // Writes that lie wholly inside the header never touch the sum, WriteHeader's 128 bytes at 0
    // included.
    if (!sumValid_ || at + count <= kHeaderSize) return;
    // Example: 200 bytes written at 0 are cut to the 72 bytes at 128..199. They are summed, and
    // bodyEnd_ becomes 200.
    if (at < kHeaderSize) {
        bytes += kHeaderSize - at;
        count -= static_cast<uint32_t>(kHeaderSize - at);
        at = kHeaderSize;
    }
    // Any byte before the current end would be counted twice. A write beyond the end leaves a gap
    // of zero bytes, which adds nothing to the sum.
    if (at < bodyEnd_) {
        sumValid_ = false; // written over
        return;
    }
    // A 16-bit sum wraps modulo 65536, so pieces summed separately add up to the sum of the whole
    // body.
    bodySum_ = static_cast<uint16_t>(bodySum_ + platform::ByteSum16(bytes, count));
    bodyEnd_ = at + count;
}

std::u16string CTq3File::CutAtFirstDot(const std::u16string& text)
{
    const size_t dot = text.find(u'.');
    return dot == std::u16string::npos ? text : text.substr(0, dot);
}

void CTq3File::ConvertName(const std::u16string& text, uint8_t* field)
{
    const CCnvChar cnv;
    size_t used = 0;
    for (char16_t unit : text) {
        uint8_t bytes[4] = {0, 0, 0, 0};
        const int n = cnv.WideCharToBytes(unit, bytes, 4);
        // Stops at the first character that fails to convert or would pass 15 bytes. Example: with
        // 14 bytes used, a 2-byte character is left out and the zero goes at byte 14.
        if (n <= 0 || used + static_cast<size_t>(n) > kNameFieldSize - 1) break;
        std::memcpy(field + used, bytes, static_cast<size_t>(n));
        used += static_cast<size_t>(n);
    }
    field[used] = 0;
}

namespace {

constexpr uint64_t kChecksumBlock = 64 * 1024;

} // namespace

int CTq3File::CompleteHeader(uint16_t type, const std::u16string& sourcePath, const std::u16string& profilePath)
{
    // The header is filled in a copy and only taken over once everything worked, so
    // a failure leaves neither the file nor this object with a half-made header.
    const std::array<uint8_t, kHeaderSize> before = header_;
    try {
        CompleteHeaderSteps(type, sourcePath, profilePath);
        return 1;
    } catch (const FileError&) {
        // header_ is restored as well because CompleteHeaderSteps takes its copy over just before
        // WriteHeader, which can still fail.
        header_ = before;
        SetConverterLastError(kCnvErrHeaderFile);
    } catch (const MemoryError&) {
        header_ = before;
        SetConverterLastError(kCnvErrMemory);
    }
    return 0;
}

void CTq3File::CompleteHeaderSteps(uint16_t type, const std::u16string& sourcePath, const std::u16string& profilePath)
{
    std::array<uint8_t, kHeaderSize> header = header_;
    WriteLe16(&header[kOffType], type);

    const uint64_t length = GetLength();
    // The length includes the header, so 128 or fewer bytes means the body is empty.
    if (length <= kHeaderSize) throw MemoryError(); // an empty body: nothing to complete
    const uint64_t bodySize = length - kHeaderSize;
    if (bodySize > UINT32_MAX) throw MemoryError(); // the size field holds 32 bits
    WriteLe32(&header[kOffBodySize], static_cast<uint32_t>(bodySize));

    uint16_t sum = bodySum_;
    CMemAlloc block;
    // The running sum is reused only while it is valid and reaches the file's end. Otherwise the
    // body is read back.
    if (!sumValid_ || bodyEnd_ != length) {
        // The body is summed through one small block: a large body is not held twice.
        block.Allocate(std::min<uint64_t>(bodySize, kChecksumBlock));
        Seek(kHeaderSize, begin);
        sum = 0;
        for (uint64_t left = bodySize; left > 0;) {
            // Example: a 200 KiB body gets a 64 KiB block and is read as 64, 64, 64 and 8 KiB.
            const auto want = static_cast<uint32_t>(std::min<uint64_t>(left, block.Size()));
            // A short read means the body is shorter than the length claims, which is reported as
            // a file error.
            if (Read(block.Data(), want) != want) throw FileError(FileError::endOfFile, GetFilePath());
            sum = static_cast<uint16_t>(sum + platform::ByteSum16(block.Data(), want));
            left -= want;
        }
    }
    WriteLe16(&header[kOffChecksum], sum);

    // Without a source path the database name, file time and title are not filled in, and their
    // fields keep what the header already held.
    if (!sourcePath.empty()) {
        // A name given by SetDatabaseName is used even when it is empty. In that case the profile
        // file is not consulted.
        const std::u16string database =
            databaseNameKnown_ ? databaseName_ : ReadProfileText(profilePath, u"Template", u"DatabaseFile");
        if (!database.empty()) ConvertName(CutAtFirstDot(database), &header[kOffDatabase]);

        ConverterFile source(sourcePath, modeRead | shareDenyWrite);
        const uint64_t written = source.GetLastWriteTime();
        // The 64-bit time is stored as two dwords, low dword first.
        WriteLe32(&header[kOffFileTime], static_cast<uint32_t>(written & 0xFFFFFFFFu));
        WriteLe32(&header[kOffFileTime + 4], static_cast<uint32_t>(written >> 32));
        ConvertName(CutAtFirstDot(source.GetFileTitle()), &header[kOffTitle]);
        source.Close();
    }

    // The summing block is freed before the header is written.
    block.Free();
    header_ = header;
    WriteHeader();
}

#include "writers/Tq3File.h"

#include "text/CnvChar.h"
#include "core/ConverterError.h"
#include "core/ConverterState.h"
#include "core/MemAlloc.h"
#include "profiles/ProfileText.h"
#include "profiles/BuildProfile.h"

#include "platform/Bytes.h"
#include "platform/ConverterExports.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

CTq3File::CTq3File() { InitHeader(); }

CTq3File::CTq3File(const std::u16string& path, unsigned flags) : ConverterFile(path, flags)
{
    // A file made afresh holds nothing but what is written to it.
    sumValid_ = (flags & modeCreate) && !(flags & modeNoTruncate);
    InitHeader();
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
    Seek(static_cast<int64_t>(position) - static_cast<int64_t>(headerPosition_), begin);
}

void CTq3File::Written(const uint8_t* bytes, uint32_t count, uint64_t at)
{
    if (!sumValid_ || at + count <= kHeaderSize) return;
    if (at < kHeaderSize) {
        bytes += kHeaderSize - at;
        count -= static_cast<uint32_t>(kHeaderSize - at);
        at = kHeaderSize;
    }
    if (at < bodyEnd_) {
        sumValid_ = false; // written over
        return;
    }
    bodySum_ = static_cast<uint16_t>(bodySum_ + Checksum(bytes, count));
    bodyEnd_ = at + count;
}

uint16_t CTq3File::Checksum(const uint8_t* bytes, size_t count)
{
    uint64_t total = 0;
    size_t i = 0;
#if defined(__SSE2__)
    // Each byte is summed against zero sixteen at a time into two 64-bit lanes,
    // which no file of this format can fill; two chains keep the adder busy.
    const __m128i zero = _mm_setzero_si128();
    __m128i even = zero, odd = zero;
    for (; count - i >= 32; i += 32) {
        const auto* at = reinterpret_cast<const __m128i*>(bytes + i);
        even = _mm_add_epi64(even, _mm_sad_epu8(_mm_loadu_si128(at), zero));
        odd = _mm_add_epi64(odd, _mm_sad_epu8(_mm_loadu_si128(at + 1), zero));
    }
    const __m128i lanes = _mm_add_epi64(even, odd);
    total = static_cast<uint64_t>(_mm_cvtsi128_si64(lanes)) +
            static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(lanes, lanes)));
#else
    // Eight bytes at a time into four 16-bit lanes, each taking two bytes a step
    // (at most 510), gathered before a lane could overflow.
    constexpr uint64_t kByteLanes = 0x00FF00FF00FF00FFULL;
    constexpr size_t kStepsPerGather = 128;
    while (count - i >= 8) {
        uint64_t lanes = 0;
        for (size_t step = 0; step < kStepsPerGather && count - i >= 8; ++step, i += 8) {
            uint64_t word;
            std::memcpy(&word, bytes + i, sizeof word);
            lanes += (word & kByteLanes) + ((word >> 8) & kByteLanes);
        }
        total += (lanes & 0xFFFF) + ((lanes >> 16) & 0xFFFF) + ((lanes >> 32) & 0xFFFF) + (lanes >> 48);
    }
#endif
    for (; i < count; ++i) total += bytes[i];
    return static_cast<uint16_t>(total);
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
    if (length <= kHeaderSize) throw MemoryError(); // an empty body: nothing to complete
    const uint64_t bodySize = length - kHeaderSize;
    if (bodySize > UINT32_MAX) throw MemoryError(); // the size field holds 32 bits
    WriteLe32(&header[kOffBodySize], static_cast<uint32_t>(bodySize));

    uint16_t sum = bodySum_;
    CMemAlloc block;
    if (!sumValid_ || bodyEnd_ != length) {
        // The body is summed through one small block: a large body is not held twice.
        block.Allocate(std::min<uint64_t>(bodySize, kChecksumBlock));
        Seek(kHeaderSize, begin);
        sum = 0;
        for (uint64_t left = bodySize; left > 0;) {
            const auto want = static_cast<uint32_t>(std::min<uint64_t>(left, block.Size()));
            if (Read(block.Data(), want) != want) throw FileError(FileError::endOfFile, GetFilePath());
            sum = static_cast<uint16_t>(sum + Checksum(block.Data(), want));
            left -= want;
        }
    }
    WriteLe16(&header[kOffChecksum], sum);

    if (!sourcePath.empty()) {
        const std::u16string database =
            databaseNameKnown_ ? databaseName_ : ReadProfileText(profilePath, u"Template", u"DatabaseFile");
        if (!database.empty()) ConvertName(CutAtFirstDot(database), &header[kOffDatabase]);

        ConverterFile source(sourcePath, modeRead | shareDenyWrite);
        const uint64_t written = source.GetLastWriteTime();
        WriteLe32(&header[kOffFileTime], static_cast<uint32_t>(written & 0xFFFFFFFFu));
        WriteLe32(&header[kOffFileTime + 4], static_cast<uint32_t>(written >> 32));
        ConvertName(CutAtFirstDot(source.GetFileTitle()), &header[kOffTitle]);
        source.Close();
    }

    block.Free();
    header_ = header;
    WriteHeader();
}

/*
 * Writes the message template body into a CTq3File. Each message's section is chosen through
 * SetMessageIndex, then its selected flag and two fixed-size records are written. Each record
 * writes a zero length placeholder, its codes and the zero padding. It then seeks back to fill in
 * the length and returns to the end, so the next record follows directly.
 */
#include "message/CnvVmt.h"

#include "text/CnvChar.h"
#include "writers/Tq3File.h"
#include "message/VmtFile.h"

namespace {

// Writes `count` zero words.
void WriteZeroWords(CTq3File& file, int count)
{
    for (int i = 0; i < count; ++i) file.WriteWordValue(0);
}

// Puts `byteLength` into the placeholder at `at` and returns to where writing was.
void FillLength(CTq3File& file, uint64_t at, int byteLength)
{
    // The end is saved so that writing continues after the record once the length is filled in.
    const uint64_t end = file.GetPosition();
    file.Seek(static_cast<int64_t>(at), ConverterFile::begin);
    file.WriteWordValue(static_cast<uint16_t>(byteLength));
    file.Seek(static_cast<int64_t>(end), ConverterFile::begin);
}

} // namespace

CCnvVmt::CCnvVmt(CVmtFile& vmt, CTq3File& file)
{
    file.WriteHeader();
    file.WriteWordValue(static_cast<uint16_t>(CVmtFile::kMessageCount));
    for (int32_t i = 1; i <= CVmtFile::kMessageCount; ++i) {
        vmt.SetMessageIndex(i);
        // Any non-zero value is written as 1, including -1.
        file.WriteWordValue(vmt.GetObjectInt(u"Selected") != 0 ? 1 : 0);
        WritePrintMsg(vmt, file);
        WriteDispMsg(vmt, file);
    }
}

CCnvVmt::~CCnvVmt() = default;

void CCnvVmt::WritePrintMsg(const CVmtFile& vmt, CTq3File& file) const
{
    const uint64_t lengthAt = file.GetPosition();
    file.WriteWordValue(0);
    const std::u16string text = GetPrintMsg(vmt);
    const CCnvChar cnv;
    int written = 0;
    for (char16_t unit : text) {
        // Text beyond 64 units is cut. Example: 70 units give 64 codes, length 128 and no padding,
        // while 10 units give 10 codes, 54 zero words and length 20.
        if (written == kPrintCodes) break;
        uint16_t code = 0;
        cnv.ToPrinterCode(unit, code);
        file.WriteWordValue(code);
        ++written;
    }
    WriteZeroWords(file, kPrintCodes - written);
    // The length counts only the codes written, not the padding.
    FillLength(file, lengthAt, 2 * written);
}

void CCnvVmt::WriteDispMsg(const CVmtFile& vmt, CTq3File& file) const
{
    const uint64_t lengthAt = file.GetPosition();
    file.WriteWordValue(0);
    const std::u16string text = GetDispMsg(vmt);
    const CCnvChar cnv;
    int written = 0;
    for (char16_t unit : text) {
        CCnvChar::DisplayCodePair pair;
        cnv.DisplayCode(unit, pair);
        // Example: with 14 words written, a character with two codes writes its first code, which
        // reaches 15, and its second is dropped, so the length is 30.
        if (written == kDisplayWords) break;
        file.WriteWordValue(pair.first);
        ++written;
        if (pair.second != 0x20) {
            // A character with two codes keeps its first code when only one word
            // is left.
            if (written == kDisplayWords) break;
            file.WriteWordValue(pair.second);
            ++written;
        }
    }
    WriteZeroWords(file, kDisplayWords - written);
    FillLength(file, lengthAt, 2 * written);
}

std::u16string CCnvVmt::GetMessageText(const CVmtFile& vmt, std::u16string_view key) const
{
    // The text comes from the section of the reader's current message index.
    return vmt.GetObjectString(key);
}

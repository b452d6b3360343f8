#include "csv/CnvCsv.h"

#include "text/CnvChar.h"
#include "core/ConverterError.h"
#include "csv/CsvFile.h"
#include "writers/Tq3File.h"

#include "platform/CodePage.h"

#include <algorithm>

namespace {

constexpr char16_t kRecordEnd[] = {u'\x000E', u'\xFFF7'};

// Units that stand for themselves as single bytes.
bool IsSingleByteUnit(char16_t unit, uint8_t& byte)
{
    switch (unit) {
    case u'\x0009': byte = 0x09; return true;
    case u'\x000E': byte = 0x0E; return true;
    case u'\xFFF7': byte = 0xF7; return true;
    default: return false;
    }
}

// Field 0 of a line up to its first carriage return or line feed.
size_t KeyLength(const std::u16string& field)
{
    const size_t stop = field.find_first_of(u"\r\n");
    return stop == std::u16string::npos ? field.size() : stop;
}

} // namespace

CCnvCsv::CCnvCsv(const CCsvFile& csv, CTq3File& file)
{
    file.WriteHeader();
    file.WriteWordValue(static_cast<uint16_t>(platform::AnsiCodePage() & 0xFFFF));
    file.WriteWordValue(static_cast<uint16_t>(csv.GetLineCount()));
    file.WriteWordValue(static_cast<uint16_t>(csv.GetFieldCount()));
    const uint64_t time = CCsvFile::GetConversionTime();
    for (int shift = 0; shift < 64; shift += 16)
        file.WriteWordValue(static_cast<uint16_t>((time >> shift) & 0xFFFF));

    // The index size goes in front of the index once the index is written.
    const uint64_t sizeAt = file.GetPosition();
    file.Seek(static_cast<int64_t>(sizeAt + 4), ConverterFile::begin);
    WriteIndex(csv, file);
    const uint64_t indexEnd = file.GetPosition();
    const uint64_t indexSize = indexEnd - sizeAt - 4;
    if (indexSize > UINT32_MAX)
        throw InvalidArgumentError();
    file.Seek(static_cast<int64_t>(sizeAt), ConverterFile::begin);
    file.WriteDwordValue(static_cast<uint32_t>(indexSize));
    file.Seek(static_cast<int64_t>(indexEnd), ConverterFile::begin);

    WriteRecords(csv, file);
}

CCnvCsv::~CCnvCsv() = default;

void CCnvCsv::AppendPrinterBytes(const std::u16string& text, std::vector<uint8_t>& out)
{
    const CCnvChar cnv;
    for (char16_t unit : text) {
        uint8_t single = 0;
        if (IsSingleByteUnit(unit, single)) {
            out.push_back(single);
            continue;
        }
        uint8_t bytes[4] = {0, 0, 0, 0};
        const int n = cnv.WideCharToBytes(unit, bytes, 4);
        out.insert(out.end(), bytes, bytes + (n > 0 ? n : 0));
    }
}

uint64_t CCnvCsv::PrinterByteLength(const std::u16string& text)
{
    const CCnvChar cnv;
    uint64_t length = 0;
    for (char16_t unit : text) {
        uint8_t single = 0;
        if (IsSingleByteUnit(unit, single)) {
            ++length;
            continue;
        }
        uint8_t bytes[4] = {0, 0, 0, 0};
        const int n = cnv.WideCharToBytes(unit, bytes, 4);
        length += static_cast<uint64_t>(n > 0 ? n : 0);
    }
    return length;
}

void CCnvCsv::BuildRecord(const CCsvFile& csv, int32_t line, std::u16string& record) const
{
    record.clear();
    const int32_t fields = csv.GetFieldCount();
    for (int32_t j = 0; j < fields; ++j) {
        if (j > 0)
            record.push_back(u'\t');
        const size_t at = record.size();
        record += csv.Field(line, j);
        const size_t stop = record.find_first_of(u"\r\n", at);
        if (stop != std::u16string::npos && record[stop] == u'\r')
            record[stop] = u'\n';
    }
    record.append(kRecordEnd, 2);
}

uint64_t CCnvCsv::RecordLength(const CCsvFile& csv, int32_t line)
{
    BuildRecord(csv, line, record_);
    return PrinterByteLength(record_);
}

void CCnvCsv::WriteText(const std::u16string& text, CTq3File& file)
{
    bytes_.clear();
    AppendPrinterBytes(text, bytes_);
    constexpr size_t kPiece = size_t{1} << 20;   // the file class takes 32-bit counts
    for (size_t at = 0; at < bytes_.size(); at += kPiece) {
        const size_t n = std::min(kPiece, bytes_.size() - at);
        file.Write(bytes_.data() + at, static_cast<uint32_t>(n));
    }
}

void CCnvCsv::WriteIndex(const CCsvFile& csv, CTq3File& file)
{
    const int32_t lines = csv.GetLineCount();
    // Lines of which none yielded a field (an unclosed quotation mark) hold no key.
    if (lines > 0 && csv.RawFieldCount() == 0)
        throw InvalidArgumentError();
    uint64_t offset = 0;
    std::u16string key;
    for (int32_t i = 0; i < lines; ++i) {
        if (offset > UINT32_MAX)
            throw InvalidArgumentError();
        const std::u16string& first = csv.Field(i, 0);
        key.assign(first, 0, KeyLength(first));
        WriteText(key, file);
        file.WriteByteValue(0x09);
        file.WriteDwordValue(static_cast<uint32_t>(offset));
        file.WriteByteValue(0x0E);
        file.WriteByteValue(0xF7);
        offset += RecordLength(csv, i);
    }
}

void CCnvCsv::WriteRecords(const CCsvFile& csv, CTq3File& file)
{
    const int32_t lines = csv.GetLineCount();
    for (int32_t i = 0; i < lines; ++i) {
        BuildRecord(csv, i, record_);
        WriteText(record_, file);
    }
}

void ConvertCsvDatabase(const std::u16string& textPath, bool sourceWasUnicode, CTq3File& file)
{
    const CCsvFile csv(sourceWasUnicode, textPath);
    const CCnvCsv body(csv, file);
}

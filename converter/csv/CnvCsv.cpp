#include "csv/CnvCsv.h"

#include "text/CnvChar.h"
#include "core/ConverterError.h"
#include "csv/CsvFile.h"
#include "writers/Tq3File.h"

#include "platform/text/Bytes.h"
#include "platform/text/CodePage.h"
#include "platform/text/UnitRuns.h"

#include <algorithm>

namespace {

constexpr size_t kMaxUnitBytes = 4;
constexpr size_t kBufferBytes = 32 * 1024;

// Units that stand for themselves as single bytes.
bool IsSingleByteUnit(char16_t unit, uint8_t& byte)
{
    switch (unit) {
    case u'\x0009':
        byte = 0x09;
        return true;
    case u'\x000E':
        byte = 0x0E;
        return true;
    case u'\xFFF7':
        byte = 0xF7;
        return true;
    default:
        return false;
    }
}

// The printer bytes of a unit into `out` (room for kMaxUnitBytes): their count.
inline size_t EncodeUnit(const platform::UnitEncoder& encoder, char16_t unit, uint8_t* out)
{
    if (IsSingleByteUnit(unit, out[0])) return 1;
    const int n = encoder.Encode(unit, out);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// Field 0 of a line up to its first carriage return or line feed.
std::u16string_view Key(std::u16string_view field) { return field.substr(0, platform::FindLineBreak(field, 0)); }

// The record of a line as the pieces it is made of: fields 0..F'-1 joined by tabs,
// each with its first carriage return or line feed a line feed, then the record
// end 0x000E 0xFFF7. `text` takes runs of units, `unit` single ones.
template <class Text, class Unit>
void ForEachRecordPiece(const CCsvFile& csv, int32_t line, Text&& text, Unit&& unit)
{
    const int32_t fields = csv.GetFieldCount();
    for (int32_t j = 0; j < fields; ++j) {
        if (j > 0) unit(u'\t');
        const std::u16string_view field = csv.FieldView(line, j);
        const size_t stop = platform::FindLineBreak(field, 0);
        if (stop < field.size() && field[stop] == u'\r') {
            text(field.substr(0, stop));
            unit(u'\n');
            text(field.substr(stop + 1));
        } else {
            text(field);
        }
    }
    unit(u'\x000E');
    unit(u'\xFFF7');
}

} // namespace

CCnvCsv::CCnvCsv(const CCsvFile& csv, CTq3File& file) : encoder_(CCnvChar().TextEncoder()), out_(kBufferBytes)
{
    // Most text is ASCII, which nearly every code page keeps as it is: then those
    // units need no lookup.
    asciiAsIs_ = encoder_.LookupTable().lengths != nullptr;
    for (char16_t unit = 0x0F; unit < 0x80 && asciiAsIs_; ++unit) {
        uint8_t bytes[kMaxUnitBytes];
        asciiAsIs_ = encoder_.Encode(unit, bytes) == 1 && bytes[0] == unit;
    }

    file.WriteHeader();
    file.WriteWordValue(static_cast<uint16_t>(platform::AnsiCodePage() & 0xFFFF));
    file.WriteWordValue(static_cast<uint16_t>(csv.GetLineCount()));
    file.WriteWordValue(static_cast<uint16_t>(csv.GetFieldCount()));
    const uint64_t time = CCsvFile::GetConversionTime();
    for (int shift = 0; shift < 64; shift += 16) file.WriteWordValue(static_cast<uint16_t>((time >> shift) & 0xFFFF));

    // The records go first, behind the room the index takes, so that each is
    // encoded once and its offset is known when the index is filled in.
    const uint64_t sizeAt = file.GetPosition();
    const uint64_t indexSize = IndexSize(csv);
    file.WriteDwordValue(static_cast<uint32_t>(indexSize));
    file.Seek(static_cast<int64_t>(sizeAt + 4 + indexSize), ConverterFile::begin);
    WriteRecords(csv, file);
    const uint64_t end = file.GetPosition();
    file.Seek(static_cast<int64_t>(sizeAt + 4), ConverterFile::begin);
    WriteIndex(csv, file);
    file.Seek(static_cast<int64_t>(end), ConverterFile::begin);
}

CCnvCsv::~CCnvCsv() = default;

uint64_t CCnvCsv::IndexSize(const CCsvFile& csv) const
{
    const int32_t lines = csv.GetLineCount();
    // Lines of which none yielded a field (an unclosed quotation mark) hold no key.
    if (lines > 0 && csv.RawFieldCount() == 0) throw InvalidArgumentError();
    uint64_t size = 0;
    uint8_t bytes[kMaxUnitBytes];
    for (int32_t i = 0; i < lines; ++i) {
        // A record that does not fit the first line's columns would be stored under
        // the wrong ones, padded or cut.
        if (csv.FieldsOfLine(i) != csv.RawFieldCount()) throw InvalidArgumentError();
        for (char16_t unit : Key(csv.FieldView(i, 0))) size += EncodeUnit(encoder_, unit, bytes);
        size += 7; // 09, the record offset, 0E F7
    }
    if (size > UINT32_MAX) throw InvalidArgumentError();
    return size;
}

void CCnvCsv::PutText(std::u16string_view text, CTq3File& file)
{
    while (!text.empty()) {
        if (out_.size() - used_ < kMaxUnitBytes) Flush(file);
        // As many units as surely fit, whatever their byte counts.
        const size_t units = std::min(text.size(), (out_.size() - used_) / kMaxUnitBytes);
        const platform::UnitEncoder& encoder = encoder_;
        uint8_t* const start = out_.data() + used_;
        uint8_t* at = start;
        if (const platform::UnitEncoder::Lookup table = encoder.LookupTable(); table.lengths) {
            for (size_t i = 0; i < units; ++i) {
                const char16_t unit = text[i];
                if (asciiAsIs_ && unit >= 0x0F && unit < 0x80)
                    *at++ = static_cast<uint8_t>(unit);
                else if ((unit <= u'\x000E' || unit == u'\xFFF7') && IsSingleByteUnit(unit, *at)) [[unlikely]]
                    ++at;
                else
                    at = table.Put(unit, at);
            }
        } else {
            for (size_t i = 0; i < units; ++i) at += EncodeUnit(encoder, text[i], at);
        }
        used_ += static_cast<size_t>(at - start);
        text.remove_prefix(units);
    }
}

void CCnvCsv::PutUnit(char16_t unit, CTq3File& file)
{
    if (out_.size() - used_ < kMaxUnitBytes) Flush(file);
    used_ += EncodeUnit(encoder_, unit, out_.data() + used_);
}

void CCnvCsv::PutByte(uint8_t byte, CTq3File& file)
{
    if (used_ == out_.size()) Flush(file);
    out_[used_++] = byte;
}

void CCnvCsv::PutDword(uint32_t value, CTq3File& file)
{
    if (out_.size() - used_ < 4) Flush(file);
    WriteLe32(out_.data() + used_, value);
    used_ += 4;
}

void CCnvCsv::PutRecord(const CCsvFile& csv, int32_t line, CTq3File& file)
{
    ForEachRecordPiece(
        csv, line, [&](std::u16string_view text) { PutText(text, file); }, [&](char16_t unit) { PutUnit(unit, file); });
}

void CCnvCsv::Flush(CTq3File& file)
{
    if (used_ > 0) file.Write(out_.data(), static_cast<uint32_t>(used_));
    used_ = 0;
}

void CCnvCsv::WriteRecords(const CCsvFile& csv, CTq3File& file)
{
    const int32_t lines = csv.GetLineCount();
    offsets_.clear();
    offsets_.reserve(static_cast<size_t>(lines));
    const uint64_t start = file.GetPosition();
    for (int32_t i = 0; i < lines; ++i) {
        const uint64_t offset = file.GetPosition() + used_ - start;
        if (offset > UINT32_MAX) {
            Flush(file);
            throw InvalidArgumentError(); // the offsets are 32-bit
        }
        offsets_.push_back(static_cast<uint32_t>(offset));
        PutRecord(csv, i, file);
    }
    Flush(file);
}

void CCnvCsv::WriteIndex(const CCsvFile& csv, CTq3File& file)
{
    for (size_t i = 0; i < offsets_.size(); ++i) {
        PutText(Key(csv.FieldView(static_cast<int64_t>(i), 0)), file);
        PutByte(0x09, file);
        PutDword(offsets_[i], file);
        PutByte(0x0E, file);
        PutByte(0xF7, file);
    }
    Flush(file);
}

bool ConvertCsvDatabase(const std::u16string& sourcePath, CTq3File& file)
{
    const CCsvFile csv(sourcePath);
    const CCnvCsv body(csv, file);
    return csv.MayHoldSection();
}

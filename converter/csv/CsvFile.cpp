#include "csv/CsvFile.h"

#include "core/ConverterError.h"
#include "core/ConverterState.h"

#include "platform/ConverterExports.h"
#include "platform/FileTime.h"

#include <algorithm>

namespace {

constexpr uint32_t kChunkBytes = 64 * 1024;
constexpr uint64_t kFileTimeUnitsPerSecond = 10000000;

const std::u16string kEmptyField;

} // namespace

CCsvFile::CCsvFile(bool tabToComma, const std::u16string& path) : tabToComma_(tabToComma)
{
    try {
        file_.Open(path, ConverterFile::modeRead | ConverterFile::shareDenyWrite);
        ReadAll();
    } catch (const FileError&) {
        SetConverterLastError(kCnvErrCsvRead);
    }
    // Everything the body needs is in memory now.
    file_.Abort();
    raw_ = {};
    units_ = {};
    piece_ = {};
}

CCsvFile::~CCsvFile() = default;

void CCsvFile::ReadAll()
{
    uint8_t mark[2] = {0, 0};
    if (file_.Read(mark, 2) == 2)
        bigEndian_ = mark[0] == 0xFE && mark[1] == 0xFF;
    file_.Seek(2, ConverterFile::begin);

    std::u16string line;
    while (ReadLine(line)) {
        if (quoteOpenAtEnd_) {
            // The open field swallowed every line after it: none of the database
            // can be trusted, so none of it is kept.
            fields_.clear();
            lineStarts_.clear();
            fieldCount_ = 0;
            SetConverterLastError(kCnvErrCsvRead);
            return;
        }
        if (line == u"\n")
            continue;   // a blank line holds no record
        if (line.find(u',') == std::u16string::npos && line.find(u"[Template]") != std::u16string::npos)
            break;
        ParseLine(line);
    }
}

bool CCsvFile::FillUnits()
{
    if (atEnd_)
        return false;
    units_.clear();
    unitAt_ = 0;
    while (units_.empty()) {
        const size_t kept = raw_.size();   // an odd byte left from the chunk before
        raw_.resize(kept + kChunkBytes);
        const uint32_t got = file_.Read(raw_.data() + kept, kChunkBytes);
        raw_.resize(kept + got);
        if (got == 0) {
            // A single byte at the very end is no unit.
            atEnd_ = true;
            raw_.clear();
            return false;
        }
        const size_t pairs = raw_.size() / 2;
        units_.resize(pairs);
        for (size_t i = 0; i < pairs; ++i) {
            const uint8_t a = raw_[2 * i];
            const uint8_t b = raw_[2 * i + 1];
            units_[i] = static_cast<char16_t>(bigEndian_ ? (a << 8 | b) : (b << 8 | a));
        }
        raw_.erase(raw_.begin(), raw_.begin() + static_cast<std::ptrdiff_t>(2 * pairs));
    }
    return true;
}

bool CCsvFile::ReadPiece(std::u16string& piece)
{
    piece.clear();
    for (;;) {
        if (unitAt_ >= units_.size() && !FillUnits())
            return !piece.empty();
        const auto from = units_.begin() + static_cast<std::ptrdiff_t>(unitAt_);
        const auto feed = std::find(from, units_.end(), u'\n');
        const auto to = feed == units_.end() ? feed : feed + 1;
        piece.append(from, to);
        unitAt_ = static_cast<size_t>(to - units_.begin());
        if (feed != units_.end())
            return true;
    }
}

bool CCsvFile::ReadLine(std::u16string& line)
{
    line.clear();
    uint64_t quotes = 0;
    while (ReadPiece(piece_)) {
        for (char16_t& c : piece_) {
            if (c == u'"')
                ++quotes;
            else if (c == u'\t' && tabToComma_)
                c = u',';
        }
        const size_t n = piece_.size();
        if (n >= 2 && piece_[n - 2] == u'\r' && piece_[n - 1] == u'\n')
            piece_.erase(n - 2, 1);
        line += piece_;
        // A quoted field that is still open goes on in the next physical line.
        if (quotes % 2 == 0)
            break;
    }
    quoteOpenAtEnd_ = quotes % 2 != 0;
    return !line.empty();
}

void CCsvFile::ParseLine(std::u16string& line)
{
    const size_t first = fields_.size();
    line.push_back(u',');
    const size_t end = line.size();
    size_t pos = 0;
    while (pos < end) {
        const size_t k = line.find_first_of(u",\"", pos);
        if (k == std::u16string::npos)
            break;
        if (line[k] == u',') {
            size_t fieldEnd = k;
            if (k == end - 1 && fieldEnd > pos && line[fieldEnd - 1] == u'\n')
                --fieldEnd;
            fields_.emplace_back(line, pos, fieldEnd - pos);
            pos = k + 1;
            continue;
        }

        // Quoted: the text before the quotation mark is dropped; the field ends at
        // the first quotation mark that is not the first of a doubled pair.
        pos = k + 1;
        size_t close = std::u16string::npos;
        for (size_t at = pos;;) {
            const size_t q = line.find(u'"', at);
            if (q == std::u16string::npos)
                break;
            if (q + 1 < end && line[q + 1] == u'"') {
                at = q + 2;
                continue;
            }
            close = q;
            break;
        }
        if (close == std::u16string::npos)
            break;
        std::u16string field;
        field.reserve(close - pos);
        for (size_t at = pos; at < close; ++at) {
            field.push_back(line[at]);
            if (line[at] == u'"')
                ++at;   // the second of the pair
        }
        fields_.push_back(std::move(field));
        // What follows the closing quotation mark up to the next comma is dropped.
        const size_t comma = line.find(u',', close + 1);
        if (comma == std::u16string::npos)
            break;
        pos = comma + 1;
    }

    const size_t found = fields_.size() - first;
    if (fieldCount_ == 0)
        fieldCount_ = static_cast<int32_t>(std::min<size_t>(found, INT32_MAX));
    lineStarts_.push_back(first);
}

int32_t CCsvFile::GetFieldCount() const
{
    return std::min(fieldCount_, kMaxFields);
}

int32_t CCsvFile::GetLineCount() const
{
    return static_cast<int32_t>(std::min<int64_t>(RawLineCount(), kMaxLines));
}

int64_t CCsvFile::FieldsOfLine(int64_t line) const
{
    if (line < 0 || line >= RawLineCount())
        throw InvalidArgumentError();
    const auto i = static_cast<size_t>(line);
    const size_t next = i + 1 < lineStarts_.size() ? lineStarts_[i + 1] : fields_.size();
    return static_cast<int64_t>(next - lineStarts_[i]);
}

const std::u16string& CCsvFile::Field(int64_t line, int64_t index) const
{
    if (index < 0)
        throw InvalidArgumentError();
    if (index >= FieldsOfLine(line))
        return kEmptyField;
    return fields_[lineStarts_[static_cast<size_t>(line)] + static_cast<size_t>(index)];
}

uint64_t CCsvFile::GetConversionTime()
{
    const uint64_t local = platform::UtcToLocalFileTime(platform::CurrentFileTime());
    return local - local % kFileTimeUnitsPerSecond;
}

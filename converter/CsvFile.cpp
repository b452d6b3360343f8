#include "CsvFile.h"

#include "ConverterError.h"
#include "ConverterState.h"

#include "platform/ConverterExports.h"
#include "platform/FileTime.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr uint32_t kChunkBytes = 1024 * 1024;
constexpr uint64_t kFileTimeUnitsPerSecond = 10000000;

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
}

CCsvFile::~CCsvFile() = default;

void CCsvFile::ReadAll()
{
    const bool readWhole = ReadText();
    textComplete_ = readWhole;
    NormaliseText();

    size_t at = 0;
    std::u16string_view line;
    while (NextLine(at, line)) {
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
        if (line.find(u',') == std::u16string_view::npos && line.find(u"[Template]") != std::u16string_view::npos)
            return;     // the rest is no database, whether it could be read or not
        ParseLine(static_cast<size_t>(line.data() - text_.get()), line.size());
    }
    // The lines ran into the part that could not be read.
    if (!readWhole)
        SetConverterLastError(kCnvErrCsvRead);
}

bool CCsvFile::ReadText()
{
    uint8_t mark[2] = {0, 0};
    if (file_.Read(mark, 2) == 2)
        bigEndian_ = mark[0] == 0xFE && mark[1] == 0xFF;
    file_.Seek(2, ConverterFile::begin);

    // The bytes are read straight into the unit buffer, left uninitialised until
    // then, and decoded there. The length only sizes the buffer (one unit more, so
    // that the end is seen without growing it): the file is read to its end,
    // however long that is by then.
    const uint64_t length = file_.GetLength();
    size_t capacity = kChunkBytes / 2;
    if (length > 2 && (length - 2) / 2 < SIZE_MAX / 4)
        capacity = std::max(capacity, static_cast<size_t>((length - 2) / 2 + 1));
    text_.reset(new char16_t[capacity]);
    size_t have = 0;   // bytes read
    bool whole = true;
    try {
        for (;;) {
            if (have == capacity * 2) {
                // The file grew.
                std::unique_ptr<char16_t[]> larger(new char16_t[2 * capacity]);
                std::memcpy(larger.get(), text_.get(), have);
                text_ = std::move(larger);
                capacity *= 2;
            }
            const size_t room = std::min<size_t>(capacity * 2 - have, kChunkBytes);
            const uint32_t got =
                file_.Read(reinterpret_cast<uint8_t*>(text_.get()) + have, static_cast<uint32_t>(room));
            if (got == 0)
                break;
            have += got;
        }
    } catch (const FileError&) {
        whole = false;   // what was read so far stays
    }

    // A single byte at the very end is no unit.
    textSize_ = have / 2;
    if (std::endian::native == std::endian::little && !bigEndian_)
        return whole;   // the bytes already are the units
    char16_t* const units = text_.get();
    const uint8_t* const bytes = reinterpret_cast<const uint8_t*>(units);
    for (size_t i = 0; i < textSize_; ++i) {
        const uint8_t first = bytes[2 * i];
        const uint8_t second = bytes[2 * i + 1];
        units[i] = static_cast<char16_t>(bigEndian_ ? (first << 8 | second) : (second << 8 | first));
    }
    return whole;
}

void CCsvFile::NormaliseText()
{
    char16_t* const s = text_.get();
    const size_t n = textSize_;
    size_t w = 0;
    size_t commas = 0;
    size_t feeds = 0;
    for (size_t r = 0; r < n; ++r) {
        char16_t c = s[r];
        if (c == u'\r' && r + 1 < n && s[r + 1] == u'\n')
            continue;
        if (c == u'\t' && tabToComma_)
            c = u',';
        commas += c == u',';
        feeds += c == u'\n';
        s[w++] = c;
    }
    textSize_ = w;
    // No line has more fields than commas and one, nor are there more lines than
    // line feeds and one.
    fields_.reserve(commas + feeds + 1);
    lineStarts_.reserve(feeds + 1);
}

bool CCsvFile::NextLine(size_t& at, std::u16string_view& line)
{
    const char16_t* const s = text_.get();
    const size_t n = textSize_;
    if (at >= n)
        return false;
    bool inQuotes = false;
    for (size_t i = at; i < n; ++i) {
        const char16_t c = s[i];
        if (c == u'"') {
            inQuotes = !inQuotes;
        } else if (c == u'\n' && !inQuotes) {
            line = std::u16string_view(s + at, i + 1 - at);
            at = i + 1;
            quoteOpenAtEnd_ = false;
            return true;
        }
    }
    if (!textComplete_)
        return false;   // the line goes on in what could not be read
    line = std::u16string_view(s + at, n - at);
    at = n;
    quoteOpenAtEnd_ = inQuotes;
    return true;
}

void CCsvFile::ParseLine(size_t lineAt, size_t lineLength)
{
    // The line is split as if a comma followed it (at position n).
    char16_t* const s = text_.get() + lineAt;
    const size_t n = lineLength;
    const size_t first = fields_.size();
    size_t pos = 0;
    while (pos <= n) {
        size_t k = pos;
        while (k < n && s[k] != u',' && s[k] != u'"')
            ++k;
        if (k == n || s[k] == u',') {
            size_t fieldEnd = k;
            if (k == n && fieldEnd > pos && s[fieldEnd - 1] == u'\n')
                --fieldEnd;
            fields_.push_back(Span{lineAt + pos, fieldEnd - pos});
            pos = k + 1;
            continue;
        }

        // Quoted: the text before the quotation mark is dropped; the field ends at
        // the first quotation mark that is not the first of a doubled pair.
        pos = k + 1;
        size_t close = n;
        for (size_t q = pos; q < n; ++q) {
            if (s[q] != u'"')
                continue;
            if (q + 1 < n && s[q + 1] == u'"') {
                ++q;
                continue;
            }
            close = q;
            break;
        }
        if (close == n)
            break;
        // Every mark before the closing one is the first of a pair: one of each
        // pair stays, moved down in place.
        size_t w = pos;
        for (size_t r = pos; r < close; ++r) {
            const char16_t c = s[r];
            s[w++] = c;
            if (c == u'"')
                ++r;
        }
        fields_.push_back(Span{lineAt + pos, w - pos});
        // What follows the closing quotation mark up to the next comma is dropped.
        size_t comma = close + 1;
        while (comma < n && s[comma] != u',')
            ++comma;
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

std::u16string_view CCsvFile::FieldView(int64_t line, int64_t index) const
{
    if (index < 0)
        throw InvalidArgumentError();
    if (index >= FieldsOfLine(line))
        return {};
    const Span& field = fields_[lineStarts_[static_cast<size_t>(line)] + static_cast<size_t>(index)];
    return std::u16string_view(text_.get() + field.at, field.length);
}

uint64_t CCsvFile::GetConversionTime()
{
    const uint64_t local = platform::UtcToLocalFileTime(platform::CurrentFileTime());
    return local - local % kFileTimeUnitsPerSecond;
}

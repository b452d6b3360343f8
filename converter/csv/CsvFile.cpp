#include "csv/CsvFile.h"

#include "core/ConverterError.h"
#include "core/ConverterState.h"

#include "platform/text/Bytes.h"
#include "platform/text/CodePage.h"
#include "api/ConverterExports.h"
#include "platform/files/FileTime.h"
#include "platform/memory/PopulatedBlock.h"
#include "platform/text/UnitRuns.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kChunkBytes = 256 * 1024; // a piece is normalised while still in the cache
constexpr uint64_t kFileTimeUnitsPerSecond = 10000000;
constexpr size_t kPopulateAhead = 4 * 1024 * 1024; // pages of a reserved text made present at a time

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

CCsvFile::CCsvFile(const std::u16string& sourcePath) : fromSource_(true)
{
    try {
        file_.Open(sourcePath, ConverterFile::modeRead | ConverterFile::shareDenyWrite);
        ReadAll();
    } catch (const FileError&) {
        SetConverterLastError(kCnvErrCsvRead);
    }
    file_.Abort();
}

CCsvFile::~CCsvFile() = default;

platform::PopulatedBlock CCsvFile::AllocateUnits(size_t units)
{
    if (units > SIZE_MAX / sizeof(char16_t)) throw std::bad_alloc();
    platform::PopulatedBlock block(units * sizeof(char16_t));
    if (block.Empty()) throw std::bad_alloc();
    return block;
}

void CCsvFile::ReadAll()
{
    const bool readWhole = ReadText();
    textComplete_ = readWhole;

    size_t at = 0;
    std::u16string_view line;
    size_t commas = 0;
    bool quoted = false;
    while (NextLine(at, line, commas, quoted)) {
        if (quoteOpenAtEnd_) {
            // The open field swallowed every line after it: none of the database
            // can be trusted, so none of it is kept.
            lines_.clear();
            fields_.clear();
            fieldCount_ = 0;
            SetConverterLastError(kCnvErrCsvRead);
            return;
        }
        if (line == u"\n") continue; // a blank line holds no record
        if (commas == 0 && line.find(u"[Template]") != std::u16string_view::npos)
            return; // the rest is no database, whether it could be read or not
        Line entry;
        entry.at = static_cast<size_t>(line.data() - Text());
        entry.length = line.size();
        if (quoted) {
            entry.firstField = fields_.size();
            ParseLine(entry.at, entry.length);
            entry.fieldCount = fields_.size() - entry.firstField;
        } else {
            entry.fieldCount = commas + 1; // split when asked for
        }
        if (fieldCount_ == 0) fieldCount_ = static_cast<int32_t>(std::min<size_t>(entry.fieldCount, INT32_MAX));
        lines_.push_back(entry);
    }
    // The lines ran into the part that could not be read.
    if (!readWhole) SetConverterLastError(kCnvErrCsvRead);
}

void CCsvFile::AllocateText(uint64_t length, size_t units, bool reserved)
{
    // The length only sizes the text (normalising never lengthens it, and one unit
    // more lets the end be seen without growing it): the file is read to its end,
    // however long that is by then.
    size_t capacity = kChunkBytes / 2;
    if (length > 2 && units < SIZE_MAX / 4) capacity = std::max(capacity, units + 1);
    if (!reserved) {
        text_ = AllocateUnits(capacity);
    } else {
        text_ = platform::PopulatedBlock::Reserved(capacity * sizeof(char16_t));
        if (text_.Empty()) throw std::bad_alloc();
    }
    textSize_ = 0;
}

bool CCsvFile::ReadText()
{
    uint8_t mark[2] = {0, 0};
    const bool marked = file_.Read(mark, 2) == 2;
    if (marked) bigEndian_ = mark[0] == 0xFE && mark[1] == 0xFF;
    const uint64_t length = file_.GetLength();
    if (fromSource_) {
        tabToComma_ = marked && ((mark[0] == 0xFF && mark[1] == 0xFE) || bigEndian_);
        if (!tabToComma_) return ReadEightBitText(length);
    }
    file_.Seek(2, ConverterFile::begin);

    // Each piece of the file is read into a small block that stays in the cache,
    // decoded there and normalised from it into the text, so that the text is
    // written once, from start to end.
    AllocateText(length, length > 2 ? static_cast<size_t>(std::min<uint64_t>((length - 2) / 2, SIZE_MAX)) : 0, false);

    const platform::PopulatedBlock pieceBlock = AllocateUnits(kChunkBytes / 2 + 1);
    char16_t* const piece = static_cast<char16_t*>(pieceBlock.Data());
    size_t held = 0;  // units at the start of the piece still to be normalised: a CR waiting for what follows
    bool odd = false; // a byte at the end of the last read waits for its partner
    uint8_t oddByte = 0;
    size_t feeds = 0;
    bool whole = true;
    try {
        for (;;) {
            uint8_t* const bytes = reinterpret_cast<uint8_t*>(piece + held);
            size_t have = 0;
            if (odd) bytes[have++] = oddByte;
            const uint32_t got = file_.Read(bytes + have, static_cast<uint32_t>(kChunkBytes - have));
            if (got == 0) break;
            have += got;
            odd = have % 2 != 0;
            if (odd) oddByte = bytes[have - 1];
            DecodeUnits(piece + held, have / 2);
            const size_t count = held + have / 2;
            const size_t used = NormaliseUnits(piece, count, false, feeds);
            held = count - used;
            if (held > 0) piece[0] = piece[used];
        }
    } catch (const FileError&) {
        whole = false; // what was read so far stays
    }
    // A single byte at the very end is no unit.
    NormaliseUnits(piece, held, true, feeds);

    // There are no more lines than line feeds and one.
    lines_.reserve(feeds + 1);
    return whole;
}

bool CCsvFile::ReadEightBitText(uint64_t length)
{
    // A text takes at most one unit for each of its bytes; how many fewer is known
    // only once it is decoded, so the pages of the text are made present as it
    // fills.
    AllocateText(length, static_cast<size_t>(std::min<uint64_t>(length, SIZE_MAX / 8)), true);
    constexpr size_t kCarry = 4; // bytes of a character the last piece ended inside
    const platform::PopulatedBlock rawBlock(kChunkBytes + kCarry);
    const platform::PopulatedBlock pieceBlock = AllocateUnits(kChunkBytes + kCarry + 1);
    if (rawBlock.Empty()) throw std::bad_alloc();
    auto* const raw = static_cast<uint8_t*>(rawBlock.Data());
    char16_t* const piece = static_cast<char16_t*>(pieceBlock.Data());
    platform::EightBitTextDecoder decoder(platform::AnsiCodePage());
    file_.Seek(0, ConverterFile::begin);

    size_t carried = 0; // undecoded bytes at the start of raw
    size_t held = 0;    // units at the start of the piece still to be normalised: a CR waiting for what follows
    size_t feeds = 0;
    for (bool last = false; !last;) {
        uint32_t got = 0;
        try {
            got = file_.Read(raw + carried, static_cast<uint32_t>(kChunkBytes));
        } catch (const FileError&) {
            // As when no copy of the source could be made: no text at all.
            textSize_ = 0;
            return false;
        }
        last = got == 0;
        const size_t have = carried + got;
        size_t used = 0;
        const size_t units = decoder.Decode(raw, have, last, piece + held, used);
        if (decoder.MustRestart()) {
            // Not UTF-8 after all: the whole text again, in the ANSI code page.
            decoder.Restart();
            textSize_ = 0;
            carried = held = feeds = 0;
            last = false;
            file_.Seek(0, ConverterFile::begin);
            continue;
        }
        std::memmove(raw, raw + used, have - used);
        carried = have - used;
        const size_t count = held + units;
        const size_t done = NormaliseUnits(piece, count, last, feeds);
        held = count - done;
        if (held > 0) piece[0] = piece[done];
    }
    lines_.reserve(feeds + 1);
    return true;
}

void CCsvFile::DecodeUnits(char16_t* units, size_t count) const
{
    if (std::endian::native == std::endian::little && !bigEndian_) return; // the bytes already are the units
    const uint8_t* const bytes = reinterpret_cast<const uint8_t*>(units);
    for (size_t i = 0; i < count; ++i)
        units[i] = static_cast<char16_t>(bigEndian_ ? ReadBe16(bytes + 2 * i) : ReadLe16(bytes + 2 * i));
}

size_t CCsvFile::NormaliseUnits(const char16_t* units, size_t count, bool last, size_t& feeds)
{
    // A carriage return at the end of the piece waits for what follows it.
    const size_t end = !last && count > 0 && units[count - 1] == u'\r' ? count - 1 : count;
    if (end > TextCapacity() - textSize_) {
        // The file grew: room for twice as much.
        const size_t needed = textSize_ + end;
        platform::PopulatedBlock larger = AllocateUnits(std::max(needed, 2 * TextCapacity()));
        std::memcpy(larger.Data(), Text(), textSize_ * sizeof(char16_t));
        text_ = std::move(larger);
    }
    text_.Populate((textSize_ + end) * sizeof(char16_t) + kPopulateAhead);
    const std::u16string_view source(units, count);
    char16_t* const s = Text();
    size_t w = textSize_;
    for (size_t r = 0; r < end;) {
        // Units above CR stay as they are: copied as a run.
        const size_t run = std::min(platform::SkipUnitsNotBelow(source, r, u'\r' + 1), end);
        if (run > r) {
            std::memcpy(s + w, units + r, (run - r) * sizeof(char16_t));
            w += run - r;
            r = run;
            continue;
        }
        char16_t c = units[r++];
        if (c == u'\r' && r < count && units[r] == u'\n') continue;
        if (c == u'\t' && tabToComma_) c = u',';
        feeds += c == u'\n';
        s[w++] = c;
    }
    textSize_ = w;
    return end;
}

bool CCsvFile::NextLine(size_t& at, std::u16string_view& line, size_t& commas, bool& quoted)
{
    const char16_t* const s = Text();
    const size_t n = textSize_;
    if (at >= n) return false;
    bool inQuotes = false;
    commas = 0;
    quoted = false;
    const std::u16string_view text(s, n);
    for (size_t i = at; i < n; ++i) {
        // Four units at a time while none is a quotation mark, a line feed or a
        // '[', the commas among them counted as a whole.
        for (uint64_t word = 0; platform::FourUnits(text, i, word); i += 4) {
            if ((platform::UnitMask(word, u'"') | platform::UnitMask(word, u'\n') | platform::UnitMask(word, u'[')) !=
                0)
                break;
            commas += platform::LaneCount(platform::UnitMask(word, u','));
        }
        if (i == n) break;
        const char16_t c = s[i];
        if (c == u'"') {
            inQuotes = !inQuotes;
            quoted = true;
        } else if (c == u'[') {
            bracketSeen_ = true;
        } else if (c == u',') {
            ++commas;
        } else if (c == u'\n' && !inQuotes) {
            line = std::u16string_view(s + at, i + 1 - at);
            at = i + 1;
            quoteOpenAtEnd_ = false;
            return true;
        }
    }
    if (!textComplete_) return false; // the line goes on in what could not be read
    line = std::u16string_view(s + at, n - at);
    at = n;
    quoteOpenAtEnd_ = inQuotes;
    return true;
}

void CCsvFile::ParseLine(size_t lineAt, size_t lineLength)
{
    // The line is split as if a comma followed it (at position n).
    char16_t* const s = Text() + lineAt;
    const size_t n = lineLength;
    size_t pos = 0;
    while (pos <= n) {
        size_t k = pos;
        while (k < n && s[k] != u',' && s[k] != u'"') ++k;
        if (k == n || s[k] == u',') {
            size_t fieldEnd = k;
            if (k == n && fieldEnd > pos && s[fieldEnd - 1] == u'\n') --fieldEnd;
            fields_.push_back(Span{lineAt + pos, fieldEnd - pos});
            pos = k + 1;
            continue;
        }

        // Quoted: the text before the quotation mark is dropped; the field ends at
        // the first quotation mark that is not the first of a doubled pair.
        pos = k + 1;
        size_t close = n;
        for (size_t q = pos; q < n; ++q) {
            if (s[q] != u'"') continue;
            if (q + 1 < n && s[q + 1] == u'"') {
                ++q;
                continue;
            }
            close = q;
            break;
        }
        if (close == n) break;
        // Every mark before the closing one is the first of a pair: one of each
        // pair stays, moved down in place.
        size_t w = pos;
        for (size_t r = pos; r < close; ++r) {
            const char16_t c = s[r];
            s[w++] = c;
            if (c == u'"') ++r;
        }
        fields_.push_back(Span{lineAt + pos, w - pos});
        // What follows the closing quotation mark up to the next comma is dropped.
        size_t comma = close + 1;
        while (comma < n && s[comma] != u',') ++comma;
        pos = comma + 1;
    }
}

void CCsvFile::SplitLine(const Line& line) const
{
    // Without quotation marks every comma ends a field; the line feed of the line
    // is not part of its last one.
    const char16_t* const s = Text() + line.at;
    const size_t n = line.length;
    const std::u16string_view text(s, n);
    split_.clear();
    size_t pos = 0;
    for (size_t k = platform::FindUnit(text, 0, u','); k < n; k = platform::FindUnit(text, k + 1, u',')) {
        split_.push_back(Span{line.at + pos, k - pos});
        pos = k + 1;
    }
    size_t end = n;
    if (end > pos && s[end - 1] == u'\n') --end;
    split_.push_back(Span{line.at + pos, end - pos});
}

int32_t CCsvFile::GetFieldCount() const { return std::min(fieldCount_, kMaxFields); }

int32_t CCsvFile::GetLineCount() const { return static_cast<int32_t>(std::min<int64_t>(RawLineCount(), kMaxLines)); }

int64_t CCsvFile::FieldsOfLine(int64_t line) const
{
    if (line < 0 || line >= RawLineCount()) throw InvalidArgumentError();
    return static_cast<int64_t>(lines_[static_cast<size_t>(line)].fieldCount);
}

std::u16string_view CCsvFile::FieldView(int64_t line, int64_t index) const
{
    if (index < 0) throw InvalidArgumentError();
    if (index >= FieldsOfLine(line)) return {};
    const Line& entry = lines_[static_cast<size_t>(line)];
    const auto j = static_cast<size_t>(index);
    if (entry.firstField != kSplitOnUse) {
        const Span& field = fields_[entry.firstField + j];
        return std::u16string_view(Text() + field.at, field.length);
    }
    if (j == 0 && splitLine_ != line) return FirstField(entry); // the index asks for it line after line
    if (splitLine_ != line) {
        SplitLine(entry);
        splitLine_ = line;
    }
    const Span& field = split_[j];
    return std::u16string_view(Text() + field.at, field.length);
}

std::u16string_view CCsvFile::FirstField(const Line& line) const
{
    const char16_t* const s = Text() + line.at;
    const std::u16string_view text(s, line.length);
    size_t k = platform::FindUnit(text, 0, u',');
    if (k == text.size() && k > 0 && s[k - 1] == u'\n') --k; // the line feed of the line
    return std::u16string_view(s, k);
}

bool CCsvFile::MayHoldSection() const
{
    // The lines were read up to the first that ends the database, which holds a
    // '[', or to the end of the text: every unit before was looked at.
    return !textComplete_ || bracketSeen_;
}

uint64_t CCsvFile::GetConversionTime()
{
    const uint64_t local = platform::UtcToLocalFileTime(platform::CurrentFileTime());
    return local - local % kFileTimeUnitsPerSecond;
}

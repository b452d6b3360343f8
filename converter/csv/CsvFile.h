#pragma once
// CCsvFile: a CSV database read whole into memory from its UTF-16 text (the
// conversion's copy, or the source itself when that already was UTF-16). One
// logical line per record, fields split at commas (and at tabs when the source
// itself was UTF-16); a quoted field may hold commas, doubled quotation marks and
// line feeds. A line that holds "[Template]" and no comma ends the database.
//
// The text is read in little-endian units after its byte-order mark; a source that
// starts with FE FF is read big-endian. A physical line is read whole whatever its
// length, so a long record is never split into two.
//
// Each line keeps its own fields (FieldsOfLine): a field a line lacks reads as
// empty, and no line borrows the fields of its neighbours. The body writer refuses
// a line whose count differs from the first line's.
//
// A line with no character but its line feed holds no record and is skipped.
//
// A file that cannot be opened or read sets last error 1; the lines read before
// the failure stay. A quotation mark still open at the end of the text sets last
// error 1 too, and then no line is kept: the open field would have taken in every
// record after it.
#include "core/ConverterFile.h"

#include "platform/memory/PopulatedAllocator.h"
#include "platform/memory/PopulatedBlock.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CCsvFile {
public:
    // The body holds at most this many lines and fields of a line.
    static constexpr int32_t kMaxLines = 65000;
    static constexpr int32_t kMaxFields = 100;

    CCsvFile(bool tabToComma, const std::u16string& path);
    // Reads a source as its UTF-16 copy would read: a source that starts with a
    // UTF-16 mark as it is (tabs separating fields), any other as 8-bit text decoded
    // the way the copy is made (platform::EightBitTextDecoder), straight into the
    // text, a piece at a time.
    explicit CCsvFile(const std::u16string& sourcePath);
    virtual ~CCsvFile();
    CCsvFile(const CCsvFile&) = delete;
    CCsvFile& operator=(const CCsvFile&) = delete;

    // F' and N': the first line's field count and the line count, capped for the body.
    int32_t GetFieldCount() const;
    int32_t GetLineCount() const;
    // The uncapped counts: F (fields of the first line that had any) and N (lines).
    int32_t RawFieldCount() const { return fieldCount_; }
    int64_t RawLineCount() const { return static_cast<int64_t>(lines_.size()); }

    // Field `index` of line `line` (0-based); empty for a field the line lacks. The
    // view lives as long as this object. Not for several threads at once: the
    // fields of a line without quotation marks are found when they are asked for.
    std::u16string_view FieldView(int64_t line, int64_t index) const;
    // The same as a string of its own.
    std::u16string Field(int64_t line, int64_t index) const { return std::u16string(FieldView(line, index)); }
    // The number of fields line `line` has.
    int64_t FieldsOfLine(int64_t line) const;

    // False only when the text was read whole and holds no '[' anywhere: then the
    // file, read as a profile, has no section (whatever its line ends and blanks).
    bool MayHoldSection() const;

    // The current local time, whole seconds, as 100 ns units since 1601.
    static uint64_t GetConversionTime();

private:
    static constexpr size_t kSplitOnUse = SIZE_MAX;

    struct Span {
        size_t at = 0; // in text_
        size_t length = 0;
    };
    struct Line {
        size_t at = 0; // in text_, with its line feed
        size_t length = 0;
        size_t firstField = kSplitOnUse; // in fields_; kSplitOnUse: no quotation mark
        size_t fieldCount = 0;
    };

    // Reads the text after the byte-order mark into text_, normalised; false when a
    // read failed (what was read before stays).
    bool ReadText();
    // The same for the 8-bit text of a source, read from its first byte.
    bool ReadEightBitText(uint64_t length);
    // Room for the text of a file of `length` bytes holding `units` units at most.
    void AllocateText(uint64_t length, size_t units, bool reserved);
    // Turns the `count` units at `units`, as read, into units where the byte order
    // asks for it.
    void DecodeUnits(char16_t* units, size_t count) const;
    // Appends the `count` units at `units` to the text at textSize_ without the
    // carriage return of each CR LF and, for a UTF-16 source, with tabs as commas,
    // counting the line feeds; the text grows if the file did. Unless `last`, a
    // carriage return at the end is left for the next piece. Returns the units taken.
    size_t NormaliseUnits(const char16_t* units, size_t count, bool last, size_t& feeds);
    // The logical line at `at` (with its line feed), the position after it, its
    // commas and whether it holds a quotation mark; false at the end of what can be
    // split. A quoted field may span line feeds.
    bool NextLine(size_t& at, std::u16string_view& line, size_t& commas, bool& quoted);
    // Appends the fields of a line holding quotation marks to fields_. Unquoted
    // fields stay where they are; quoted ones lose their doubled marks in place.
    void ParseLine(size_t lineAt, size_t lineLength);
    // The fields of a line without quotation marks into split_.
    void SplitLine(const Line& line) const;
    // Field 0 of a line without quotation marks, found without splitting the line.
    std::u16string_view FirstField(const Line& line) const;
    void ReadAll();

    ConverterFile file_;
    bool fromSource_ = false; // the source itself, not a UTF-16 copy of it
    bool tabToComma_ = false;
    bool bigEndian_ = false;
    bool textComplete_ = false;   // every unit of the file was read
    bool quoteOpenAtEnd_ = false; // the last line read ended inside quotes
    bool bracketSeen_ = false;    // a '[' among the lines read
    // Room for `units` units, every page of it present (the text of a large database
    // is written into it once, from start to end); std::bad_alloc when none is had.
    static platform::PopulatedBlock AllocateUnits(size_t units);
    char16_t* Text() const { return static_cast<char16_t*>(text_.Data()); }
    size_t TextCapacity() const { return text_.Size() / sizeof(char16_t); }

    platform::PopulatedBlock text_; // the decoded text; every field lies in it
    size_t textSize_ = 0;           // units of text_ in use
    std::vector<Line, platform::PopulatedAllocator<Line>> lines_;
    std::vector<Span> fields_;       // the fields of lines with quotation marks
    mutable int64_t splitLine_ = -1; // the line split_ holds the fields of
    mutable std::vector<Span> split_;
    int32_t fieldCount_ = 0; // F
};

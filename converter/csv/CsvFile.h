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
// Each line keeps its own fields: a line with fewer fields than the first reads the
// missing ones as empty, one with more has the extra ones ignored by the body
// writer, and no line borrows the fields of its neighbours.
//
// A line with no character but its line feed holds no record and is skipped.
//
// A file that cannot be opened or read sets last error 1; the lines read before
// the failure stay. A quotation mark still open at the end of the text sets last
// error 1 too, and then no line is kept: the open field would have taken in every
// record after it.
#include "core/ConverterFile.h"

#include <cstdint>
#include <string>
#include <vector>

class CCsvFile {
public:
    // The body holds at most this many lines and fields of a line.
    static constexpr int32_t kMaxLines = 65000;
    static constexpr int32_t kMaxFields = 100;

    CCsvFile(bool tabToComma, const std::u16string& path);
    virtual ~CCsvFile();
    CCsvFile(const CCsvFile&) = delete;
    CCsvFile& operator=(const CCsvFile&) = delete;

    // One logical line into `line` (with its line feed): true when it is not empty.
    bool ReadLine(std::u16string& line);
    // Appends the line's fields and counts the line.
    void ParseLine(std::u16string& line);

    // F' and N': the first line's field count and the line count, capped for the body.
    int32_t GetFieldCount() const;
    int32_t GetLineCount() const;
    // The uncapped counts: F (fields of the first line that had any) and N (lines).
    int32_t RawFieldCount() const { return fieldCount_; }
    int64_t RawLineCount() const { return static_cast<int64_t>(lineStarts_.size()); }

    // Field `index` of line `line` (0-based); empty for a field the line lacks.
    const std::u16string& Field(int64_t line, int64_t index) const;
    // The number of fields line `line` has.
    int64_t FieldsOfLine(int64_t line) const;

    // The current local time, whole seconds, as 100 ns units since 1601.
    static uint64_t GetConversionTime();

private:
    // The next physical line, its line feed included; false at the end of the text.
    bool ReadPiece(std::u16string& piece);
    // Refills the unit buffer; false when the file holds no further unit.
    bool FillUnits();
    void ReadAll();

    ConverterFile file_;
    bool tabToComma_ = false;
    bool bigEndian_ = false;
    std::vector<std::u16string> fields_;   // every field of every line, in reading order
    std::vector<size_t> lineStarts_;       // index in fields_ of each line's first field
    int32_t fieldCount_ = 0;               // F

    std::vector<uint8_t> raw_;             // bytes read, not yet decoded (0 or 1 left over)
    std::vector<char16_t> units_;          // decoded units
    size_t unitAt_ = 0;                    // next unit of units_
    bool atEnd_ = false;
    bool quoteOpenAtEnd_ = false;          // the last line read ended inside quotes
    std::u16string piece_;                 // reused by ReadLine
};

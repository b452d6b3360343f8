#pragma once
// CCnvCsv: writes the body of a CSV database's template-data file (type 0x200)
// after a blank header:
//
//   code page (2)  the system's ANSI code page at conversion time, low 16 bits
//   lines (2)      N' (at most 65000)
//   fields (2)     F' (at most 100)
//   time (8)       local time of the conversion, whole seconds, FILETIME, low dword first
//   index size (4) byte length of the index section
//   index          per line: key (field 0 up to its first CR or LF), 09,
//                  record offset (4, from the start of the records), 0E F7
//   records        per line: fields 0..F'-1 (a first CR becomes LF) joined by 09, 0E F7
//
// Text goes out as printer bytes: the units 0x0009, 0x000E and 0xFFF7 as the single
// bytes 09, 0E and F7, every other unit as its bytes in the printer code page of
// the language mode. The export appends the title trailer.
//
// Lines without a single field among them (only an unclosed quotation mark can do
// that) are refused with InvalidArgumentError: there is no key to index them by. So
// is a body line with more or fewer fields than the first line (F, before its cap
// of F').
// Record offsets are 32-bit; a database whose records would lie beyond 4 GiB is
// refused (InvalidArgumentError) rather than written with offsets that wrap.
#include "platform/text/CodePage.h"
#include "platform/memory/PopulatedAllocator.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CCsvFile;
class CTq3File;

class CCnvCsv {
public:
    // Writes the blank header and the whole body.
    CCnvCsv(const CCsvFile& csv, CTq3File& file);
    virtual ~CCnvCsv();
    CCnvCsv(const CCnvCsv&) = delete;
    CCnvCsv& operator=(const CCnvCsv&) = delete;

    // The byte length of the index; InvalidArgumentError when it does not fit
    // its 32-bit size, the lines hold no field or a line's fields differ in number
    // from the first line's.
    uint64_t IndexSize(const CCsvFile& csv) const;
    // Writes the records at the file's position, noting where each starts.
    void WriteRecords(const CCsvFile& csv, CTq3File& file);
    // Writes the index of the records written.
    void WriteIndex(const CCsvFile& csv, CTq3File& file);

private:
    // Printer bytes gather in out_, which goes to the file whenever it fills and
    // at the end of each section.
    void PutText(std::u16string_view text, CTq3File& file);
    void PutUnit(char16_t unit, CTq3File& file);
    void PutByte(uint8_t byte, CTq3File& file);
    void PutDword(uint32_t value, CTq3File& file);
    void PutRecord(const CCsvFile& csv, int32_t line, CTq3File& file);
    void Flush(CTq3File& file);

    platform::UnitEncoder encoder_; // the text code page's, found once
    bool asciiAsIs_ = false;        // the code page keeps U+000F..U+007F as single bytes
    std::vector<uint8_t> out_;
    size_t used_ = 0;
    std::vector<uint32_t, platform::PopulatedAllocator<uint32_t>> offsets_; // of each record, from the first
};

// The CSV step of the conversion frame: reads the source at `sourcePath` as its
// UTF-16 copy would read (empty: no copy, no text) and writes the header and body
// into `file`. False when the text, read whole, holds no '[': then no profile
// section can be in it.
bool ConvertCsvDatabase(const std::u16string& sourcePath, CTq3File& file);

// CCnvLyfText: the records of one layout text after its block and line/font
// records: a printer character code per UTF-16 unit, a 29-word date/time record
// (DateTimeField) per "{{Date,...}}" or "{{Time,...}}" token, F70E and a fresh
// line/font record per "\n", and the marks of the text's first Num field,
// "{{Num,p1,p2,p3,p4}}", of which only p3 is printed.
//
// Escapes: "\," a comma, "\\" a backslash, "\n" a line break, any other backslash
// pair nothing; "'{{'" and "'}}'" the braces themselves, for Num fields and date/time
// tokens alike.
//
// Room: character codes, line breaks and date/time records are written only while
// the objects section holds fewer than 225998 bytes (a date/time record needs 13
// bytes of room more); the Num marks are always written. A token that finds no room
// is dropped whole. A text cut short sets the object-skipped flag.
//
// Num fields:
// - a field that lacks one of its four commas or its closing "}}" is no field: the
//   rest of the text from its "{{Num," is printed as written and nothing is marked
//   (so a layout's Num flag and its marks always agree);
// - the marks are written when the writer reaches or passes their positions, so an
//   opening group is always closed by F761, also when an escape or a token spans a
//   mark or p3 is empty (then F761 follows the opening group at once): the printer
//   never meets a field left open;
// - "'{{'" and "'}}'" are resolved once, in each piece of the text as it is taken
//   over, never again across pieces: a resolved brace stands for itself and never
//   opens or closes a token or a field, whatever stands beside it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "layout/objects/TextScan.h"

class CLyfFile;
class CTq3File;

class CCnvLyfText {
public:
    static constexpr uint16_t kLineBreakTag = 0xF70E;
    static constexpr uint16_t kNumStartTag = 0xF760;
    static constexpr uint16_t kNumEndTag = 0xF761;
    static constexpr uint16_t kNumDigitTag = 0xF762;
    static constexpr uint16_t kNumTextTag = 0xF763;
    static constexpr uint16_t kNumWord1 = 0x06F1;
    static constexpr uint16_t kNumWord2 = 0x1000;
    static constexpr uint64_t kSectionLimit = 225998;
    static constexpr uint64_t kDateTimeRoom = 13;
    // HandleEscape's answer for "\n".
    static constexpr int64_t kLineBreak = -1;

    using NumFieldText = CTextScan::NumFieldText;

    // Writes the records of the text at 0-based `index`; the objects section began
    // at file offset `sectionStart`.
    static void WriteText(CLyfFile& layout, CTq3File& file, int32_t index, uint64_t sectionStart);

    CCnvLyfText(CLyfFile& layout, CTq3File& file, int32_t index, uint64_t sectionStart);
    virtual ~CCnvLyfText() = default;

    // ---- steps of WriteText at position `i` of the resolved text ----
    // Writes the record of the token at `i` (when there is room); returns the
    // position after the token.
    size_t ExpandDateTime(std::u16string_view text, size_t i);
    // A backslash pair or quoted braces at `i`: writes what it stands for and
    // returns the position after it; kLineBreak for "\n"; `i` when there is none.
    int64_t HandleEscape(std::u16string_view text, size_t i);

private:
    void Write();
    // Opens and closes the field's marks once the writer has reached them.
    void WriteMarks(size_t position);
    // Room for `extra` more bytes; without it the text counts as cut.
    bool HasRoom(uint64_t extra = 0);
    void WriteCode(char16_t unit);

    CLyfFile& layout_;
    CTq3File& file_;
    int32_t index_;
    uint64_t sectionStart_;
    NumFieldText fields_;
    bool fieldOpen_ = false;
    bool fieldDone_ = false;
};

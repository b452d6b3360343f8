// BarcodeData: the data words of 1D and 2D barcodes, and how many there are. The
// data is a barcode's Data with its first Num field marked (CCnvLyfText::
// ParseNumFields); each character becomes its code-page bytes through the barcode
// byte table, one word per byte (CCnvChar::BarcodeWords), a backslash pair one
// escape code word (BarcodeEscapeTable), and the field its opening group (F760,
// 0x06F1, 0x1000, F762, the printer code of "1", F763) and closing word F761.
//
// Escapes, marks and the count:
// - A backslash pair that the escape table does not hold stands for the character
//   after the backslash, written as any other character: the key itself, read as a
//   character, would be an unrelated ideograph in the multi-byte code pages. A
//   backslash that ends the data stands for nothing.
// - The marks are written once the writer reaches or passes their positions, as in
//   texts: an opening group is always closed, also when p3 is empty or an escape
//   spans a mark.
// - The count is the number of words the writer writes, so a 2D length word always
//   matches its data (an escaped comma of the comma-escaping symbology is one word).
#pragma once

#include "layout/objects/CnvLyfText.h"

#include <cstdint>
#include <string_view>

class CTq3File;

class CBarcodeData {
public:
    // Commas: as any character, or (2D protocol 15) a plain comma written as the two
    // characters backslash and comma.
    enum class CommaRule { AsIs, Escaped };

    static constexpr uint16_t kFieldWords = 7;

    // Writes the words of `data` at the file's position.
    static void Write(CTq3File& file, const CCnvLyfText::NumFieldText& data, CommaRule comma = CommaRule::AsIs);
    // The number of words Write writes for `data`.
    static uint32_t CountWords(const CCnvLyfText::NumFieldText& data, CommaRule comma = CommaRule::AsIs);

    // Text without fields (a 2D barcode's MessageID).
    static CCnvLyfText::NumFieldText Unmarked(std::u16string_view text);

    // 2D protocol 16: every backslash, d, backslash, a (either case, not after the
    // first backslash of a "\\" pair) becomes one "|". The marks move with the text;
    // a mark inside a replaced sequence moves behind its "|".
    static CCnvLyfText::NumFieldText ReplaceBreakSequences(const CCnvLyfText::NumFieldText& data);
};

// CCnvLyfBF: the block record that opens every object of a layout's objects
// section, five words: F721, flags (bits 0-2 the control code, bits 3-5 the
// rotation code), the font flag, the line spacing in dots, F722. Texts fill it from
// their Font, Rotate, TextControl2 and LineInterval keys; barcodes write control 1
// and their rotation, image placeholders the fixed flags word 1.
//
// Every value function takes the 0-based index of the object within its kind and
// makes it the layout reader's current index (index + 1) before reading a key.
//
// A Rotate other than 0, 90, 180 and 270 (possible only in a layout that is not
// turned) counts as 0 degrees: the printer has no code for it, and upright is what
// such a layout shows least surprisingly.
//
// Line spacing: the font size times LineInterval percent is computed whole, not in
// 16 bits, so a large font never wraps round to a small spacing; the result is held
// at 255, the most the record carries.
#pragma once

#include <cstdint>

class CLyfFile;
class CTq3File;

class CCnvLyfBF {
public:
    static constexpr uint16_t kBlockStart = 0xF721;
    static constexpr uint16_t kBlockEnd = 0xF722;
    static constexpr uint16_t kMaxLineSpacing = 255;

    // The object kinds of WriteObjectBlock.
    enum ObjectKind : int32_t { kBarcode = 1, kBarcode2d = 2 };

    CCnvLyfBF() = default;
    virtual ~CCnvLyfBF() = default;

    // The block record of the text at `index`.
    void WriteTextBlock(CLyfFile& layout, CTq3File& file, int32_t index) const;
    // The block record of a 1D barcode (kBarcode) or a 2D barcode (kBarcode2d).
    void WriteObjectBlock(CLyfFile& layout, CTq3File& file, int32_t index, int32_t kind) const;
    // The block record of an image placeholder.
    void WriteImageBlock(CTq3File& file) const;

    // TextControl2 as a 16-bit value: 2 -> 3, 3 -> 2, 4 -> 4, 5 -> 1, else 0.
    uint16_t GetTextControl(CLyfFile& layout, int32_t index) const;
    // The rotation code of the text's Rotate, a quarter turn further when the first
    // integer of its Font is not 0.
    uint16_t GetTextRotation(CLyfFile& layout, int32_t index) const;
    uint16_t GetBarcodeRotation(CLyfFile& layout, int32_t index) const;
    uint16_t Get2dBarcodeRotation(CLyfFile& layout, int32_t index) const;
    // 1 when the seventh integer of the text's Font is 7.
    uint16_t GetFontFlag(CLyfFile& layout, int32_t index) const;
    // Font size (sixth integer) times LineInterval / 100 in dots, at most 255; 0
    // when LineInterval (16-bit) is above 100.
    uint16_t CalcLineSpacing(CLyfFile& layout, int32_t index) const;

    // Degrees (compared as 16-bit values) to the rotation code: 0 -> 0, 90 -> 2,
    // 180 -> 3, 270 -> 1; `quarterTurn` adds 90 degrees first.
    static uint16_t RotationCode(int32_t degrees, bool quarterTurn);
};

// CCnvLyfLF: the line/font record that follows every object's block record, eight
// words: F710, font size in dots, face class, the attribute dword (low word, then
// high word), the font size again, the system-face flag, F711. A text fills it from
// its Font and Alignment keys (and writes it again after every line break);
// barcodes and image placeholders write fixed records.
//
// Attributes: bits 0-7 0x11, bits 8-10 the decoration code, bits 13-14 the style
// code, bits 15-16 the alignment code.
//
// Faces: the printer's own three ("Varnholt" 3, "Quenford" 2, "Letter Gothic" 1,
// exact case) carry flag 0; any other face is looked up in the system font list
// (FontInfo) by exact name and classed by its family bits (roman 2, modern 1, any
// other or not listed 3) with flag 1.
//
// Every value function takes the text's 0-based index and makes it the layout
// reader's current text (index + 1) before reading a key.
#pragma once

#include <cstdint>
#include <string_view>

class CLyfFile;
class CTq3File;

class CCnvLyfLF {
public:
    static constexpr uint16_t kLineFontStart = 0xF710;
    static constexpr uint16_t kLineFontEnd = 0xF711;
    static constexpr uint32_t kAttributeBase = 0x11;

    struct FaceClass {
        uint16_t faceClass = 3;
        uint16_t systemFace = 1; // 1: not one of the printer's faces
        bool operator==(const FaceClass&) const = default;
    };

    CCnvLyfLF() = default;
    virtual ~CCnvLyfLF() = default;

    // The line/font record of the text at `index`.
    void WriteTextLineFont(CLyfFile& layout, CTq3File& file, int32_t index) const;
    // The fixed records of 1D and 2D barcodes (face class 3) and of image
    // placeholders (face class 0): sizes 0, attributes 0x11, flag 0.
    void WriteBarcodeLineFont(CTq3File& file) const;
    void WriteImageLineFont(CTq3File& file) const;

    // dots(sixth Font integer), low 16 bits (0xFFFF when it cannot be converted).
    uint16_t CalcFontSize(CLyfFile& layout, int32_t index) const;
    FaceClass GetFaceClass(CLyfFile& layout, int32_t index) const;
    // Seventh Font integer 1 -> 3, 2 -> 4, 4 -> 2; otherwise 1 when the second is 1,
    // else 0.
    uint16_t GetDecorationCode(CLyfFile& layout, int32_t index) const;
    // Bit 0: the third Font integer is not 0; bit 1: the first is not 0.
    uint16_t GetStyleCode(CLyfFile& layout, int32_t index) const;
    // Alignment 1 -> 1, 2 -> 2, anything else 0.
    uint16_t GetAlignmentCode(CLyfFile& layout, int32_t index) const;

    // The class and flag of a face name.
    static FaceClass ClassOfFace(std::u16string_view face);
    // The attribute dword of the three codes.
    static uint32_t Attributes(uint16_t decoration, uint16_t style, uint16_t alignment);
};

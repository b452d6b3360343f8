/*
 * Builds the eight-word line/font record that follows the block record. It holds the start tag,
 * the size in dots, the face class, a 32-bit attribute value split into low and high words, the
 * size again, the system-face flag and the end tag. Texts fill these from their Font, face name
 * and Alignment; barcodes and images write fixed records of size 0.
 */
#include "layout/objects/CnvLyfLF.h"

#include "text/FontInfo.h"
#include "layout/reader/LyfFile.h"
#include "core/MulDiv.h"
#include "writers/Tq3File.h"
#include "profiles/BuildProfile.h"

namespace {

// Family bits of the font list that give a class of their own.
constexpr uint8_t kFamilyRoman = 0x10;
constexpr uint8_t kFamilyModern = 0x30;

const LyfFont& TextFont(CLyfFile& layout, int32_t index)
{
    layout.SetIndex(LyfObjectKind::Text, index + 1);
    return layout.GetFont();
}

void WriteRecord(CTq3File& file, uint16_t size, uint16_t faceClass, uint32_t attributes, uint16_t flag)
{
    file.WriteWordValue(CCnvLyfLF::kLineFontStart);
    file.WriteWordValue(size);
    file.WriteWordValue(faceClass);
    file.WriteWordValue(static_cast<uint16_t>(attributes & 0xFFFF));
    file.WriteWordValue(static_cast<uint16_t>(attributes >> 16));
    file.WriteWordValue(size);
    file.WriteWordValue(flag);
    file.WriteWordValue(CCnvLyfLF::kLineFontEnd);
}

} // namespace

CCnvLyfLF::FaceClass CCnvLyfLF::ClassOfFace(std::u16string_view face)
{
    struct PrinterFace {
        std::u16string_view name;
        uint16_t faceClass;
    };
    static constexpr PrinterFace kPrinterFaces[] = {
        {u"Varnholt", 3},
        {u"Quenford", 2},
        {u"Letter Gothic", 1},
    };
    // Printer faces are matched by exact, case-sensitive comparison and get system flag 0. Every
    // other face gets flag 1 and a class from its family in the font list, or 3 when it is not
    // listed or its family has no class of its own.
    for (const PrinterFace& p : kPrinterFaces)
        if (face == p.name) return {p.faceClass, 0};

    const FontInfo::Entry* entry = FontInfo::Find(face);
    if (!entry) return {3, 1};
    switch (entry->family) {
    case kFamilyRoman:
        return {2, 1};
    case kFamilyModern:
        return {1, 1};
    default:
        return {3, 1};
    }
}

uint32_t CCnvLyfLF::Attributes(uint16_t decoration, uint16_t style, uint16_t alignment)
{
    // Decoration goes to bits 8-10, style to 13-14 and alignment to 15-16, so alignment 2 lands in
    // the high word. For example, decoration 3, style 2 and alignment 2 add 0x300, 0x4000 and
    // 0x10000 to the base.
    return kAttributeBase | uint32_t{decoration & 7u} << 8 | uint32_t{style & 3u} << 13 |
           uint32_t{alignment & 3u} << 15;
}

uint16_t CCnvLyfLF::CalcFontSize(CLyfFile& layout, int32_t index) const
{
    const int32_t size = TextFont(layout, index).values[5];
    // Only the low 16 bits of the dot count are kept.
    return static_cast<uint16_t>(MulDiv(size, ActiveProfile().resolution, layout.GetUnit()));
}

CCnvLyfLF::FaceClass CCnvLyfLF::GetFaceClass(CLyfFile& layout, int32_t index) const
{
    return ClassOfFace(TextFont(layout, index).face);
}

uint16_t CCnvLyfLF::GetDecorationCode(CLyfFile& layout, int32_t index) const
{
    const LyfFont& font = TextFont(layout, index);
    // The seventh Font integer picks the decoration. Any other value, including 7 (the block
    // record's font flag), falls back to 1 when the second integer is 1, and to 0 otherwise.
    switch (font.values[6]) {
    case 1:
        return 3;
    case 2:
        return 4;
    case 4:
        return 2;
    default:
        return font.values[1] == 1 ? 1 : 0;
    }
}

uint16_t CCnvLyfLF::GetStyleCode(CLyfFile& layout, int32_t index) const
{
    const LyfFont& font = TextFont(layout, index);
    // Bit 0 comes from the third Font integer and bit 1 from the first, so both set give 3.
    return static_cast<uint16_t>((font.values[2] != 0 ? 1 : 0) | (font.values[0] != 0 ? 2 : 0));
}

uint16_t CCnvLyfLF::GetAlignmentCode(CLyfFile& layout, int32_t index) const
{
    layout.SetIndex(LyfObjectKind::Text, index + 1);
    // Alignment values other than 1 and 2 give 0.
    switch (layout.GetObjectInt(LyfObjectKind::Text, u"Alignment")) {
    case 1:
        return 1;
    case 2:
        return 2;
    default:
        return 0;
    }
}

void CCnvLyfLF::WriteTextLineFont(CLyfFile& layout, CTq3File& file, int32_t index) const
{
    const FaceClass face = GetFaceClass(layout, index);
    const uint16_t size = CalcFontSize(layout, index);
    const uint32_t attributes =
        Attributes(GetDecorationCode(layout, index), GetStyleCode(layout, index), GetAlignmentCode(layout, index));
    WriteRecord(file, size, face.faceClass, attributes, face.systemFace);
}

// Barcode and image records both carry size 0 and only the base attributes; they differ only in
// face class.
void CCnvLyfLF::WriteBarcodeLineFont(CTq3File& file) const { WriteRecord(file, 0, 3, kAttributeBase, 0); }

void CCnvLyfLF::WriteImageLineFont(CTq3File& file) const { WriteRecord(file, 0, 0, kAttributeBase, 0); }

/*
 * Builds the five-word block record that opens each object. For a text it reads TextControl2,
 * Rotate, Font and LineInterval through the reader, and packs the control and rotation codes into
 * one flags word. Barcodes contribute only their rotation, and images write fixed values. Each
 * getter sets the reader's current object itself before reading, so the getters can be called in
 * any order.
 */
#include "layout/objects/CnvLyfBF.h"

#include "layout/reader/LyfFile.h"
#include "core/MulDiv.h"
#include "writers/Tq3File.h"
#include "profiles/BuildProfile.h"

namespace {

void WriteBlock(CTq3File& file, uint16_t flags, uint16_t fontFlag, uint16_t spacing)
{
    file.WriteWordValue(CCnvLyfBF::kBlockStart);
    file.WriteWordValue(flags);
    file.WriteWordValue(fontFlag);
    file.WriteWordValue(spacing);
    file.WriteWordValue(CCnvLyfBF::kBlockEnd);
}

const LyfFont& TextFont(CLyfFile& layout, int32_t index)
{
    // The current text is reset on each call, so a getter reads the right object even after
    // another kind was read.
    layout.SetIndex(LyfObjectKind::Text, index + 1);
    return layout.GetFont();
}

// The control code of barcodes and image placeholders.
constexpr uint16_t kFixedControl = 1;

} // namespace

uint16_t CCnvLyfBF::RotationCode(int32_t degrees, bool quarterTurn)
{
    // Codes of 0, 90, 180, 270 degrees; an angle a quarter turn further is the next.
    constexpr uint16_t kCodes[4] = {0, 2, 3, 1};
    int step;
    // The cast compares 16-bit values: -90 becomes 65446, matches no case and counts as 0 degrees.
    switch (static_cast<uint16_t>(degrees)) {
    case 90:
        step = 1;
        break;
    case 180:
        step = 2;
        break;
    case 270:
        step = 3;
        break;
    default:
        step = 0;
        break;
    }
    // For example, 90 degrees with quarterTurn moves step 1 to 2, giving code 3 (the 180-degree
    // code). 270 wraps round to step 0.
    if (quarterTurn) step = (step + 1) % 4;
    return kCodes[step];
}

uint16_t CCnvLyfBF::GetTextControl(CLyfFile& layout, int32_t index) const
{
    layout.SetIndex(LyfObjectKind::Text, index + 1);
    // Only the low 16 bits of the key are compared, so a value such as 65538 reads as 2 and maps
    // to 3.
    switch (static_cast<uint16_t>(layout.GetObjectInt(LyfObjectKind::Text, u"TextControl2"))) {
    case 2:
        return 3;
    case 3:
        return 2;
    case 4:
        return 4;
    case 5:
        return 1;
    default:
        return 0;
    }
}

uint16_t CCnvLyfBF::GetTextRotation(CLyfFile& layout, int32_t index) const
{
    // values[0] is the same Font integer that sets bit 1 of the line/font record's style code.
    const bool quarterTurn = TextFont(layout, index).values[0] != 0;
    return RotationCode(layout.GetTextRotate(), quarterTurn);
}

uint16_t CCnvLyfBF::GetBarcodeRotation(CLyfFile& layout, int32_t index) const
{
    layout.SetIndex(LyfObjectKind::Barcode, index + 1);
    return RotationCode(layout.GetBarcodeRotate(), false);
}

uint16_t CCnvLyfBF::Get2dBarcodeRotation(CLyfFile& layout, int32_t index) const
{
    layout.SetIndex(LyfObjectKind::Barcode2d, index + 1);
    return RotationCode(layout.Get2dBarcodeRotate(), false);
}

uint16_t CCnvLyfBF::GetFontFlag(CLyfFile& layout, int32_t index) const
{
    return TextFont(layout, index).values[6] == 7 ? 1 : 0;
}

uint16_t CCnvLyfBF::CalcLineSpacing(CLyfFile& layout, int32_t index) const
{
    // Size and interval are widened from 16 to 32 bits before multiplying, so the product cannot
    // wrap.
    const uint32_t size = static_cast<uint16_t>(TextFont(layout, index).values[5]);
    const uint32_t interval = static_cast<uint16_t>(layout.GetObjectInt(LyfObjectKind::Text, u"LineInterval"));
    if (interval > 100) return 0;
    // At most 65535 * 100 / 100: the quotient fits MulDiv's 32-bit operand.
    const auto hundredths = static_cast<int32_t>(size * interval / 100);
    // For example, size 1000 and LineInterval 50 give 500. With a resolution of 300 and a Unit of
    // 1000, that becomes 150 dots.
    const int32_t dots = MulDiv(hundredths, ActiveProfile().resolution, layout.GetUnit());
    // -1 (Unit 0 or no fit) counts as too wide, as any spacing past the record's range.
    if (dots < 0 || dots > kMaxLineSpacing) return kMaxLineSpacing;
    return static_cast<uint16_t>(dots);
}

void CCnvLyfBF::WriteTextBlock(CLyfFile& layout, CTq3File& file, int32_t index) const
{
    const uint16_t flags =
        static_cast<uint16_t>((GetTextControl(layout, index) & 7) | (GetTextRotation(layout, index) & 7) << 3);
    const uint16_t fontFlag = GetFontFlag(layout, index);
    const uint16_t spacing = CalcLineSpacing(layout, index);
    WriteBlock(file, flags, fontFlag, spacing);
}

void CCnvLyfBF::WriteObjectBlock(CLyfFile& layout, CTq3File& file, int32_t index, int32_t kind) const
{
    const uint16_t rotation =
        kind == kBarcode2d ? Get2dBarcodeRotation(layout, index) : GetBarcodeRotation(layout, index);
    WriteBlock(file, static_cast<uint16_t>(kFixedControl | (rotation & 7) << 3), 0, 0);
}

void CCnvLyfBF::WriteImageBlock(CTq3File& file) const { WriteBlock(file, kFixedControl, 0, 0); }

/*
 * Builds the 14-word parameter block of a protocol-16 2D barcode from the layout reader's keys and
 * writes it after a length word. Fill reads every key first, then derives the group factors and
 * model code from Model, the module counts and the symbol height, and only then packs output_.
 * Write only emits what Fill stored, so Fill must run before it; otherwise the block is all zeros.
 */
#include "barcodes/2dBcParam.h"

#include "barcodes/CnvLyfBc.h"
#include "layout/reader/LyfFile.h"
#include "writers/Tq3File.h"
#include "profiles/BuildProfile.h"

namespace {

// Both helpers select the object again before reading, because the reader counts from 1. This lets
// them be called in any order between other reads. The 32-bit value is cut to its low 16 bits.
uint16_t Key16(CLyfFile& layout, int32_t index, std::u16string_view key)
{
    layout.SetIndex(LyfObjectKind::Barcode2d, index + 1);
    return static_cast<uint16_t>(layout.GetObjectInt(LyfObjectKind::Barcode2d, key));
}

int32_t Model(CLyfFile& layout, int32_t index)
{
    layout.SetIndex(LyfObjectKind::Barcode2d, index + 1);
    return layout.GetObjectInt(LyfObjectKind::Barcode2d, u"Model");
}

} // namespace

void C2dBcParam::Init() { *this = C2dBcParam(); }

uint16_t C2dBcParam::GetWidthCode(CLyfFile& layout, int32_t index) const
{
    return static_cast<uint16_t>(WidthCode(ActiveProfile().codeMaps, Key16(layout, index, u"Width")));
}

C2dBcParam::GroupFactors C2dBcParam::GetModelGroup(int32_t model)
{
    // Negative models and models above 13 land in group 0. Model 4 passes the first three tests
    // and returns group 3 with FX 5 and FY 7.
    if (model < 0 || model > 13) return {0, 3, 3};
    if (model <= 1) return {1, 33, 33};
    if (model <= 3) return {2, 13, 13};
    if (model <= 5) return {3, 5, 7};
    if (model <= 7) return {4, 33, 33};
    if (model <= 9) return {5, 10, 10};
    return {6, 34, 34};
}

uint16_t C2dBcParam::GetModelCode(int32_t model)
{
    return model >= 0 && model <= 13 ? static_cast<uint16_t>(model + 8) : 0;
}

// The 16-bit width code is multiplied by a factor, and only the low 16 bits are kept. With W 4 in
// group 3 the block holds 20 modules across and 28 down.
uint16_t C2dBcParam::GetWidthModules() const { return static_cast<uint16_t>(width_ * group_.fx); }

uint16_t C2dBcParam::GetHeightModules() const { return static_cast<uint16_t>(width_ * group_.fy); }

uint16_t C2dBcParam::CalcHeight(CLyfFile& layout, int32_t index) const
{
    layout.SetIndex(LyfObjectKind::Barcode2d, index + 1);
    return static_cast<uint16_t>(
        CCnvLyfBc::ClippedExtent(layout.Get2dBarcodeRect(), layout.Get2dBarcodeRotate(), layout.GetUnit()));
}

void C2dBcParam::Fill(CLyfFile& layout, int32_t index)
{
    width_ = GetWidthCode(layout, index);
    aspect_ = Key16(layout, index, u"2DAspect");
    one_ = 1;
    const uint16_t columns = Key16(layout, index, u"ExpColumn");
    // Out-of-range values are clamped rather than refused: ExpColumn 2 becomes 4, and 30 becomes
    // 20.
    expColumns_ = columns < 4 ? 4 : columns > 20 ? 20 : columns;
    const int32_t model = Model(layout, index);
    group_ = GetModelGroup(model);
    modelCode_ = GetModelCode(model);
    model12or13_ = model == 12 || model == 13 ? 1 : 0;

    // A split value of 300 (0x12C) is written as 0x2C followed by 0x01.
    auto lowByte = [](uint16_t v) { return static_cast<uint16_t>(v & 0xFF); };
    auto highByte = [](uint16_t v) { return static_cast<uint16_t>(v >> 8); };
    const uint16_t across = GetWidthModules();
    const uint16_t down = GetHeightModules();
    const uint16_t height = CalcHeight(layout, index);
    output_ = {width_,
               static_cast<uint16_t>(width_ * aspect_),
               lowByte(across),
               highByte(across),
               lowByte(down),
               highByte(down),
               one_,
               modelCode_,
               expColumns_,
               0,
               model12or13_,
               0,
               lowByte(height),
               highByte(height)};
}

void C2dBcParam::Write(CTq3File& file, uint16_t length) const
{
    file.WriteWordValue(length);
    for (const uint16_t w : output_) file.WriteWordValue(w);
}

/*
 * Writes the record of one 1D barcode: start tag, a packed 32-bit attribute dword, the bar height,
 * a data tag, the data words and an end tag. The data word count is known only after the data is
 * written. So WriteBarcode remembers where the attribute dword sits, writes the data, checks the
 * count against the symbology's limits, and then seeks back to patch the count in. A count outside
 * the limits sets the length error and the skipped flag, and returns before the end tag.
 */
#include "barcodes/CnvLyfBc.h"

#include "barcodes/BarcodeData.h"
#include "layout/objects/CnvLyfText.h"
#include "core/ConverterState.h"
#include "layout/reader/LayoutState.h"
#include "core/MulDiv.h"
#include "writers/Tq3File.h"
#include "profiles/BuildProfile.h"

#include "api/ConverterExports.h"

namespace {

struct Symbology {
    int32_t protocol; // Protocol as read (hexadecimal)
    uint16_t code;
};

// Protocol 8 gives code 7, or 9 with RemoveParentheses.
constexpr Symbology kSymbologies[] = {
    {0x0, 0}, {0x1, 1}, {0x2, 4}, {0x3, 5},  {0x4, 2},   {0x5, 3},
    {0x6, 6}, {0x7, 8}, {0x8, 7}, {0x9, 12}, {0x12, 10}, {0x16, 24},
};

} // namespace

int32_t CCnvLyfBc::Key(CLyfFile& layout, int32_t index, std::u16string_view key) const
{
    layout.SetIndex(LyfObjectKind::Barcode, index + 1);
    return layout.GetObjectInt(LyfObjectKind::Barcode, key);
}

uint16_t CCnvLyfBc::GetProtocolCode(CLyfFile& layout, int32_t index) const
{
    layout.SetIndex(LyfObjectKind::Barcode, index + 1);
    // Protocol is read as hexadecimal, so the text 12 matches 0x12 and gives code 10. A protocol
    // missing from the table drops the object.
    const int32_t protocol = layout.GetObjectHex(LyfObjectKind::Barcode, u"Protocol");
    for (const Symbology& s : kSymbologies) {
        if (s.protocol != protocol) continue;
        if (protocol == 0x8 && Key(layout, index, u"RemoveParentheses") != 0) return 9;
        return s.code;
    }
    return kNoProtocol;
}

uint16_t CCnvLyfBc::GetWidthCode(CLyfFile& layout, int32_t index) const
{
    return static_cast<uint16_t>(WidthCode(ActiveProfile().codeMaps, Key(layout, index, u"Width")));
}

uint16_t CCnvLyfBc::GetRatioCode(CLyfFile& layout, int32_t index) const
{
    const int32_t ratio = Key(layout, index, u"Ratio");
    return ratio == 1 || ratio == 2 ? static_cast<uint16_t>(ratio) : 0;
}

uint16_t CCnvLyfBc::GetExpColumn(CLyfFile& layout, int32_t index) const
{
    const int32_t columns = Key(layout, index, u"ExpColumn");
    // Any ExpColumn outside 2..20, including 0, falls back to 4.
    return columns >= 2 && columns <= 20 ? static_cast<uint16_t>(columns) : 4;
}

uint16_t CCnvLyfBc::GetModel(CLyfFile& layout, int32_t index) const
{
    const int32_t model = Key(layout, index, u"Model");
    return model >= 1 && model <= 6 ? static_cast<uint16_t>(model) : 0;
}

// Only code 6 needs at least three words; the check-digit flag does not change the minimum.
uint16_t CCnvLyfBc::GetMinDataLength(uint16_t code, bool /*checkDigit*/) { return code == 6 ? 3 : 1; }

uint16_t CCnvLyfBc::GetMaxDataLength(uint16_t code, bool checkDigit)
{
    switch (code) {
    case 0:
        return checkDigit ? 49 : 50;
    case 1:
    case 6:
        return checkDigit ? 63 : 64;
    default:
        return 64;
    }
}

int32_t CCnvLyfBc::ClippedExtent(const LyfRect& rect, int32_t rotation, int32_t unit)
{
    const LyfRect c = Intersect(rect, CLayoutState::PrintArea());
    const int32_t r = ActiveProfile().resolution;
    // Converts layout units to dots at the build's resolution as MulDiv(v, r, unit). With v 500, r
    // 200 and unit 100 this gives 1000.
    auto dots = [&](int32_t v) { return MulDiv(v, r, unit); };
    if (rotation == 90 || rotation == 270)
        return static_cast<int32_t>(static_cast<uint32_t>(dots(c.right)) - static_cast<uint32_t>(dots(c.left)));
    return static_cast<int32_t>(static_cast<uint32_t>(dots(c.bottom)) - static_cast<uint32_t>(dots(c.top)));
}

uint16_t CCnvLyfBc::CalcBarHeight(CLyfFile& layout, int32_t index) const
{
    layout.SetIndex(LyfObjectKind::Barcode, index + 1);
    const uint16_t h =
        static_cast<uint16_t>(ClippedExtent(layout.GetBarcodeRect(), layout.GetBarcodeRotate(), layout.GetUnit()));
    // The 16-bit cast happens before the clamp, so only the low 16 bits are compared with
    // kMaxBarHeight.
    return h > kMaxBarHeight ? kMaxBarHeight : h;
}

void CCnvLyfBc::WriteData(CLyfFile& layout, CTq3File& file, int32_t index) const
{
    layout.SetIndex(LyfObjectKind::Barcode, index + 1);
    CBarcodeData::Write(file, CTextScan::ParseNumFields(layout.GetObjectString(LyfObjectKind::Barcode, u"Data")));
}

void CCnvLyfBc::WriteBarcode(CLyfFile& layout, CTq3File& file, int32_t index) const
{
    ConverterState& state = ConverterState::Instance();
    const uint16_t code = GetProtocolCode(layout, index);
    if (code == kNoProtocol) {
        state.objectSkipped = true;
        return;
    }
    file.WriteWordValue(kStartTag);

    const bool checkDigit = Key(layout, index, u"CheckDigit") != 0;
    // The bit layout is: code 0-4, width 5-8, data count 9-15 (filled in later), ratio 16-17,
    // under-char 18 and check digit 19. Then come columns 20-24, margin 25, model 26-29 and
    // equal-length bars 31; bit 30 stays 0.
    uint32_t attributes = uint32_t{code} & 0x1F;
    attributes |= (uint32_t{GetWidthCode(layout, index)} & 0xF) << 5;
    attributes |= (uint32_t{GetRatioCode(layout, index)} & 0x3) << 16;
    attributes |= uint32_t{Key(layout, index, u"UnderChar") != 0} << 18;
    attributes |= uint32_t{checkDigit} << 19;
    attributes |= (uint32_t{GetExpColumn(layout, index)} & 0x1F) << 20;
    attributes |= uint32_t{Key(layout, index, u"Margin") != 0} << 25;
    attributes |= (uint32_t{GetModel(layout, index)} & 0xF) << 26;
    attributes |= uint32_t{Key(layout, index, u"EqualLengthBar") != 0} << 31;

    const uint64_t attributesAt = file.GetPosition();
    file.WriteDwordValue(attributes);
    file.WriteWordValue(CalcBarHeight(layout, index));
    file.WriteWordValue(kDataTag);

    const uint64_t dataAt = file.GetPosition();
    WriteData(layout, file, index);
    const uint64_t dataEnd = file.GetPosition();

    // Half the byte distance is the number of words written: 26 bytes of data is 13 words.
    const uint16_t n = static_cast<uint16_t>((dataEnd - dataAt) / 2);
    // Code 0 with a check digit allows 1..49 words, so 50 words are refused. The refusal returns
    // after the data, leaving what was written so far in the file.
    if (n > GetMaxDataLength(code, checkDigit) || n < GetMinDataLength(code, checkDigit)) {
        state.lastError = kCnvErrBarcodeLength;
        state.objectSkipped = true;
        return;
    }
    attributes |= (uint32_t{n} & 0x7F) << 9;
    // Seeks back, rewrites the dword with the count, then returns to the end of the data so the
    // end tag follows it.
    file.Seek(static_cast<int64_t>(attributesAt), ConverterFile::begin);
    file.WriteDwordValue(attributes);
    file.Seek(static_cast<int64_t>(dataEnd), ConverterFile::begin);
    file.WriteWordValue(kEndTag);
}

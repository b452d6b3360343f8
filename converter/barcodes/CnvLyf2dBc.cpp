/*
 * Writes one 2D barcode record. WriteBarcode picks the protocol, writes its begin tag, passes
 * control to that protocol's writer and closes with the end tag. Each writer counts the data words
 * before writing anything, because the length word comes first, then the parameter words, then the
 * data through CBarcodeData. Every key is read through helpers that select the object again, so
 * reads can come in any order. A dropped object only sets the shared object-skipped flag.
 */
#include "barcodes/CnvLyf2dBc.h"

#include "barcodes/2dBcParam.h"
#include "barcodes/BarcodeData.h"
#include "text/CnvChar.h"
#include "layout/objects/CnvLyfText.h"
#include "core/ConverterState.h"
#include "layout/reader/LyfFile.h"
#include "writers/Tq3File.h"
#include "profiles/BuildProfile.h"

#include <initializer_list>

namespace {

constexpr LyfObjectKind kKind = LyfObjectKind::Barcode2d;

// The reader counts from 1, hence index + 1. Selecting on every read keeps each helper independent
// of earlier reads.
int32_t Int(CLyfFile& layout, int32_t index, std::u16string_view key)
{
    layout.SetIndex(kKind, index + 1);
    return layout.GetObjectInt(kKind, key);
}

uint16_t Key16(CLyfFile& layout, int32_t index, std::u16string_view key)
{
    return static_cast<uint16_t>(Int(layout, index, key));
}

CCnvLyfText::NumFieldText Data(CLyfFile& layout, int32_t index)
{
    layout.SetIndex(kKind, index + 1);
    return CTextScan::ParseNumFields(layout.GetObjectString(kKind, u"Data"));
}

void Words(CTq3File& file, std::initializer_list<uint16_t> words)
{
    for (const uint16_t w : words) file.WriteWordValue(w);
}

// The sum keeps only 16 bits: 9 fixed words plus 65,530 data words gives 3.
uint16_t Length(uint32_t fixed, uint32_t data) { return static_cast<uint16_t>(fixed + data); }

} // namespace

uint16_t CCnvLyf2dBc::GetProtocol(CLyfFile& layout, int32_t index) const
{
    const int32_t protocol = Int(layout, index, u"Protocol");
    switch (protocol) {
    case 10:
    case 11:
    case 12:
    case 15:
    case 17:
        return static_cast<uint16_t>(protocol);
    case 16: {
        const int32_t model = Int(layout, index, u"Model");
        // A protocol-16 object with a model outside 0..13 is dropped rather than written with
        // model code 0.
        return model >= 0 && model <= 13 ? 16 : kNoProtocol;
    }
    default:
        return kNoProtocol;
    }
}

uint16_t CCnvLyf2dBc::GetBeginTag(uint16_t protocol)
{
    switch (protocol) {
    case 10:
        return 0xF732;
    case 11:
        return 0xF730;
    case 12:
        return 0xF734;
    case 15:
        return 0xF738;
    case 16:
        return 0xF73C;
    case 17:
        return 0xF73A;
    default:
        return 0;
    }
}

uint16_t CCnvLyf2dBc::GetEndTag(uint16_t protocol)
{
    const uint16_t begin = GetBeginTag(protocol);
    // Each end tag is its begin tag plus one, so F73C gives F73D. An unknown protocol gives 0 for
    // both.
    return begin ? static_cast<uint16_t>(begin + 1) : 0;
}

uint16_t CCnvLyf2dBc::GetModel(CLyfFile& layout, int32_t index) const
{
    const int32_t protocol = Int(layout, index, u"Protocol");
    const int32_t signedModel = Int(layout, index, u"Model");
    // The 16-bit cast turns a negative Model into a large value, so the clamps below treat it as
    // out of range. Under protocol 10, Model -1 becomes 0xFFFF and then 2.
    const uint16_t model = static_cast<uint16_t>(signedModel);
    switch (protocol) {
    case 10:
    case 17:
        return model <= 2 ? model : 2;
    case 11: {
        // Model + 1 wraps in 16 bits: Model -1 gives 0, which passes the at-most-3 test.
        const uint16_t m = static_cast<uint16_t>(model + 1);
        return m <= 3 ? m : 3;
    }
    case 12:
        return model <= 1 ? model : 1;
    case 15:
        // Every other value, including 0 and 1, gives 2.
        return model == 2 ? 0 : model == 3 ? 1 : 2;
    case 16:
        return C2dBcParam::GetModelCode(signedModel);
    default:
        return 0;
    }
}

uint16_t CCnvLyf2dBc::GetEcc10(CLyfFile& layout, int32_t index) const
{
    const uint16_t ecc = Key16(layout, index, u"ECC");
    // ECC 0 and values above 9 pass through unchanged; ECC 5 becomes 4.
    return ecc >= 1 && ecc <= 9 ? static_cast<uint16_t>(ecc - 1) : ecc;
}

uint16_t CCnvLyf2dBc::GetEcc11(CLyfFile& layout, int32_t index) const
{
    // ECC 65535 wraps to 0 and falls back to 2. So does every ECC from 4 upward.
    const uint16_t e = static_cast<uint16_t>(Key16(layout, index, u"ECC") + 1);
    return e >= 1 && e <= 4 ? e : 2;
}

uint16_t CCnvLyf2dBc::GetEcc17(CLyfFile& layout, int32_t index) const
{
    const uint16_t ecc = Key16(layout, index, u"ECC");
    return ecc >= 1 && ecc <= 99 ? ecc : 0;
}

uint16_t CCnvLyf2dBc::GetSizeCode(CLyfFile& layout, int32_t index) const
{
    return static_cast<uint16_t>(SizeCode(ActiveProfile().codeMaps, Key16(layout, index, u"Size")));
}

uint16_t CCnvLyf2dBc::GetSizeCode10(CLyfFile& layout, int32_t index) const
{
    return static_cast<uint16_t>(SizeCode10(ActiveProfile().codeMaps, Key16(layout, index, u"Size")));
}

uint16_t CCnvLyf2dBc::GetSymbolSize(CLyfFile& layout, int32_t index) const
{
    const uint16_t m = GetModel(layout, index);
    const uint16_t size = Key16(layout, index, u"SymbolSize");
    // For protocol 17, GetModel yields 0..2, so model 2 always gives size 0.
    if ((m == 0 && size >= 4 && size <= 32) || (m == 1 && size >= 1 && size <= 4)) return size;
    return 0;
}

void CCnvLyf2dBc::WriteProtocol10(CLyfFile& layout, CTq3File& file, int32_t index) const
{
    const CCnvLyfText::NumFieldText data = Data(layout, index);
    // The fixed 10 counts four words, the ECC dword as two, Column and Row, and the dword 50 as
    // two.
    file.WriteWordValue(Length(10, CBarcodeData::CountWords(data)));
    Words(file, {GetSizeCode10(layout, index), GetModel(layout, index), 0, 0});
    file.WriteDwordValue(GetEcc10(layout, index));
    Words(file, {Key16(layout, index, u"Column"), Key16(layout, index, u"Row")});
    file.WriteDwordValue(50);
    CBarcodeData::Write(file, data);
}

void CCnvLyf2dBc::WriteProtocol11(CLyfFile& layout, CTq3File& file, int32_t index) const
{
    const CCnvLyfText::NumFieldText data = Data(layout, index);
    file.WriteWordValue(Length(9, CBarcodeData::CountWords(data)));
    Words(file, {GetSizeCode(layout, index), GetModel(layout, index), 0, 0, 0, 0, GetEcc11(layout, index), 0});
    CBarcodeData::Write(file, data);
    CCnvChar().WriteBarcodeChar(file, u'\\');
}

void CCnvLyf2dBc::WriteProtocol12(CLyfFile& layout, CTq3File& file, int32_t index) const
{
    const CCnvLyfText::NumFieldText data = Data(layout, index);
    file.WriteWordValue(Length(9, CBarcodeData::CountWords(data)));
    // These nine parameter words are exactly the fixed 9 of the length.
    Words(file, {GetSizeCode(layout, index), GetModel(layout, index), 0, 0, 0, 0, 0, 0, 0});
    CBarcodeData::Write(file, data);
}

void CCnvLyf2dBc::WriteProtocol15(CLyfFile& layout, CTq3File& file, int32_t index) const
{
    constexpr auto comma = CBarcodeData::CommaRule::Escaped;
    const CCnvLyfText::NumFieldText data = Data(layout, index);
    // The count and the write use the same comma rule, so the length includes the extra words each
    // plain comma becomes.
    file.WriteWordValue(Length(3, CBarcodeData::CountWords(data, comma)));
    Words(file, {GetModel(layout, index), 0, 0x005C});
    CBarcodeData::Write(file, data, comma);
}

void CCnvLyf2dBc::WriteProtocol16(CLyfFile& layout, CTq3File& file, int32_t index) const
{
    // Break sequences are replaced before counting, so the length matches the shortened text that
    // is written.
    const CCnvLyfText::NumFieldText data = CBarcodeData::ReplaceBreakSequences(Data(layout, index));
    C2dBcParam param;
    param.Init();
    param.Fill(layout, index);
    // param.Write emits this length word ahead of its 14 block words, and the data follows
    // directly.
    param.Write(file, Length(12, CBarcodeData::CountWords(data)));
    CBarcodeData::Write(file, data);
}

void CCnvLyf2dBc::WriteProtocol17(CLyfFile& layout, CTq3File& file, int32_t index) const
{
    const CCnvLyfText::NumFieldText data = Data(layout, index);
    layout.SetIndex(kKind, index + 1);
    const CCnvLyfText::NumFieldText message = CBarcodeData::Unmarked(layout.GetObjectString(kKind, u"MessageID"));
    // The fixed 7 covers the six parameter words and the 0 word that separates MessageID from the
    // data.
    file.WriteWordValue(Length(7, CBarcodeData::CountWords(data) + CBarcodeData::CountWords(message)));

    const uint16_t joint = Key16(layout, index, u"JointNum");
    // JointNum 0 gives 1 and 1, and JointNum 1 gives 0 and 0. Any larger value n gives 2 and n, so
    // 3 gives 2 and 3.
    const uint16_t joint1 = joint == 0 ? 1 : joint == 1 ? 0 : 2;
    const uint16_t joint2 = joint == 0 ? 1 : joint == 1 ? 0 : joint;
    Words(file, {GetSizeCode(layout, index), GetModel(layout, index), GetEcc17(layout, index),
                 GetSymbolSize(layout, index), joint1, joint2});
    CBarcodeData::Write(file, message);
    file.WriteWordValue(0);
    CBarcodeData::Write(file, data);
}

void CCnvLyf2dBc::WriteBarcode(CLyfFile& layout, CTq3File& file, int32_t index) const
{
    const uint16_t protocol = GetProtocol(layout, index);
    if (protocol == kNoProtocol) {
        // A dropped object leaves the file untouched, not even a begin tag.
        ConverterState::Instance().objectSkipped = true;
        return;
    }
    file.WriteWordValue(GetBeginTag(protocol));
    switch (protocol) {
    case 10:
        WriteProtocol10(layout, file, index);
        break;
    case 11:
        WriteProtocol11(layout, file, index);
        break;
    case 12:
        WriteProtocol12(layout, file, index);
        break;
    case 15:
        WriteProtocol15(layout, file, index);
        break;
    case 16:
        WriteProtocol16(layout, file, index);
        break;
    case 17:
        WriteProtocol17(layout, file, index);
        break;
    default:
        break;
    }
    // GetProtocol returns only the six handled values or kNoProtocol, so the default branch is
    // never taken.
    file.WriteWordValue(GetEndTag(protocol));
}

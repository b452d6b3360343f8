// CCnvLyf2dBc: the record of one 2D barcode in a layout's objects section, written
// after the object's block and line/font records:
//
//   begin tag, length word L, the protocol's parameter words, the data words, end tag
//
// Protocols (Protocol, decimal) and their parameter words; M is the model value and
// E the error-correction value of the protocol:
//
//   10  F732/F733  size code (protocol-10 map), M, 0, 0, E (dword), Column, Row,
//                  50 (dword)                                          L = 10 + data
//   11  F730/F731  size code, M, 0, 0, 0, 0, E, 0; a backslash after the data
//                                                                       L = 9 + data
//   12  F734/F735  size code, M, seven 0 words                          L = 9 + data
//   15  F738/F739  M, 0, 0x005C; a plain comma of the data is written "\,"
//                                                                       L = 3 + data
//   16  F73C/F73D  the block of C2dBcParam; only for Model 0 to 13      L = 12 + data
//   17  F73A/F73B  size code, M, E, symbol size, the two JointNum words, the
//                  MessageID words, 0                 L = 7 + MessageID + data
//
// where "data" counts the words of the data (CBarcodeData: a Num field 7). Any other
// protocol drops the object: nothing is written and the object-skipped flag is set.
// L keeps its low 16 bits; 2D data has no length limit. Protocol 16 data shows each
// backslash, d, backslash, a as "|".
//
// Integer keys are taken as unsigned 16-bit values; Protocol and the Model of
// protocol 16 as signed 32-bit ones. Every value function takes the object's 0-based
// index and makes it the layout reader's current 2D barcode (index + 1).
#pragma once

#include <cstdint>

class CLyfFile;
class CTq3File;

class CCnvLyf2dBc {
public:
    static constexpr uint16_t kNoProtocol = 255;

    CCnvLyf2dBc() = default;
    virtual ~CCnvLyf2dBc() = default;

    // The record of the 2D barcode at `index`, or nothing when it is dropped.
    void WriteBarcode(CLyfFile& layout, CTq3File& file, int32_t index) const;

    // The protocol, or kNoProtocol when the object is to be dropped.
    uint16_t GetProtocol(CLyfFile& layout, int32_t index) const;
    // The tags of a protocol of the table (0 for any other).
    static uint16_t GetBeginTag(uint16_t protocol);
    static uint16_t GetEndTag(uint16_t protocol);

    // The length word, the parameter words and the data of one protocol.
    void WriteProtocol10(CLyfFile& layout, CTq3File& file, int32_t index) const;
    void WriteProtocol11(CLyfFile& layout, CTq3File& file, int32_t index) const;
    void WriteProtocol12(CLyfFile& layout, CTq3File& file, int32_t index) const;
    void WriteProtocol15(CLyfFile& layout, CTq3File& file, int32_t index) const;
    void WriteProtocol16(CLyfFile& layout, CTq3File& file, int32_t index) const;
    void WriteProtocol17(CLyfFile& layout, CTq3File& file, int32_t index) const;

    // M by the protocol of the same section: 10, 17: Model 0..2, else 2; 11: Model + 1
    // (16-bit) when that is at most 3, else 3; 12: Model 0 or 1, else 1; 15: Model 2
    // -> 0, 3 -> 1, else 2; 16: the model code of C2dBcParam.
    uint16_t GetModel(CLyfFile& layout, int32_t index) const;
    // ECC - 1 for ECC 1..9, else ECC.
    uint16_t GetEcc10(CLyfFile& layout, int32_t index) const;
    // ECC + 1 when that is 1..4, else 2.
    uint16_t GetEcc11(CLyfFile& layout, int32_t index) const;
    // ECC for 1..99, else 0.
    uint16_t GetEcc17(CLyfFile& layout, int32_t index) const;
    // Size through the build's size-code maps (protocols 11, 12, 17; protocol 10).
    uint16_t GetSizeCode(CLyfFile& layout, int32_t index) const;
    uint16_t GetSizeCode10(CLyfFile& layout, int32_t index) const;
    // Protocol 17: SymbolSize when it suits M (M 0: 4..32; M 1: 1..4), else 0.
    uint16_t GetSymbolSize(CLyfFile& layout, int32_t index) const;
};

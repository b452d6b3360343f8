// CCnvLyfBc: the record of one 1D barcode in a layout's objects section, written
// after the barcode's block and line/font records:
//
//   F709, attribute dword, bar height in dots (at most 1164), F70B, the data words,
//   F70A
//
// Attribute dword: bits 0-4 the symbology code, 5-8 the width code, 9-15 the number
// of data words, 16-17 the ratio code, 18 UnderChar, 19 CheckDigit, 20-24 the
// expanded columns, 25 Margin, 26-29 the model, 31 EqualLengthBar; bit 30 stays 0
// (BearerBar is carried into no bit).
//
// A Protocol outside the symbology table drops the barcode: nothing is written and
// the object-skipped flag is set. Data whose word count lies outside the
// symbology's range sets last error 17 and the flag; what was written stays (the
// attribute dword keeps the length 0) and F70A is not written, so the conversion
// fails.
//
// Every value function takes the barcode's 0-based index and makes it the layout
// reader's current barcode (index + 1) before reading a key.
#pragma once

#include "layout/reader/LyfFile.h"

#include <cstdint>

class CTq3File;

class CCnvLyfBc {
public:
    static constexpr uint16_t kStartTag = 0xF709;
    static constexpr uint16_t kDataTag = 0xF70B;
    static constexpr uint16_t kEndTag = 0xF70A;
    static constexpr uint16_t kNoProtocol = 255;
    static constexpr uint16_t kMaxBarHeight = 1164;

    CCnvLyfBc() = default;
    virtual ~CCnvLyfBc() = default;

    // The record of the barcode at `index`, or nothing when it is dropped.
    void WriteBarcode(CLyfFile& layout, CTq3File& file, int32_t index) const;

    // Protocol (hexadecimal) to the symbology code; kNoProtocol outside the table.
    uint16_t GetProtocolCode(CLyfFile& layout, int32_t index) const;
    // Width through the build's width-code map.
    uint16_t GetWidthCode(CLyfFile& layout, int32_t index) const;
    // Ratio 1 -> 1, 2 -> 2, else 0.
    uint16_t GetRatioCode(CLyfFile& layout, int32_t index) const;
    // ExpColumn when 2 to 20, else 4.
    uint16_t GetExpColumn(CLyfFile& layout, int32_t index) const;
    // Model when 1 to 6, else 0.
    uint16_t GetModel(CLyfFile& layout, int32_t index) const;
    // The fewest and most data words of symbology `code`, with or without a check
    // digit.
    static uint16_t GetMinDataLength(uint16_t code, bool checkDigit);
    static uint16_t GetMaxDataLength(uint16_t code, bool checkDigit);
    // The barcode's rectangle clipped to the print area, measured across the bars:
    // its height, or its width when the barcode is turned 90 or 270 degrees; in
    // dots, at most kMaxBarHeight.
    uint16_t CalcBarHeight(CLyfFile& layout, int32_t index) const;
    // The data words of the barcode's Data (CBarcodeData).
    void WriteData(CLyfFile& layout, CTq3File& file, int32_t index) const;

    // The clipped extent that the bar height and the 2D symbol height share:
    // dots(bottom) - dots(top) of `rect` clipped to the print area, or dots(right) -
    // dots(left) when `rotation` is 90 or 270.
    static int32_t ClippedExtent(const LyfRect& rect, int32_t rotation, int32_t unit);

private:
    int32_t Key(CLyfFile& layout, int32_t index, std::u16string_view key) const;
};

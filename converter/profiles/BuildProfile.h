// The constants of one converter build. Every build is the same code with one of
// these profiles bound at build time (profiles/ActiveProfile.cpp); nothing chooses a
// profile at run time. Code that behaves differently for the second printer family
// asks ActiveProfile().family instead of being compiled differently.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class PrinterFamily { First, Second };

// Which form of the barcode width and 2D size code maps a build uses.
enum class CodeMapForm { Dpi200, Dpi300 };

struct BuildProfile {
    std::string_view deliverableName; // library file name without extension: "QTRN" + code string
    std::string_view modelName;       // written into every transfer package
    uint8_t seriesCode;               // byte 2 of every template-data header
    uint8_t modelCode;                // byte 3 of every template-data header
    std::u16string_view codeString;   // "%02x%02x" of model code, series code
    PrinterFamily family;
    int32_t resolution; // R, dots per inch
    int32_t headWidth;  // H, dots
    int32_t maxLength;  // L, dots: 3000 mm at R, truncated
    int32_t rightClamp; // C: L in 1/720 inch, truncated
    int32_t rowBuffer;  // bytes of one packed image row: H/8*4/3+2
    CodeMapForm codeMaps;

    bool IsSecondFamily() const { return family == PrinterFamily::Second; }
};

// The profile this library was built with.
const BuildProfile& ActiveProfile();

// The model data file names of a first-family build: "TQt" + code string + "a.bin"
// (searched first) and "TQt" + code string + ".bin".
inline std::u16string ModelDataFileName(const BuildProfile& p, bool first)
{
    return u"TQt" + std::u16string(p.codeString) + (first ? u"a.bin" : u".bin");
}

// ---- relations every profile obeys (checked at compile time for the table) ----

constexpr int32_t MaxLengthAt(int32_t resolution)
{
    // 3000 mm / 25.4 mm per inch * R, truncated, in whole numbers.
    return static_cast<int32_t>(int64_t{30000} * resolution / 254);
}

constexpr int32_t RightClampFor(int32_t maxLength, int32_t resolution)
{
    return resolution > 0 ? static_cast<int32_t>(int64_t{maxLength} * 720 / resolution) : 0;
}

constexpr int32_t RowBufferFor(int32_t headWidth) { return (headWidth / 8) * 4 / 3 + 2; }

constexpr char16_t LowerHexDigit(unsigned value)
{
    return static_cast<char16_t>(value < 10 ? u'0' + value : u'a' + (value - 10));
}

constexpr bool CodeStringMatches(const BuildProfile& p)
{
    return p.codeString.size() == 4 && p.codeString[0] == LowerHexDigit(p.modelCode >> 4) &&
           p.codeString[1] == LowerHexDigit(p.modelCode & 0xF) && p.codeString[2] == LowerHexDigit(p.seriesCode >> 4) &&
           p.codeString[3] == LowerHexDigit(p.seriesCode & 0xF);
}

constexpr bool DeliverableNameMatches(const BuildProfile& p)
{
    if (p.deliverableName.size() != 4 + p.codeString.size() || p.deliverableName.substr(0, 4) != "QTRN") return false;
    for (size_t i = 0; i < p.codeString.size(); ++i)
        if (static_cast<char16_t>(p.deliverableName[4 + i]) != p.codeString[i]) return false;
    return true;
}

constexpr bool CodeMapsMatch(const BuildProfile& p)
{
    return (p.codeMaps == CodeMapForm::Dpi300) == (p.resolution == 300);
}

// ---- code maps -----------------------------------------------------------------

// Width code of a barcode's Width value (1D and 2D barcodes).
constexpr int32_t WidthCode(CodeMapForm form, int32_t width)
{
    if (form == CodeMapForm::Dpi300) {
        switch (width) {
        case 6:
            return 2;
        case 12:
            return 4;
        case 16:
            return 6;
        default:
            return 3;
        }
    }
    switch (width) {
    case 12:
        return 3;
    case 16:
        return 4;
    default:
        return 2;
    }
}

// Size code of a 2D barcode's Size value for protocols 11, 12 and 17.
constexpr int32_t SizeCode(CodeMapForm form, int32_t size)
{
    if (form == CodeMapForm::Dpi300) {
        switch (size) {
        case 12:
            return 5;
        case 16:
            return 6;
        case 20:
            return 8;
        case 24:
            return 10;
        default:
            return 3;
        }
    }
    switch (size) {
    case 8:
        return 2;
    case 16:
        return 4;
    case 20:
        return 5;
    case 24:
        return 7;
    default:
        return 3;
    }
}

// Size code of a 2D barcode's Size value for protocol 10.
constexpr int32_t SizeCode10(CodeMapForm form, int32_t size)
{
    if (form == CodeMapForm::Dpi300) {
        switch (size) {
        case 6:
            return 2;
        case 12:
            return 5;
        case 16:
            return 6;
        default:
            return 3;
        }
    }
    switch (size) {
    case 6:
    case 8:
        return 2;
    case 16:
        return 4;
    default:
        return 3;
    }
}

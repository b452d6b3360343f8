// C2dBcParam: the parameter block of a protocol-16 2D barcode. Fill derives it from
// the object's keys and rectangle; Write puts the length word and the 14 output
// words into the file:
//
//   W, W x 2DAspect, split(W x FX), split(W x FY), 1, model code, expanded columns,
//   0, the 12-or-13 flag, 0, split(symbol height)
//
// W is the build's width code of Width; FX and FY come from the model's group; the
// model code is Model + 8; the expanded columns are ExpColumn held to 4..20; the
// symbol height is the object's rectangle clipped to the print area, in dots, across
// the symbol (its width when turned 90 or 270 degrees). A split value is a 16-bit
// quantity written as two words, its low byte and then its high byte.
//
// Integer keys are taken as unsigned 16-bit values, Model as a signed one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class CLyfFile;
class CTq3File;

class C2dBcParam {
public:
    static constexpr size_t kOutputWords = 14;

    struct GroupFactors {
        uint16_t group;
        uint16_t fx;
        uint16_t fy;
    };

    C2dBcParam() = default;
    virtual ~C2dBcParam() = default;

    // Everything 0.
    void Init();
    // The block of the 2D barcode at 0-based `index`.
    void Fill(CLyfFile& layout, int32_t index);
    // `length`, then the output words.
    void Write(CTq3File& file, uint16_t length) const;

    const std::array<uint16_t, kOutputWords>& Output() const { return output_; }

    uint16_t GetWidthCode(CLyfFile& layout, int32_t index) const;
    // Group 1 to 6 of Model 0 to 13 with its factors; group 0 (factors 3) otherwise.
    static GroupFactors GetModelGroup(int32_t model);
    // Model + 8 for Model 0 to 13, else 0.
    static uint16_t GetModelCode(int32_t model);
    // W x FX and W x FY, 16-bit.
    uint16_t GetWidthModules() const;
    uint16_t GetHeightModules() const;
    // The symbol height in dots, 16-bit.
    uint16_t CalcHeight(CLyfFile& layout, int32_t index) const;

private:
    uint16_t width_ = 0;
    uint16_t aspect_ = 0;
    uint16_t one_ = 0;
    uint16_t expColumns_ = 0;
    GroupFactors group_{0, 0, 0};
    uint16_t modelCode_ = 0;
    uint16_t model12or13_ = 0;
    std::array<uint16_t, kOutputWords> output_{};
};

// CCnvLyfDTxt: the display-title section of a layout body: the Title of the
// Template section as display codes, each character's first code and its second
// one unless that is 0x0020 (a character with only one code), at most 15 words.
// Nothing pads or ends the section.
#pragma once

#include <cstdint>

class CLyfFile;
class CTq3File;

class CCnvLyfDTxt {
public:
    static constexpr int kMaxWords = 15;

    CCnvLyfDTxt(const CLyfFile& layout, CTq3File& file);
    virtual ~CCnvLyfDTxt() = default;
};

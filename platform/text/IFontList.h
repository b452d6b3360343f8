#pragma once
// The system's font faces as the converter's font list sees them: one entry per
// family name, with the Windows pitch-and-family byte (its upper four bits: 0x00 any,
// 0x10 roman, 0x20 swiss, 0x30 modern, 0x40 script, 0x50 decorative).
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

struct FontFace {
    std::u16string faceName;
    uint8_t pitchAndFamily = 0;
};

class IFontList {
public:
    virtual ~IFontList() = default;
    // Calls onFace for each face in turn until it returns false or the faces end.
    virtual void Enumerate(const std::function<bool(const FontFace&)>& onFace) = 0;
};

} // namespace platform

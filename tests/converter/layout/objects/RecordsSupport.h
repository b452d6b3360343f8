#pragma once
// What the tests of the block and line/font records share: the records' first and
// last words, a layout of one text in a 203 dpi build, and a font list with a face
// of each family.
#include "platform/text/IFontList.h"

#include <cstdint>
#include <string>
#include <vector>

namespace records {

inline constexpr uint16_t LF0 = 0xF710, LF1 = 0xF711, BF0 = 0xF721, BF1 = 0xF722;

// A layout of one text with the keys given as lines.
inline std::string TextLayout(int unit, const std::string& keys)
{
    return "[Template]\nPrinterID=4537\nUnit=" + std::to_string(unit) + "\nTextNum=1\n[Text1]\n" + keys;
}

inline const std::vector<platform::FontFace> kFonts = {
    {u"Orlen Book", 0x12},    // roman, pitch bits set
    {u"Gridwell Mono", 0x31}, // modern
    {u"Swisson", 0x22},       // swiss
    {u"letter gothic", 0x31}, // a system face that only looks like a printer face
    {u"Scripta", 0x40},
};

} // namespace records

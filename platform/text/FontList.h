#pragma once
// The system's fonts through fontconfig: the scalable and bitmap faces that can show
// Latin text (what a list of the ANSI character set holds), one entry per family
// name in fontconfig's order. fontconfig knows no Windows font family, so the family
// bits are derived: a monospaced face is modern (0x30); otherwise a name that says
// "Serif" (and not "Sans") is roman (0x10), "Sans" swiss (0x20), "Script" or
// "Hand" script (0x40), "Decorative" or "Symbol" decorative (0x50), else 0x00.
// fontconfig is opened by name on the first listing (a system without it lists no
// font); once opened it stays loaded for the rest of the process, even when the
// library that read it is unloaded.
#include "platform/text/IFontList.h"

namespace platform {

class FontList : public IFontList {
public:
    void Enumerate(const std::function<bool(const FontFace&)>& onFace) override;

    // The family bits for a family name and a fontconfig spacing value.
    static uint8_t FamilyBitsFor(const std::u16string& name, int spacing);
};

// The process's fontconfig list.
IFontList& SystemFontList();

} // namespace platform

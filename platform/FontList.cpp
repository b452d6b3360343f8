#include "platform/FontList.h"

#include "platform/CodePage.h"

#include <fontconfig/fontconfig.h>

#include <memory>
#include <set>
#include <string>

namespace platform {
namespace {

struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet* o) const { FcObjectSetDestroy(o); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct ConfigDeleter {
    void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};

bool Contains(const std::u16string& text, std::u16string_view word)
{
    return text.find(word) != std::u16string::npos;
}

// Faces that can show Latin text: what a list of the ANSI character set holds.
bool CoversLatin(FcPattern* font)
{
    FcCharSet* chars = nullptr;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch || !chars)
        return false;
    for (FcChar32 c : {FcChar32{'A'}, FcChar32{'Z'}, FcChar32{'a'}, FcChar32{'z'}, FcChar32{'0'}})
        if (!FcCharSetHasChar(chars, c))
            return false;
    return true;
}

} // namespace

uint8_t FontList::FamilyBitsFor(const std::u16string& name, int spacing)
{
    if (spacing == FC_MONO || spacing == FC_CHARCELL || Contains(name, u"Mono"))
        return 0x30;
    if (Contains(name, u"Sans"))
        return 0x20;
    if (Contains(name, u"Serif"))
        return 0x10;
    if (Contains(name, u"Script") || Contains(name, u"Hand"))
        return 0x40;
    if (Contains(name, u"Decorative") || Contains(name, u"Symbol"))
        return 0x50;
    return 0x00;
}

void FontList::Enumerate(const std::function<bool(const FontFace&)>& onFace)
{
    // A configuration of our own, so that nothing of it outlives the enumeration.
    std::unique_ptr<FcConfig, ConfigDeleter> config(FcInitLoadConfigAndFonts());
    if (!config)
        return;
    std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(
        FcObjectSetBuild(FC_FAMILY, FC_SPACING, FC_CHARSET, static_cast<char*>(nullptr)));
    if (!pattern || !objects)
        return;
    std::unique_ptr<FcFontSet, FontSetDeleter> fonts(FcFontList(config.get(), pattern.get(), objects.get()));
    if (!fonts)
        return;

    std::set<std::u16string> seen;
    for (int i = 0; i < fonts->nfont; ++i) {
        FcPattern* font = fonts->fonts[i];
        FcChar8* family = nullptr;
        if (FcPatternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch || !family || !CoversLatin(font))
            continue;
        FontFace face;
        face.faceName = Utf8ToUtf16(reinterpret_cast<const char*>(family));
        if (face.faceName.empty() || !seen.insert(face.faceName).second)
            continue;
        int spacing = FC_PROPORTIONAL;
        FcPatternGetInteger(font, FC_SPACING, 0, &spacing);
        face.pitchAndFamily = FamilyBitsFor(face.faceName, spacing);
        if (!onFace(face))
            break;
    }
}

IFontList& SystemFontList()
{
    static FontList list;
    return list;
}

} // namespace platform

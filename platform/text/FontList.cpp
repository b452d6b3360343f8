#include "platform/text/FontList.h"

#include "platform/text/CodePage.h"
#include "platform/process/SharedLibrary.h"

#include <fontconfig/fontconfig.h>

#include <memory>
#include <set>
#include <string>

namespace platform {
namespace {

// fontconfig is opened on the first listing, not when the library holding this
// file loads: it brings half a dozen libraries of its own, and most runs (every
// conversion but a layout's) never look at a font.
//
// It is not made to be unloaded: its caches live for the process. A converter build,
// loaded for one conversion and unloaded after it, would take fontconfig down with
// it if it were linked in, and every later load would build a fresh set. So it is
// opened to stay (RTLD_NODELETE) and shared by later loads. Releasing its state
// (FcFini) is not ours to do: it belongs to the whole process, and a host that
// lists fonts itself would lose its own.
struct Fontconfig {
    decltype(&FcInitLoadConfigAndFonts) initLoadConfigAndFonts = nullptr;
    decltype(&FcConfigDestroy) configDestroy = nullptr;
    decltype(&FcPatternCreate) patternCreate = nullptr;
    decltype(&FcPatternDestroy) patternDestroy = nullptr;
    decltype(&FcObjectSetBuild) objectSetBuild = nullptr;
    decltype(&FcObjectSetDestroy) objectSetDestroy = nullptr;
    decltype(&FcFontList) fontList = nullptr;
    decltype(&FcFontSetDestroy) fontSetDestroy = nullptr;
    decltype(&FcPatternGetString) patternGetString = nullptr;
    decltype(&FcPatternGetInteger) patternGetInteger = nullptr;
    decltype(&FcPatternGetCharSet) patternGetCharSet = nullptr;
    decltype(&FcCharSetHasChar) charSetHasChar = nullptr;
    bool loaded = false;
};

// The process's binding; `loaded` false when the library or a function is missing.
const Fontconfig& TheFontconfig()
{
    static const Fontconfig binding = [] {
        Fontconfig f;
        // Kept for the process: see above.
        static SharedLibrary library("libfontconfig.so.1", SharedLibrary::Lifetime::Stay);
        if (!library.IsLoaded()) return f;
        f.loaded =
            library.Bind("FcInitLoadConfigAndFonts", f.initLoadConfigAndFonts) &&
            library.Bind("FcConfigDestroy", f.configDestroy) && library.Bind("FcPatternCreate", f.patternCreate) &&
            library.Bind("FcPatternDestroy", f.patternDestroy) && library.Bind("FcObjectSetBuild", f.objectSetBuild) &&
            library.Bind("FcObjectSetDestroy", f.objectSetDestroy) && library.Bind("FcFontList", f.fontList) &&
            library.Bind("FcFontSetDestroy", f.fontSetDestroy) &&
            library.Bind("FcPatternGetString", f.patternGetString) &&
            library.Bind("FcPatternGetInteger", f.patternGetInteger) &&
            library.Bind("FcPatternGetCharSet", f.patternGetCharSet) &&
            library.Bind("FcCharSetHasChar", f.charSetHasChar);
        return f;
    }();
    return binding;
}

struct PatternDeleter {
    void operator()(FcPattern* p) const { TheFontconfig().patternDestroy(p); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet* o) const { TheFontconfig().objectSetDestroy(o); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* s) const { TheFontconfig().fontSetDestroy(s); }
};
struct ConfigDeleter {
    void operator()(FcConfig* c) const { TheFontconfig().configDestroy(c); }
};

bool Contains(const std::u16string& text, std::u16string_view word) { return text.find(word) != std::u16string::npos; }

// Faces that can show Latin text: what a list of the ANSI character set holds.
bool CoversLatin(const Fontconfig& fc, FcPattern* font)
{
    FcCharSet* chars = nullptr;
    if (fc.patternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch || !chars) return false;
    for (FcChar32 c : {FcChar32{'A'}, FcChar32{'Z'}, FcChar32{'a'}, FcChar32{'z'}, FcChar32{'0'}})
        if (!fc.charSetHasChar(chars, c)) return false;
    return true;
}

} // namespace

uint8_t FontList::FamilyBitsFor(const std::u16string& name, int spacing)
{
    if (spacing == FC_MONO || spacing == FC_CHARCELL || Contains(name, u"Mono")) return 0x30;
    if (Contains(name, u"Sans")) return 0x20;
    if (Contains(name, u"Serif")) return 0x10;
    if (Contains(name, u"Script") || Contains(name, u"Hand")) return 0x40;
    if (Contains(name, u"Decorative") || Contains(name, u"Symbol")) return 0x50;
    return 0x00;
}

void FontList::Enumerate(const std::function<bool(const FontFace&)>& onFace)
{
    const Fontconfig& fc = TheFontconfig();
    if (!fc.loaded) return; // no fontconfig: no fonts
    // A configuration of our own, so that nothing of it outlives the enumeration.
    std::unique_ptr<FcConfig, ConfigDeleter> config(fc.initLoadConfigAndFonts());
    if (!config) return;
    std::unique_ptr<FcPattern, PatternDeleter> pattern(fc.patternCreate());
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(
        fc.objectSetBuild(FC_FAMILY, FC_SPACING, FC_CHARSET, static_cast<char*>(nullptr)));
    if (!pattern || !objects) return;
    std::unique_ptr<FcFontSet, FontSetDeleter> fonts(fc.fontList(config.get(), pattern.get(), objects.get()));
    if (!fonts) return;

    std::set<std::u16string> seen;
    for (int i = 0; i < fonts->nfont; ++i) {
        FcPattern* font = fonts->fonts[i];
        FcChar8* family = nullptr;
        if (fc.patternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch || !family || !CoversLatin(fc, font))
            continue;
        FontFace face;
        face.faceName = Utf8ToUtf16(reinterpret_cast<const char*>(family));
        if (face.faceName.empty() || !seen.insert(face.faceName).second) continue;
        int spacing = FC_PROPORTIONAL;
        fc.patternGetInteger(font, FC_SPACING, 0, &spacing);
        face.pitchAndFamily = FamilyBitsFor(face.faceName, spacing);
        if (!onFace(face)) break;
    }
}

IFontList& SystemFontList()
{
    static FontList list;
    return list;
}

} // namespace platform

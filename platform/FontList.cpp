#include "platform/FontList.h"

#include "platform/CodePage.h"

#include <fontconfig/fontconfig.h>

#include <dlfcn.h>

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

bool Contains(const std::u16string& text, std::u16string_view word) { return text.find(word) != std::u16string::npos; }

// Faces that can show Latin text: what a list of the ANSI character set holds.
bool CoversLatin(FcPattern* font)
{
    FcCharSet* chars = nullptr;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch || !chars) return false;
    for (FcChar32 c : {FcChar32{'A'}, FcChar32{'Z'}, FcChar32{'a'}, FcChar32{'z'}, FcChar32{'0'}})
        if (!FcCharSetHasChar(chars, c)) return false;
    return true;
}

// fontconfig keeps caches for the life of the process and is not made to be
// unloaded. A converter build, loaded for one conversion and unloaded after it,
// would take fontconfig down with it: the caches would be lost as memory of a
// module that is gone, and every later load would build a fresh set. So fontconfig
// is pinned once it has been used and stays loaded for the rest of the process; its
// caches stay reachable and are shared by later loads. Releasing them instead
// (FcFini) is not ours to do: fontconfig's state belongs to the whole process, and
// a host that lists fonts itself would lose its own.
void KeepFontconfigLoaded()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&FcInitLoadConfigAndFonts), &info) == 0 || info.dli_fname == nullptr) return;
    // The handle only marks the loaded library; it is never closed.
    (void)dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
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
    KeepFontconfigLoaded();
    // A configuration of our own, so that nothing of it outlives the enumeration.
    std::unique_ptr<FcConfig, ConfigDeleter> config(FcInitLoadConfigAndFonts());
    if (!config) return;
    std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(
        FcObjectSetBuild(FC_FAMILY, FC_SPACING, FC_CHARSET, static_cast<char*>(nullptr)));
    if (!pattern || !objects) return;
    std::unique_ptr<FcFontSet, FontSetDeleter> fonts(FcFontList(config.get(), pattern.get(), objects.get()));
    if (!fonts) return;

    std::set<std::u16string> seen;
    for (int i = 0; i < fonts->nfont; ++i) {
        FcPattern* font = fonts->fonts[i];
        FcChar8* family = nullptr;
        if (FcPatternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch || !family || !CoversLatin(font)) continue;
        FontFace face;
        face.faceName = Utf8ToUtf16(reinterpret_cast<const char*>(family));
        if (face.faceName.empty() || !seen.insert(face.faceName).second) continue;
        int spacing = FC_PROPORTIONAL;
        FcPatternGetInteger(font, FC_SPACING, 0, &spacing);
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

#include "text/FontInfo.h"

#include "platform/text/FontList.h"

namespace {

using FontTable = ConverterState::FontList;

FontTable& TheTableAsIs() { return ConverterState::Instance().fonts; }

// The table to read: enumerated first when it was started afresh since.
FontTable& TheTable()
{
    FontTable& t = TheTableAsIs();
    if (t.pending) {
        t.pending = false;
        try {
            FontInfo().Enumerate();
        } catch (...) {
            // As at initialisation: what could not be listed stays out.
        }
    }
    return t;
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

} // namespace

void FontInfo::Enumerate()
{
    FontTable& t = TheTableAsIs();
    t.pending = false; // listed now: not again at the next read
    platform::IFontList& source = t.source ? *t.source : platform::SystemFontList();
    source.Enumerate([this](const platform::FontFace& face) { return OnFont(face) != 0; });
}

int FontInfo::OnFont(const platform::FontFace& face)
{
    FontTable& t = TheTableAsIs();
    if (t.count >= kMaxEntries) return 0;
    Entry& e = t.entries[static_cast<size_t>(t.count)];
    e = Entry{};
    e.family = static_cast<uint8_t>(face.pitchAndFamily & 0xF0);
    size_t n = face.faceName.size() < kFaceNameChars ? face.faceName.size() : kFaceNameChars;
    // A name cut inside a surrogate pair loses the whole pair.
    if (n == kFaceNameChars && n < face.faceName.size() && IsHighSurrogate(face.faceName[n - 1])) --n;
    face.faceName.copy(e.faceName, n);
    e.faceName[n] = u'\0';
    ++t.count;
    return 1;
}

int32_t FontInfo::Count() { return TheTable().count; }

const FontInfo::Entry& FontInfo::At(int32_t index)
{
    FontTable& t = TheTable();
    if (index < 0 || index >= t.count) index = 0; // out of range: the first slot, never memory beyond the table
    return t.entries[static_cast<size_t>(index)];
}

const FontInfo::Entry* FontInfo::Find(std::u16string_view face)
{
    const FontTable& t = TheTable();
    for (int32_t i = 0; i < t.count; ++i)
        if (t.entries[static_cast<size_t>(i)].Name() == face) return &t.entries[static_cast<size_t>(i)];
    return nullptr;
}

void FontInfo::StartAfresh()
{
    FontTable& t = TheTableAsIs();
    t.count = 0;
    t.pending = true;
}

void FontInfo::SetSource(platform::IFontList* source) { TheTableAsIs().source = source; }

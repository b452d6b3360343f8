#pragma once
// FontInfo: the process-wide list of the system's fonts that the line/font records
// classify faces by. InitializeW starts it afresh: it is emptied then, and filled
// from the font source when it is first read (most conversions never read it, and
// listing the system's fonts costs more than a small conversion). It holds at most
// 200 faces, the first ones enumerated. The list and the source it is read from are
// the font part of the converter's process state (core/ConverterState.h).
#include "core/ConverterState.h"

#include <cstdint>
#include <string_view>

namespace platform {
class IFontList;
struct FontFace;
} // namespace platform

class FontInfo {
public:
    static constexpr int32_t kMaxEntries = ConverterState::FontList::kMaxEntries;
    static constexpr size_t kFaceNameChars = ConverterState::FontList::kFaceNameChars;

    using Entry = ConverterState::FontList::Entry;

    FontInfo() = default;
    virtual ~FontInfo() = default;

    // Appends the faces of the font source to the list, up to kMaxEntries.
    void Enumerate();
    // One enumerated face: 0 when the list is full (ends the enumeration), else
    // appends it (name cut to 31 units) and returns 1.
    int OnFont(const platform::FontFace& face);

    static int32_t Count();
    static const Entry& At(int32_t index); // 0 <= index < Count()
    // The first entry whose face name equals `face` exactly; null when none.
    static const Entry* Find(std::u16string_view face);
    // Empties the list and has it enumerated when it is next read.
    static void StartAfresh();

    // The source Enumerate reads (borrowed); nullptr: the system's fonts.
    static void SetSource(platform::IFontList* source);
};

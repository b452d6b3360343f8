// The converter's process-wide state, all of it in one object: one conversion at a
// time per process, no locks. Each room's class reaches its own part through
// ConverterState::Instance() (the character codes through CCnvChar, the font list
// through FontInfo, the paper table through CPaperTbl, ...); nothing else in the
// library keeps anything between calls but memos of their inputs.
//
// A default-made ConverterState is the state as after loading the library, so a
// reset replaces the whole object (ResetConverterState). Each library build has its
// own copy (nothing is exported), so two builds loaded in one process never see each
// other's state.
#pragma once

#include "core/IMessageSink.h"
#include "core/LayoutRecords.h"
#include "profiles/BuildProfile.h"

#include "platform/text/IniFile.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {
class IFontList;
}

struct ConverterState {
    // The character conversions' mode (CCnvChar). InitializeW puts the mode back
    // to Latin and keeps the code page; QueryInfo type 6 sets both.
    struct CharacterCodes {
        int32_t languageMode = 0;    // 0 Latin, 1 Japanese, 2 Chinese
        uint16_t systemCodePage = 0; // ANSI code page stored by QueryInfo type 6; 0 before
    };

    // The system's fonts as listed for the line/font records (FontInfo).
    struct FontList {
        static constexpr int32_t kMaxEntries = 200;
        static constexpr size_t kFaceNameChars = 31;

        struct Entry {
            uint8_t family = 0; // pitch and family & 0xF0
            char16_t faceName[kFaceNameChars + 1] = {};
            std::u16string_view Name() const { return faceName; }
        };

        std::array<Entry, kMaxEntries> entries{};
        int32_t count = 0;
        bool pending = false;                  // started afresh, not yet enumerated
        platform::IFontList* source = nullptr; // borrowed; nullptr: the system's fonts
    };

    // The first family's paper records, loaded from the model data files by
    // InitializeW (CPaperTbl). Emptying sets the count to 0 and keeps the bytes.
    struct PaperTable {
        static constexpr size_t kRecordSize = 126;
        static constexpr int32_t kMaxEntries = 99;

        std::array<std::array<uint8_t, kRecordSize>, kMaxEntries> entries{};
        int32_t count = 0;
    };

    // What one layout conversion keeps for its later steps: the print area and the
    // images' link positions (CLayoutState), and the font record of the layout
    // reader (CLyfFile::GetFont).
    struct Layout {
        static constexpr size_t kMaxImageLinks = 255;

        LyfRect printArea;
        std::array<uint32_t, kMaxImageLinks> imageLinks{};
        size_t imageLinkCount = 0;
        LyfFont font;
    };

    // The profile reader's two paths and the profile as read when they were set
    // (CMyIniFile).
    struct IniPaths {
        std::u16string profile; // the file read
        std::u16string source;  // whose folder resolves relative names
        platform::ProfileSnapshot read;
    };

    int32_t lastError = 0;
    // Set when a barcode converter drops an object; the layout export reads it.
    bool objectSkipped = false;
    CharacterCodes characterCodes;
    // A build constant that tests may change: code page 1251 and Cyrillic printer
    // codes (CCnvChar).
    bool secondFamily = ActiveProfile().IsSecondFamily();
    FontList fonts;
    // Which bits of the image loaded last print (CDib): 1 set bits, 0 clear bits.
    int polarity = 0;
    PaperTable paperTable;
    Layout layout;
    IniPaths ini;
    // Where the message boxes go (MessageSink); borrowed, nullptr: standard error.
    IMessageSink* messageSink = nullptr;

    static ConverterState& Instance();
};

// The state as after loading the library: the whole object replaced. Each
// conversion sets what it uses, so the library never calls this; it lets a test
// start from a fresh load.
void ResetConverterState();

// Shorthands for the converters.
inline void SetConverterLastError(int32_t error) { ConverterState::Instance().lastError = error; }
inline int32_t ConverterLastError() { return ConverterState::Instance().lastError; }

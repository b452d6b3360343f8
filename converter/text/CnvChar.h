// CCnvChar: the converter's character conversions. Text inside the library is
// UTF-16; the printer wants code-page bytes, 16-bit printer character codes or
// display codes, chosen by the process-wide language mode and system code page.
//
// Its mode is the character-code part of the converter's process state
// (core/ConverterState.h), reached through State(): InitializeW calls
// ResetLanguageMode() and QueryInfo type 6 calls SetLanguage(). The printer family
// is a build constant that the state takes from the build's profile; tests change
// it with SetSecondFamily.
//
// An instance keeps only the encoder of the text code page it used last, found
// again when that code page changes; create one on the stack around a conversion.
#pragma once

#include "core/ConverterState.h"

#include "platform/text/CodePage.h"

#include <cstdint>

class CCnvChar {
public:
    enum LanguageMode : int32_t { Latin = 0, Japanese = 1, Chinese = 2 };

    using State_t = ConverterState::CharacterCodes;

    struct DisplayCodePair {
        uint16_t first = 0x20;
        uint16_t second = 0x20; // 0x20: the character has only the first code
    };

    static constexpr uint16_t kUnmappedLatin = 0x1B7F; // Latin and Japanese modes
    static constexpr uint16_t kUnmappedChinese = 0xA1A1;
    static constexpr uint16_t kSeparatorTag = 0xF70F;

    CCnvChar() = default;
    virtual ~CCnvChar() = default;

    // ---- process-wide state ------------------------------------------------
    static State_t& State() { return ConverterState::Instance().characterCodes; }
    static void ResetLanguageMode(); // InitializeW: Latin, code page kept
    // QueryInfo type 6: stores the system's ANSI code page (low 16 bits) and
    // picks the mode from '0', '1', '2' (anything else: Latin).
    static void SetLanguage(int32_t languageChar);
    // Second family: code page 1251 joins the text code pages and Cyrillic units
    // pass through as printer codes.
    static void SetSecondFamily(bool secondFamily);
    static bool IsSecondFamily();

    // ---- conversions (read the state at every call) ------------------------
    // MultiByteToWideChar with the system's ANSI code page, no flags. length -1:
    // NUL-terminated, terminator included. bufferSize 0: returns the length
    // needed. Too small a buffer: 0.
    int MultiByteToWide(const char* text, int length, char16_t* buffer, int bufferSize) const;
    // WideCharToMultiByte with the text code page (TextCodePage()), no flags,
    // no default character given: unmappable characters become '?'.
    int WideToMultiByte(const char16_t* text, int length, char* buffer, int bufferSize) const;
    // One UTF-16 unit as its bytes in the text code page: 1 to 4 bytes
    // (a lone surrogate or an unmappable unit gives '?'). size must be >= 1;
    // fewer than the bytes needed gives 0.
    int WideCharToBytes(char16_t unit, uint8_t* buffer, int size) const;
    // The code page WideToMultiByte and WideCharToBytes use now.
    uint32_t TextCodePage() const;

    // Printer character code of one unit; returns 1 (units consumed).
    int ToPrinterCode(char16_t unit, uint16_t& code) const;
    // Code of up to 4 bytes of code page 54936 (missing bytes count as 0);
    // returns the bytes consumed (1, 2 or 4).
    int GbToPrinterCode(const uint8_t* bytes, int count, uint16_t& code) const;
    // Display code pair of one unit; returns 1.
    int DisplayCode(char16_t unit, DisplayCodePair& pair) const;
    uint16_t SpaceCode() const;
    uint16_t GetSeparatorTag() const { return kSeparatorTag; }

    // Barcode byte table: every byte itself, except 0x01..0x1F (not 0x0D) and
    // 0x7F, which become 0x20.
    uint16_t BarcodeByteCode(uint8_t byte) const;
    // The unit's code-page bytes through the barcode byte table; returns the
    // number of words stored (1 to 4).
    int BarcodeWords(char16_t unit, uint16_t words[4]) const;
    // Writes BarcodeWords as 16-bit words through the template-data file's
    // WriteWord(const uint16_t*). A template so that this header does not pull
    // in the file writer; file exceptions pass through.
    template <class Tq3File>
    void WriteBarcodeChar(Tq3File& file, char16_t unit) const
    {
        uint16_t words[4];
        const int n = BarcodeWords(unit, words);
        for (int i = 0; i < n; ++i) file.WriteWord(&words[i]);
    }

    uint16_t GetCodePage() const { return State().systemCodePage; }

    // The encoder behind WideCharToBytes for the text code page now: callers that
    // encode many units take it once and look each unit up directly.
    const platform::UnitEncoder& TextEncoder() const;

private:
    mutable platform::UnitEncoder encoder_;
};

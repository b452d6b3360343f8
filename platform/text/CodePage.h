#pragma once
// Code pages: the system's ANSI code page, taken from the locale as Windows derives
// it, and conversions between UTF-16 and the code pages the converter meets.
//
// 932, 936, 54936 (GB18030), 1250, 1251 and 1252 map as Windows maps every defined
// character, including the bytes glibc refuses (1252's 0x81, 0x8D, 0x8F, 0x90,
// 0x9D, 1250's and 1251's holes go to U+0080..U+009F; 932's 0x80, 0xA0, 0xFD-0xFF;
// 936's 0x80 euro sign). Other code pages go through glibc's table of that name.
// Windows' best-fit substitutions are not reproduced: a character a code page lacks
// becomes the default character '?', and an invalid byte sequence decodes as '?'.
//
// Each code page is turned into lookup tables once per process (built from glibc
// iconv on first use); a conversion never allocates per character and never opens
// a converter. Tables are shared read-only and safe to use from several threads.
#include "platform/text/Bytes.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr uint32_t kCodePageUtf8 = 65001;

// The ANSI code page of a locale name (language[_TERRITORY][.codeset][@modifier]):
// ja 932; zh_CN, zh_SG 936; zh_TW, zh_HK 950; ko 949; th 874; el 1253; tr 1254;
// he 1255; ar 1256; et, lv, lt 1257; vi 1258; ru, uk, bg, be, mk, kk and Cyrillic sr
// 1251; cs, pl, hu, sk, sl, hr, ro, sq, bs and sr@latin 1250; anything else 1252.
uint32_t AnsiCodePageOfLocale(std::string_view localeName);

// The ANSI code page of the environment: LC_ALL, else LC_CTYPE, else LANG (an empty
// variable counts as unset). getEnv defaults to the process environment.
using EnvReader = std::function<const char*(const char*)>;
uint32_t AnsiCodePage(const EnvReader& getEnv = {});

// True when the code page can be converted (a table could be made for it).
bool IsCodePageAvailable(uint32_t codePage);

// Lead byte of a double-byte code page (932: 0x81-0x9F, 0xE0-0xFC; 936, 949, 950,
// 54936: 0x81-0xFE). False for every other code page.
bool IsLeadByte(uint32_t codePage, uint8_t byte);

// True when text in the code page (UTF-8 included) can be searched for ASCII
// structure without decoding it: a byte below 0x80 that starts a character decodes
// as itself, a byte below 0x30 or one of 0x3A-0x3F is never part of another
// character, and no other byte sequence decodes to a character below 0x80 but the
// default '?'.
bool KeepsAsciiStructure(uint32_t codePage);

// MultiByteToWideChar without flags: `length` bytes of `text` (-1: up to and with
// the terminating NUL) into `buffer`. bufferSize 0 asks for the number of units
// needed. Returns the units written; 0 when the text is empty, the code page is
// unknown, or the buffer is too small (nothing beyond bufferSize is written).
int MultiByteToWide(uint32_t codePage, const char* text, int length, char16_t* buffer, int bufferSize);

// WideCharToMultiByte without flags and without a caller's default character: as
// above, from UTF-16 units to bytes. A surrogate pair counts as one character (a
// code page without it gives one '?'); a lone surrogate gives '?'.
int WideToMultiByte(uint32_t codePage, const char16_t* text, int length, char* buffer, int bufferSize);

// The bytes of one UTF-16 unit in the code page (1 to 4 of them); '?' when the code
// page lacks it; all four bytes of `bytes` may be written. Returns 0 only for an
// unknown code page.
int UnitToBytes(uint32_t codePage, char16_t unit, uint8_t bytes[4]);

// UnitToBytes for many units of one code page: the code page's table is found once,
// when the encoder is made, so that encoding a unit is a lookup.
class UnitEncoder {
public:
    UnitEncoder() = default; // no code page: every unit gives 0
    explicit UnitEncoder(uint32_t codePage);

    uint32_t CodePage() const { return codePage_; }

    // The table behind Encode, for a loop over many units that keeps it at hand;
    // empty (null lengths) for a code page without one (UTF-8).
    struct Lookup {
        const uint32_t* packed = nullptr; // unit -> bytes, first byte highest
        const uint8_t* lengths = nullptr; // unit -> byte count; 0: the page lacks it
        // Encode for a table's code page, into room for four bytes at `out` (all four
        // may be written); returns the position after the unit's bytes.
        uint8_t* Put(char16_t unit, uint8_t* out) const
        {
            const uint32_t n = lengths[unit];
            if (n == 0) [[unlikely]] {
                *out = '?';
                return out + 1;
            }
            // The bytes moved to the top, then stored first byte first.
            const uint32_t top = packed[unit] << (32 - 8 * n);
            WriteBe32(out, top);
            return out + n;
        }
    };
    Lookup LookupTable() const
    {
        if (deferred_) TakeTable();
        return Lookup{packed_, lengths_};
    }

    // As UnitToBytes(CodePage(), unit, bytes); all four bytes may be written.
    int Encode(char16_t unit, uint8_t bytes[4]) const
    {
        if (deferred_) {
            if (unit < 0x80) {
                bytes[0] = static_cast<uint8_t>(unit);
                return 1;
            }
            TakeTable();
        }
        if (!lengths_) return EncodeWithoutTable(unit, bytes);
        return static_cast<int>(LookupTable().Put(unit, bytes) - bytes);
    }

private:
    int EncodeWithoutTable(char16_t unit, uint8_t bytes[4]) const;
    void TakeTable() const;

    uint32_t codePage_ = 0;
    // A page whose table would give every ASCII unit its own byte builds the table
    // only for the first unit beyond ASCII: most names and texts never need it.
    mutable bool deferred_ = false;
    mutable const uint32_t* packed_ = nullptr; // unit -> bytes, first byte highest
    mutable const uint8_t* lengths_ = nullptr; // unit -> byte count
};

// Convenience forms on strings.
std::u16string ToWide(uint32_t codePage, std::string_view text);
std::string ToMultiByte(uint32_t codePage, std::u16string_view text);

// The text of an 8-bit text file: UTF-8 when it starts with the UTF-8 byte-order mark
// (which is dropped) or is well-formed UTF-8 holding at least one byte above 0x7F;
// otherwise the bytes in `ansiCodePage`. People write UTF-8 here, while files made
// on Windows come in the ANSI code page; plain ASCII reads the same either way.
std::u16string EightBitTextToWide(uint32_t ansiCodePage, std::string_view bytes);

// EightBitTextToWide a piece at a time, for a text too large to hold twice: the
// pieces decode to the units the whole text decodes to. The text is first taken for
// UTF-8 (the mark tells it for sure); when it proves not to be well-formed UTF-8
// holding a byte above 0x7F, MustRestart says so once, and the caller decodes it
// again from its first byte, this time in the ANSI code page.
class EightBitTextDecoder {
public:
    explicit EightBitTextDecoder(uint32_t ansiCodePage);

    // Decodes the text's next bytes (`count` of them, all that follow when `last`)
    // into `out`, room for `count` units; returns the units written. `used` is what
    // was taken: the bytes after it (at most 3) begin the next piece. Nothing is
    // written when MustRestart becomes true.
    size_t Decode(const uint8_t* bytes, size_t count, bool last, char16_t* out, size_t& used);
    bool MustRestart() const { return restart_; }
    // Starts again from the first byte, in the ANSI code page.
    void Restart();

private:
    enum class Mode { Start, Utf8Marked, Utf8Checked, Ansi };

    size_t DecodeUtf8(const uint8_t* bytes, size_t count, bool last, bool strict, char16_t* out, size_t& used);

    uint32_t ansiCodePage_;
    Mode mode_ = Mode::Start;
    bool beyondAscii_ = false;
    bool restart_ = false;
};

// True when the bytes are well-formed UTF-8 (no overlong form, surrogate or code
// point past U+10FFFF; an empty text is well-formed).
bool IsWellFormedUtf8(std::string_view text);

// UTF-8 <-> UTF-16 (paths and console text). Malformed input becomes U+FFFD / a
// lone surrogate becomes U+FFFD's bytes.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

} // namespace platform

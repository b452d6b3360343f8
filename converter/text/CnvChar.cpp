/*
 * Turns UTF-16 units into the printer's code-page bytes, printer codes and display codes,
 * following the language mode, system code page and printer family kept in ConverterState. Each
 * conversion first encodes the unit into bytes of the text code page through the instance's cached
 * encoder, then maps those bytes. Latin mode adds an offset chosen by the system code page,
 * Japanese mode turns Shift_JIS pairs into JIS codes, and Chinese mode sorts code page 54936
 * sequences by range. Japanese display codes reuse the Japanese printer codes and look them up in
 * the tables here, while Latin display codes come from the UTF-16 unit itself. SetLanguage stores
 * the system code page that TextCodePage and the Latin offsets read, so conversions follow its
 * last call.
 */
#include "text/CnvChar.h"

#include "platform/text/CodePage.h"

#include <array>
#include <cstring>
#include <iterator>

namespace {

constexpr uint16_t F = 0xFE; // "no display code"

// Display codes of the units 0x80..0xFF in the Latin mode.
constexpr uint16_t kLatinHigh[] = {
    0x014, F,     0x109, 0x105, 0x104, 0x106, 0x107, 0x108, 0x10A, 0x10B, 0x10C, 0x10D, 0x103, F,     0x10E, F,
    F,     0x012, 0x027, 0x022, 0x002, 0x113, 0x114, 0x115, 0x116, 0x117, 0x118, 0x119, 0x11A, F,     0x11B, 0x11C,
    F,     0x003, 0x11D, 0x013, 0x11E, 0x05C, 0x11F, 0x120, 0x121, 0x122, 0x123, 0x124, 0x125, 0x126, 0x127, 0x128,
    0x129, 0x12A, 0x12B, 0x12C, 0x12D, 0x12E, 0x12F, 0x0A5, 0x131, 0x132, 0x133, 0x134, 0x135, 0x136, 0x137, 0x015,
    0x090, 0x09E, 0x091, 0x0F2, 0x092, 0x0F9, 0x0F6, 0x093, 0x095, 0x094, 0x096, 0x097, 0x0F0, 0x09F, 0x098, 0x099,
    0x0F4, 0x0F7, 0x0F1, 0x0FC, 0x09A, 0x0F3, 0x09B, 0x138, 0x0FA, 0x09C, 0x0F8, 0x005, 0x09D, 0x110, 0x0F5, 0x0EF,
    0x080, 0x08E, 0x081, 0x0E2, 0x082, 0x0E9, 0x0E6, 0x083, 0x085, 0x084, 0x086, 0x087, 0x0E0, 0x08F, 0x088, 0x089,
    0x0E4, 0x0E7, 0x0E1, 0x0EC, 0x08A, 0x0E3, 0x08B, 0x139, 0x0EA, 0x08C, 0x0E8, 0x004, 0x08D, 0x130, 0x0E5, 0x13A,
};

// JIS row 1 (symbols), k = 0x2121 .. 0x217F.
constexpr uint16_t kJisRow1[] = {
    0x020, 0x0A4, 0x0A1, 0x02C, 0x02E, 0x113, 0x03A, 0x03B, 0x03F, 0x021, 0x0DE, 0x0DF, 0x12D, 0x060, 0x121, 0x05E,
    F,     0x05F, F,     F,     F,     F,     F,     F,     F,     F,     F,     0x0B0, 0x0B0, 0x0B0, 0x02F, 0x010,
    0x011, F,     0x07C, 0x106, F,     0x012, 0x027, 0x111, 0x112, 0x028, 0x029, F,     F,     0x05B, 0x05D, 0x07B,
    0x07D, 0x10D, 0x119, 0x124, 0x134, F,     F,     F,     F,     F,     F,     0x02B, 0x02D, 0x12A, 0x138, 0x139,
    0x03D, F,     0x03C, 0x03E, F,     F,     F,     F,     F,     F,     0x0DF, F,     F,     F,     0x05C, 0x024,
    0x11D, 0x013, 0x025, 0x023, 0x026, 0x02A, 0x040, 0x120, F,     F,     F,     F,     F,     F,     F,
};

struct KanaPair {
    uint8_t first;
    uint8_t second;
};

// Kana rows 4 (hiragana) and 5 (katakana), indexed by the low byte of the JIS code
// minus 0x21: the half-width katakana code and 0xDE (voiced), 0xDF (semi-voiced)
// or 0x20.
constexpr KanaPair kKana[] = {
    // 21 ぁ あ ぃ い ぅ う ぇ え ぉ お か が き ぎ く
    {0xA7, 0x20},
    {0xB1, 0x20},
    {0xA8, 0x20},
    {0xB2, 0x20},
    {0xA9, 0x20},
    {0xB3, 0x20},
    {0xAA, 0x20},
    {0xB4, 0x20},
    {0xAB, 0x20},
    {0xB5, 0x20},
    {0xB6, 0x20},
    {0xB6, 0xDE},
    {0xB7, 0x20},
    {0xB7, 0xDE},
    {0xB8, 0x20},
    // 30 ぐ け げ こ ご さ ざ し じ す ず せ ぜ そ ぞ た
    {0xB8, 0xDE},
    {0xB9, 0x20},
    {0xB9, 0xDE},
    {0xBA, 0x20},
    {0xBA, 0xDE},
    {0xBB, 0x20},
    {0xBB, 0xDE},
    {0xBC, 0x20},
    {0xBC, 0xDE},
    {0xBD, 0x20},
    {0xBD, 0xDE},
    {0xBE, 0x20},
    {0xBE, 0xDE},
    {0xBF, 0x20},
    {0xBF, 0xDE},
    {0xC0, 0x20},
    // 40 だ ち ぢ っ つ づ て で と ど な に ぬ ね の は
    {0xC0, 0xDE},
    {0xC1, 0x20},
    {0xC1, 0xDE},
    {0xAF, 0x20},
    {0xC2, 0x20},
    {0xC2, 0xDE},
    {0xC3, 0x20},
    {0xC3, 0xDE},
    {0xC4, 0x20},
    {0xC4, 0xDE},
    {0xC5, 0x20},
    {0xC6, 0x20},
    {0xC7, 0x20},
    {0xC8, 0x20},
    {0xC9, 0x20},
    {0xCA, 0x20},
    // 50 ば ぱ ひ び ぴ ふ ぶ ぷ へ べ ぺ ほ ぼ ぽ ま み
    {0xCA, 0xDE},
    {0xCA, 0xDF},
    {0xCB, 0x20},
    {0xCB, 0xDE},
    {0xCB, 0xDF},
    {0xCC, 0x20},
    {0xCC, 0xDE},
    {0xCC, 0xDF},
    {0xCD, 0x20},
    {0xCD, 0xDE},
    {0xCD, 0xDF},
    {0xCE, 0x20},
    {0xCE, 0xDE},
    {0xCE, 0xDF},
    {0xCF, 0x20},
    {0xD0, 0x20},
    // 60 む め も ゃ や ゅ ゆ ょ よ ら り る れ ろ ゎ わ
    {0xD1, 0x20},
    {0xD2, 0x20},
    {0xD3, 0x20},
    {0xAC, 0x20},
    {0xD4, 0x20},
    {0xAD, 0x20},
    {0xD5, 0x20},
    {0xAE, 0x20},
    {0xD6, 0x20},
    {0xD7, 0x20},
    {0xD8, 0x20},
    {0xD9, 0x20},
    {0xDA, 0x20},
    {0xDB, 0x20},
    {0xFE, 0x20},
    {0xDC, 0x20},
    // 70 ゐ ゑ を ん ヴ, then 0x75..0x7F
    {0xFE, 0x20},
    {0xFE, 0x20},
    {0xA6, 0x20},
    {0xDD, 0x20},
    {0xB3, 0xDE},
    {0xFE, 0x20},
    {0xFE, 0x20},
    {0xFE, 0x20},
    {0xFE, 0x20},
    {0xFE, 0x20},
    {0xFE, 0x20},
    {0xFE, 0x20},
    {0xFE, 0x20},
    {0xFE, 0x20},
    {0xFE, 0x20},
    {0xFE, 0x20},
};
// These sizes bound the indexing below: kLatinHigh is read at u - 0x80 for u up to 0xFF, the other
// two at 0 to 94 past 0x21 (0x217F - 0x2121 is 94).
static_assert(std::size(kLatinHigh) == 128);
static_assert(std::size(kJisRow1) == 95);
static_assert(std::size(kKana) == 95);

// Display code of a unit 0x00..0x7F in the Latin table.
uint16_t LatinLow(unsigned u)
{
    // Control units and 0x7F have no display code; the double quote, backslash and tilde get their
    // own codes, and every other unit 0x20..0x7E is its own display code, e.g. 'A' (0x41) gives
    // 0x41.
    if (u < 0x20 || u == 0x7F) return F;
    switch (u) {
    case 0x22:
        return 0x02;
    case 0x5C:
        return 0x10;
    case 0x7E:
        return 0x11;
    default:
        return static_cast<uint16_t>(u);
    }
}

// u must not exceed 0xFF; DisplayCode sends wider units to a space pair before calling this.
uint16_t LatinDisplay(unsigned u) { return u < 0x80 ? LatinLow(u) : kLatinHigh[u - 0x80]; }

// Shift_JIS pair to JIS X 0208; 0 when it does not convert.
uint16_t SjisToJis(uint8_t lead, uint8_t trail)
{
    // Trail bytes below 0x40, above 0xFC or equal to 0x7F never convert.
    if (trail < 0x40 || trail == 0x7F || trail > 0xFC) return 0;
    unsigned row;
    if (lead >= 0x81 && lead <= 0x9F)
        row = (lead - 0x71u) * 2 + 1;
    else if (lead >= 0xE0 && lead <= 0xFC)
        row = (lead - 0xB1u) * 2 + 1;
    else
        return 0;
    // Worked through: lead 0x88 gives row (0x88 - 0x71) * 2 + 1 = 0x2F; trail 0x9F drops to 0x9E
    // after skipping 0x7F, which is in the upper half, so row 0x30 and cell 0x9E - 0x7D = 0x21,
    // giving 0x3021.
    unsigned t = trail;
    if (t > 0x7F) --t;
    unsigned cell;
    if (t >= 0x9E) {
        ++row;
        cell = t - 0x7D;
    } else {
        cell = t - 0x1F;
    }
    // Anything outside 0x21..0x7E in row or cell gives 0, which callers treat as not convertible.
    if (row < 0x21 || row > 0x7E || cell < 0x21 || cell > 0x7E) return 0;
    return static_cast<uint16_t>(row << 8 | cell);
}

uint16_t LatinPrinterCode(uint8_t b0, uint16_t systemCodePage)
{
    // Control bytes are unmapped and ASCII is 0x1400 plus the byte; bytes from 0x80 get an offset
    // picked by the system code page and by whether they exceed 0xDF, e.g. on 1252 0xC0 gives
    // 0x1A60 and 0xE9 gives 0x1B29.
    if (b0 < 0x20) return CCnvChar::kUnmappedLatin;
    if (b0 <= 0x7F) return static_cast<uint16_t>(0x1400 + b0);
    const bool low = b0 <= 0xDF;
    switch (systemCodePage) {
    case 1250:
        return static_cast<uint16_t>(b0 + (low ? 0x16A0 : 0x1740));
    case 1252:
        return static_cast<uint16_t>(b0 + (low ? 0x19A0 : 0x1A40));
    default:
        return static_cast<uint16_t>(b0 + (low ? 0x14A0 : 0x1540));
    }
}

uint16_t JapanesePrinterCode(const uint8_t b[4])
{
    // A 932 lead byte goes through SjisToJis with the next byte; a pair that does not convert
    // gives the unmapped code.
    if (platform::IsLeadByte(932, b[0])) {
        const uint16_t jis = SjisToJis(b[0], b[1]);
        return jis != 0 ? jis : CCnvChar::kUnmappedLatin;
    }
    // Single bytes: 0x80..0xDE become 0x10A0 plus the byte (0xB1 gives 0x1151) and 0xDF..0xFF
    // become 0x1141 plus the byte; JapaneseDisplay undoes these same offsets.
    if (b[0] < 0x20) return CCnvChar::kUnmappedLatin;
    if (b[0] == 0x5C) return 0x153D;
    if (b[0] <= 0x7F) return static_cast<uint16_t>(0x1400 + b[0]);
    if (b[0] <= 0xDE) return static_cast<uint16_t>(0x10A0 + b[0]);
    return static_cast<uint16_t>(0x1141 + b[0]);
}

CCnvChar::DisplayCodePair Pair(uint16_t first, uint16_t second = 0x20)
{
    CCnvChar::DisplayCodePair p;
    p.first = first;
    p.second = second;
    return p;
}

// Takes the code JapanesePrinterCode produced, so it covers its single-byte offsets as well as JIS
// X 0208 codes; anything not listed has no display code.
CCnvChar::DisplayCodePair JapaneseDisplay(uint16_t k)
{
    if (k == 0x472F) return Pair(0xA0); // 年
    if (k == 0x376E) return Pair(0xA2); // 月
    if (k == 0x467C) return Pair(0xA3); // 日

    // ASCII: the mode's printer codes 0x1400 + c (and 0x153D for the backslash)
    // display through the ASCII table, so that plain text shows on the display.
    if (k == 0x153D) return Pair(0x5C);
    if (k >= 0x1420 && k <= 0x147F) return Pair(LatinLow(k - 0x1400u));

    // Subtracting 0x10A0 recovers the byte: 0x1151 gives 0xB1, which lies in 0xA6..0xDE and so
    // displays as 0xB1.
    if (k >= 0x1120 && k <= 0x117E) {
        const unsigned b = k - 0x10A0u;
        if ((b >= 0xA6 && b <= 0xDE) || b == 0xA1 || b == 0xA4) return Pair(static_cast<uint16_t>(b));
        switch (b) {
        case 0xA0:
            return Pair(0x20);
        case 0xA5:
            return Pair(0x113);
        case 0x81:
            return Pair(0x5F);
        case 0x84:
            return Pair(0xFD);
        case 0x88:
            return Pair(0xFF);
        default:
            return Pair(F);
        }
    }
    // Bytes 0xDF..0xFE come back as k - 0x1141; only the listed ones have display codes.
    if (k >= 0x1220 && k <= 0x123F) {
        switch (k - 0x1141u) {
        case 0xDF:
            return Pair(0xDF);
        case 0xEE:
            return Pair(0x2F);
        case 0xEF:
            return Pair(0x10);
        case 0xF0:
            return Pair(0x138);
        case 0xF2:
            return Pair(0xA0);
        case 0xF3:
            return Pair(0xA2);
        case 0xF4:
            return Pair(0xA3);
        default:
            return Pair(F);
        }
    }
    if (k >= 0x2121 && k <= 0x217F) return Pair(kJisRow1[k - 0x2121]);
    if (k >= 0x2221 && k <= 0x227F) {
        switch (k) {
        case 0x2223:
            return Pair(0xFF);
        case 0x222A:
            return Pair(0x7E);
        case 0x222B:
            return Pair(0x7F);
        case 0x224C:
            return Pair(0x125);
        case 0x2263:
            return Pair(0x124);
        case 0x2264:
            return Pair(0x134);
        case 0x2272:
            return Pair(0xF9);
        case 0x2273:
            return Pair(0x10B);
        case 0x2274:
            return Pair(0x23);
        case 0x2277:
            return Pair(0x107);
        case 0x2278:
            return Pair(0x108);
        case 0x2279:
            return Pair(0x12F);
        default:
            return Pair(F);
        }
    }
    // Row 3 shows digits and Latin letters as their own low byte, e.g. 0x2341 gives 0x41.
    if (k >= 0x2321 && k <= 0x237F) {
        const unsigned low = k & 0xFF;
        if ((low >= 0x30 && low <= 0x39) || (low >= 0x41 && low <= 0x5A) || (low >= 0x61 && low <= 0x7A))
            return Pair(static_cast<uint16_t>(low));
        return Pair(F);
    }
    // Hiragana and katakana share one table by cell, so 0x2422 and 0x2522 both read index 1 and
    // give the same pair.
    if ((k >= 0x2421 && k <= 0x247F) || (k >= 0x2521 && k <= 0x257F)) {
        const KanaPair& kana = kKana[(k & 0xFF) - 0x21];
        return Pair(kana.first, kana.second);
    }
    return Pair(F);
}

} // namespace

// The flag is process-wide, so TextCodePage and ToPrinterCode in every instance see it at their
// next call.
void CCnvChar::SetSecondFamily(bool secondFamily) { ConverterState::Instance().secondFamily = secondFamily; }

bool CCnvChar::IsSecondFamily() { return ConverterState::Instance().secondFamily; }

// The stored system code page is left as it was.
void CCnvChar::ResetLanguageMode() { State().languageMode = Latin; }

void CCnvChar::SetLanguage(int32_t languageChar)
{
    State_t& s = State();
    // The code page is stored on every call, whatever the language character.
    s.systemCodePage = static_cast<uint16_t>(platform::AnsiCodePage() & 0xFFFF);
    switch (languageChar) {
    case '1':
        s.languageMode = Japanese;
        break;
    case '2':
        s.languageMode = Chinese;
        break;
    default:
        s.languageMode = Latin;
        break;
    }
}

uint32_t CCnvChar::TextCodePage() const
{
    const State_t& s = State();
    switch (s.languageMode) {
    case Japanese:
        return 932;
    case Chinese:
        return 54936;
    default:
        break;
    }
    // Outside Japanese and Chinese, a 1250 system keeps 1250, a 1251 system keeps 1251 only in the
    // second family, and anything else, a first-family 1251 system included, uses 1252.
    if (s.systemCodePage == 1250) return 1250;
    if (s.systemCodePage == 1251 && IsSecondFamily()) return 1251;
    return 1252;
}

int CCnvChar::MultiByteToWide(const char* text, int length, char16_t* buffer, int bufferSize) const
{
    // Decodes with the system's ANSI code page rather than TextCodePage, so the two directions can
    // differ, e.g. Japanese mode on a 1252 system.
    return platform::MultiByteToWide(platform::AnsiCodePage(), text, length, buffer, bufferSize);
}

int CCnvChar::WideToMultiByte(const char16_t* text, int length, char* buffer, int bufferSize) const
{
    return platform::WideToMultiByte(TextCodePage(), text, length, buffer, bufferSize);
}

int CCnvChar::WideCharToBytes(char16_t unit, uint8_t* buffer, int size) const
{
    if (!buffer || size <= 0) return 0;
    // The unit is encoded into a local 4-byte array first, and nothing is copied when it needs
    // more than size bytes.
    uint8_t bytes[4] = {0, 0, 0, 0};
    const int n = TextEncoder().Encode(unit, bytes);
    if (n <= 0 || n > size) return 0;
    std::memcpy(buffer, bytes, static_cast<size_t>(n));
    return n;
}

const platform::UnitEncoder& CCnvChar::TextEncoder() const
{
    const uint32_t codePage = TextCodePage();
    // The encoder is rebuilt only when the text code page changed since the last call, e.g. after
    // SetLanguage picks Japanese; encoder_ is mutable so const conversions can refresh it.
    if (encoder_.CodePage() != codePage) encoder_ = platform::UnitEncoder(codePage);
    return encoder_;
}

int CCnvChar::ToPrinterCode(char16_t unit, uint16_t& code) const
{
    const State_t& s = State();
    // Second family on a 1251 system: every unit above 0x7F is its own printer code, bypassing the
    // code-page bytes, so U+0416 gives 0x0416.
    if (s.systemCodePage == 1251 && unit > 0x7F && IsSecondFamily()) {
        code = unit;
        return 1;
    }
    uint8_t b[4] = {0, 0, 0, 0};
    // The result is not checked: if encoding yields nothing, b stays all zero, which the Latin
    // path maps to the unmapped code because 0 is below 0x20.
    WideCharToBytes(unit, b, 4);
    switch (s.languageMode) {
    case Japanese:
        code = JapanesePrinterCode(b);
        break;
    case Chinese:
        GbToPrinterCode(b, 4, code);
        break;
    default:
        code = LatinPrinterCode(b[0], s.systemCodePage);
        break;
    }
    return 1;
}

int CCnvChar::GbToPrinterCode(const uint8_t* bytes, int count, uint16_t& code) const
{
    // The code starts unmapped so every early return leaves it defined.
    code = kUnmappedChinese;
    if (!bytes || count <= 0) return 0;
    uint8_t b[4] = {0, 0, 0, 0};
    // At most four bytes are copied into a zero-padded array so the checks below can read
    // b[1]..b[3] even when count is 1.
    std::memcpy(b, bytes, static_cast<size_t>(count < 4 ? count : 4));
    const unsigned l = b[0], t = b[1];
    // done limits the consumed count to count: a two-byte lead passed with count 1 still returns
    // 1.
    auto done = [&](uint16_t value, int consumed) {
        code = value;
        return consumed <= count ? consumed : count; // never past the caller's bytes
    };
    const uint16_t both = static_cast<uint16_t>(l << 8 | t);

    // Single bytes: printable ASCII becomes 0x1000 plus the byte, e.g. 'A' gives 0x1041; other
    // single bytes are unmapped.
    if (!platform::IsLeadByte(936, b[0]))
        return done(l >= 0x20 && l <= 0x7F ? static_cast<uint16_t>(0x1000 + l) : kUnmappedChinese, 1);
    // Two-byte codes in these ranges are the two bytes themselves, lead byte high, except lead
    // 0xD7 with trail 0xFA or above.
    if (((l >= 0xA1 && l <= 0xA9) || (l >= 0xB0 && l <= 0xFE)) && t >= 0xA1 && t <= 0xFE)
        return done(l == 0xD7 && t >= 0xFA ? kUnmappedChinese : both, 2);
    if ((l == 0xA8 || l == 0xA9) && t >= 0x40 && t <= 0x96) return done(both, 2);
    if (l >= 0x81 && l <= 0xA0 && t >= 0x40 && t <= 0xFE && t != 0x7F) return done(both, 2);
    if (l >= 0xAA && l <= 0xFE && t >= 0x40 && t <= 0xA0 && t != 0x7F) return done(both, 2);
    // Four-byte sequences become a linear index: 0x82 0x30 0x81 0x30 gives 12600 = 0x3138, inside
    // 0x3097..0x4A18 and kept, while 0x81 0x30 0x81 0x30 gives 0 and is unmapped.
    if ((l == 0x81 || l == 0x82) && t >= 0x30 && t <= 0x39 && b[2] >= 0x81 && b[2] <= 0xFE && b[3] >= 0x30 &&
        b[3] <= 0x39) {
        const uint32_t linear =
            ((l - 0x81u) * 12600u + (t - 0x30u) * 1260u + (b[2] - 0x81u) * 10u + (b[3] - 0x30u)) & 0xFFFFu;
        return done(linear >= 0x3097 && linear <= 0x4A18 ? static_cast<uint16_t>(linear) : kUnmappedChinese, 4);
    }
    // A lead byte whose following bytes matched no range is unmapped but still consumes two bytes.
    return done(kUnmappedChinese, 2);
}

int CCnvChar::DisplayCode(char16_t unit, DisplayCodePair& pair) const
{
    const State_t& s = State();
    switch (s.languageMode) {
    // Chinese mode has no display codes: every unit shows as a space pair.
    case Chinese:
        pair = Pair(0x20);
        break;
    case Japanese: {
        // Display codes are the same in both families: the second family's
        // pass-through of units on a 1251 system stops at the printer codes, so
        // kana and kanji still find their display codes there.
        uint8_t b[4] = {0, 0, 0, 0};
        WideCharToBytes(unit, b, 4);
        pair = JapaneseDisplay(JapanesePrinterCode(b));
        break;
    }
    default:
        // Latin display codes are found from the UTF-16 unit itself, not its code-page bytes, so
        // only units up to 0xFF have one.
        pair = unit > 0xFF ? Pair(0x20) : Pair(LatinDisplay(unit));
        break;
    }
    return 1;
}

uint16_t CCnvChar::SpaceCode() const
{
    uint16_t code = 0;
    // Follows the mode like any unit: Latin gives 0x1400 + 0x20 = 0x1420, Chinese 0x1000 + 0x20 =
    // 0x1020.
    ToPrinterCode(u' ', code);
    return code;
}

uint16_t CCnvChar::BarcodeByteCode(uint8_t byte) const
{
    // Tab (0x09) becomes 0x20, while carriage return 0x0D and NUL keep their values.
    if ((byte >= 0x01 && byte <= 0x1F && byte != 0x0D) || byte == 0x7F) return 0x20;
    return byte;
}

int CCnvChar::BarcodeWords(char16_t unit, uint16_t words[4]) const
{
    uint8_t bytes[4] = {0, 0, 0, 0};
    // When the unit cannot be encoded, n is 0 and words is left untouched.
    const int n = WideCharToBytes(unit, bytes, 4);
    for (int i = 0; i < n; ++i) words[i] = BarcodeByteCode(bytes[i]);
    return n;
}

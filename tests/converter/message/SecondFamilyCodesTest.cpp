// The second family's character codes: on a system whose ANSI code page is 1251
// every unit above 0x7F is its own printer code in every language mode and text
// turns into code page 1251 bytes; everything else, display codes included, is
// what the first family gives.
#include "CharacterCodesTest.h"

#include "text/CnvChar.h"
#include "writers/Tq3File.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <sstream>
#include <string>

namespace {

using namespace cnvtest;

class SecondFamilyCodesTest : public CharacterCodesTest {
protected:
    // Everything the conversions give for one unit, in one comparable value.
    struct UnitCodes {
        uint16_t printer = 0;
        uint16_t displayFirst = 0;
        uint16_t displaySecond = 0;
        std::array<uint8_t, 4> bytes{};
        int byteCount = 0;
        bool operator==(const UnitCodes&) const = default;
    };

    UnitCodes CodesOf(char16_t unit) const
    {
        UnitCodes c;
        cnv_.ToPrinterCode(unit, c.printer);
        CCnvChar::DisplayCodePair pair;
        cnv_.DisplayCode(unit, pair);
        c.displayFirst = pair.first;
        c.displaySecond = pair.second;
        c.byteCount = cnv_.WideCharToBytes(unit, c.bytes.data(), 4);
        return c;
    }

    // The units (at most a few, in hex) where the two families differ in what
    // `same` says must be equal; empty when they agree on all 65536.
    template <class Same>
    std::string Differences(int32_t mode, uint16_t codePage, Same same) const
    {
        std::ostringstream out;
        int shown = 0;
        for (uint32_t u = 0; u <= 0xFFFF && shown < 5; ++u) {
            const auto unit = static_cast<char16_t>(u);
            Set(First, mode, codePage);
            const UnitCodes first = CodesOf(unit);
            Set(Second, mode, codePage);
            const UnitCodes second = CodesOf(unit);
            if (!same(first, second)) {
                out << std::hex << "U+" << u << ": printer " << first.printer << "/" << second.printer << " display "
                    << first.displayFirst << "," << first.displaySecond << "/" << second.displayFirst << ","
                    << second.displaySecond << "; ";
                ++shown;
            }
        }
        return out.str();
    }

    CCnvChar cnv_;
};

TEST_F(SecondFamilyCodesTest, UnitsAboveAsciiAreTheirOwnPrinterCodesOnA1251System)
{
    struct Case {
        int32_t mode;
        char16_t unit;
        uint16_t code;
    };
    const Case cases[] = {
        {CCnvChar::Latin, u'\x7F', 0x147F}, // still ASCII: the first family's rule
        {CCnvChar::Latin, u'\x80', 0x0080}, // the first unit passed through
        {CCnvChar::Latin, u'\t', 0x1B7F},        {CCnvChar::Latin, u'\u0401', 0x0401},
        {CCnvChar::Latin, u'\u00E9', 0x00E9}, // not in 1251, passed through all the same
        {CCnvChar::Japanese, u'\\', 0x153D},     {CCnvChar::Japanese, u'\u30A2', 0x30A2},
        {CCnvChar::Japanese, u'\uFF71', 0xFF71}, {CCnvChar::Chinese, u'A', 0x1041},
        {CCnvChar::Chinese, u'\u4E2D', 0x4E2D},  {CCnvChar::Chinese, u'\u0416', 0x0416},
    };
    for (const Case& c : cases) {
        Set(Second, c.mode, 1251);
        uint16_t code = 0;
        EXPECT_EQ(1, cnv_.ToPrinterCode(c.unit, code));
        EXPECT_EQ(c.code, code) << "mode " << c.mode << " unit " << std::hex << static_cast<unsigned>(c.unit);
    }
}

TEST_F(SecondFamilyCodesTest, OffA1251SystemBothFamiliesGiveTheSameCodes)
{
    const auto all = [](const UnitCodes& a, const UnitCodes& b) { return a == b; };
    for (uint16_t codePage : {0, 1250, 1252, 932, 936}) {
        for (int32_t mode : {CCnvChar::Latin, CCnvChar::Japanese, CCnvChar::Chinese}) {
            EXPECT_EQ("", Differences(mode, codePage, all)) << "code page " << codePage << " mode " << mode;
        }
    }
}

TEST_F(SecondFamilyCodesTest, DisplayCodesStayTheFirstFamilysOnA1251System)
{
    const auto display = [](const UnitCodes& a, const UnitCodes& b) {
        return a.displayFirst == b.displayFirst && a.displaySecond == b.displaySecond;
    };
    for (int32_t mode : {CCnvChar::Latin, CCnvChar::Japanese, CCnvChar::Chinese})
        EXPECT_EQ("", Differences(mode, 1251, display)) << "mode " << mode;

    // Kana keep their display codes while their printer codes pass through.
    Set(Second, CCnvChar::Japanese, 1251);
    CCnvChar::DisplayCodePair pair;
    cnv_.DisplayCode(u'\u30AC', pair); // ガ
    EXPECT_EQ(0xB6, pair.first);
    EXPECT_EQ(0xDE, pair.second);
}

TEST_F(SecondFamilyCodesTest, TextBecomesCodePage1251BytesInTheLatinMode)
{
    // A header title: "Жук" as 1251 bytes, then the 0 byte.
    uint8_t field[16];
    std::fill(std::begin(field), std::end(field), 0xAA);
    Set(Second, CCnvChar::Latin, 1251);
    CTq3File::ConvertName(u"\u0416\u0443\u043A", field);
    EXPECT_EQ(0xC6, field[0]);
    EXPECT_EQ(0xF3, field[1]);
    EXPECT_EQ(0xEA, field[2]);
    EXPECT_EQ(0x00, field[3]);

    // The first family writes 1252 there: '?' for each letter.
    Set(First, CCnvChar::Latin, 1251);
    CTq3File::ConvertName(u"\u0416\u0443\u043A", field);
    EXPECT_EQ(0x3F, field[0]);
    EXPECT_EQ(0x3F, field[2]);

    // In the Japanese and Chinese modes the second family keeps 932 and 54936.
    uint8_t bytes[4] = {};
    Set(Second, CCnvChar::Japanese, 1251);
    ASSERT_EQ(2, cnv_.WideCharToBytes(u'\u30A2', bytes, 4));
    EXPECT_EQ(0x83, bytes[0]);
    EXPECT_EQ(0x41, bytes[1]);
    Set(Second, CCnvChar::Chinese, 1251);
    ASSERT_EQ(2, cnv_.WideCharToBytes(u'\u4E2D', bytes, 4));
    EXPECT_EQ(0xD6, bytes[0]);
    EXPECT_EQ(0xD0, bytes[1]);
}

} // namespace

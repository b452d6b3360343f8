// The parsers of SNMP reply bytes: firmware text, feature list, mode flags, texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connections/SnmpValueParsers.h"

namespace {

// One firmware text, and the main-version string expected from it.
struct FirmwareCase {
    const char* text;
    const char* expected;
};
// gtest prints a failing parameter through this overload, so the report shows the input text and
// not raw struct bytes.
void PrintTo(const FirmwareCase& c, std::ostream* os) { *os << c.text; }

class SnmpFirmwareText : public ::testing::TestWithParam<FirmwareCase> {};

TEST_P(SnmpFirmwareText, BecomesMainVersion)
{
    EXPECT_EQ(GetParam().expected, FirmwareVersionFromText(GetParam().text)) << "text: " << GetParam().text;
}

// The table traces the parse. The last two digits become the part after the dot, so "105" gives
// V1.05 and "7" pads to V0.07. A quoted V form reads only the digits inside the quotes, even
// inside other text such as "HX \"V210\" build 7". Digits stop at the first non-digit, so "12abc"
// gives 12, which is V0.12. An overlong number is capped at 2147483647, which shows as
// V21474836.47.
INSTANTIATE_TEST_SUITE_P(Table, SnmpFirmwareText,
                         ::testing::Values(FirmwareCase{"\"V123\"", "Main V1.23"}, FirmwareCase{"105", "Main V1.05"},
                                           FirmwareCase{"no digits", "Main V0.00"}, FirmwareCase{"", "Main V0.00"},
                                           FirmwareCase{"7", "Main V0.07"}, FirmwareCase{"1200", "Main V12.00"},
                                           FirmwareCase{"HX \"V210\" build 7", "Main V2.10"},
                                           FirmwareCase{"\"V\"", "Main V0.00"},  // nothing after the V
                                           FirmwareCase{"\"V123", "Main V0.00"}, // no closing quote: text kept
                                           FirmwareCase{"\"V5\"", "Main V0.05"}, FirmwareCase{"12abc", "Main V0.12"},
                                           FirmwareCase{"99999999999999", "Main V21474836.47"}), // held to 32 bits
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// A named reply, and whether HTTPS support is expected from it.
struct FeatureCase {
    const char* name;
    std::vector<uint8_t> bytes;
    bool supported;
};
void PrintTo(const FeatureCase& c, std::ostream* os) { *os << c.name; }

class SnmpFeatureList : public ::testing::TestWithParam<FeatureCase> {};

TEST_P(SnmpFeatureList, HttpsItemDecides)
{
    const FeatureCase& c = GetParam();
    // Exactly the reply's bytes, in a buffer of their own size, so a read past the
    // end shows under the address sanitizer.
    std::vector<uint8_t> exact(c.bytes);
    // An empty reply passes null with size zero, so the null path is tested and not just a pointer
    // to zero bytes.
    EXPECT_EQ(c.supported, FeatureListSupportsHttps(exact.empty() ? nullptr : exact.data(), exact.size()));
}

// The cases read the list as items of an id byte, a length byte and that many value bytes. The
// first 0x0B item decides, and only a value equal to 1 counts. The value is read big-endian over
// any length, so {0x01,0x00} is 256 and false. A 0xFF id ends the list. A missing length byte or a
// value running past the end gives false. In SkipsLongItem, item 0x05 of length 3 swallows the
// first 0x0B 0x01 0x01, so only the later item is read.
INSTANTIATE_TEST_SUITE_P(
    Table, SnmpFeatureList,
    ::testing::Values(FeatureCase{"OtherThenHttpsOne", {0x01, 0x01, 0x00, 0x0B, 0x01, 0x01}, true},
                      FeatureCase{"HttpsTwo", {0x0B, 0x01, 0x02}, false},
                      FeatureCase{"EndMarkBeforeHttps", {0xFF, 0x00, 0x0B, 0x01, 0x01}, false},
                      FeatureCase{"TwoByteValueOne", {0x0B, 0x02, 0x00, 0x01}, true},
                      FeatureCase{"TwoByteValue256", {0x0B, 0x02, 0x01, 0x00}, false},
                      FeatureCase{"LongValueOne", {0x0B, 0x05, 0, 0, 0, 0, 1}, true},
                      FeatureCase{"ZeroLengthIsZero", {0x0B, 0x00}, false}, FeatureCase{"Empty", {}, false},
                      FeatureCase{"NoHttpsItem", {0x01, 0x01, 0x01, 0x02, 0x00}, false},
                      FeatureCase{"SkipsLongItem", {0x05, 0x03, 0x0B, 0x01, 0x01, 0x0B, 0x01, 0x01}, true},
                      FeatureCase{"HttpsValueRunsPastEnd", {0x0B, 0x03, 0x00, 0x01}, false},
                      FeatureCase{"LengthByteMissing", {0x01, 0x01, 0x00, 0x0B}, false},
                      FeatureCase{"OtherItemRunsPastEnd", {0x01, 0xFF, 0x0B, 0x01, 0x01}, false},
                      FeatureCase{"FirstHttpsItemWins", {0x0B, 0x01, 0x00, 0x0B, 0x01, 0x01}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SnmpModeFlags, OneCharacterPerBitFromTheTop)
{
    // Thirty-two characters are written, most significant bit first: 5 is binary 101, so 29 zeros
    // come before "101".
    EXPECT_EQ(std::string(29, '0') + "101", ModeFlagsText(5));
    EXPECT_EQ(std::string(32, '0'), ModeFlagsText(0));
    EXPECT_EQ(std::string(32, '1'), ModeFlagsText(0xFFFFFFFFu));
    EXPECT_EQ("10000000000000000000000000000001", ModeFlagsText(0x80000001u));
}

TEST(SnmpTextBytes, StopsAtZeroOrAtTheEnd)
{
    const uint8_t withZero[] = {'a', 'b', 0, 'c'};
    EXPECT_EQ("ab", SnmpText(withZero, sizeof withZero));
    const uint8_t noZero[] = {'x', 'y', 'z'};
    EXPECT_EQ("xyz", SnmpText(noZero, sizeof noZero));
    // A null pointer gives empty text even when a nonzero size is passed.
    EXPECT_EQ("", SnmpText(nullptr, 5));
}

} // namespace

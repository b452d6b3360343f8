// The typed getters of CMyIniFile: scanning rules, defaults and the cut-off lengths.
#include "core/ConverterState.h"
#include "core/MyIniFile.h"

#include "Files.h"
#include "TempFolder.h"
#include "Utf16.h"
#include "platform/text/IniFile.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// Writes the values below as one [T] section and opens it in SetUp, so every test reads the same
// profile.
class MyIniFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string text = "[T]\n";
        for (const auto& [key, value] : values) text += key + "=" + value + "\n";
        cnvtest::WriteText(dir.File("layout.lyf"), text);
        // The first argument is the file actually read, and the second is the source path from
        // which GetFileFolder is taken.
        ini = CMyIniFile(dir.WideFile("layout.lyf"), u"C:\\in\\layout.lyf");
    }
    // The paths set by a constructor are shared by every reader, so they are reset to keep one
    // test from seeing another's.
    void TearDown() override { ResetConverterState(); }

    // Keys are named after the getter they exercise: N for decimal, H for hex, R for rectangles
    // and P for pairs.
    const std::vector<std::pair<std::string, std::string>> values = {
        {"N12abc", "12abc"},
        {"Nabc", "abc"},
        {"Nneg", "  -7"},
        {"Nplus", "+5"},
        {"Nbig", "99999999999"},
        {"Nsmall", "-99999999999"},
        {"Nempty", ""},
        {"Nblank", "\" \""},
        {"H1f", "1F"},
        {"H0x", "0x1f"},
        {"Hg", "g"},
        {"Hall", "FFFFFFFF"},
        {"Hneg", "-1"},
        {"Rfull", "1,2,3,4"},
        {"Rspaces", " 1, 2, 3, 4 x"},
        {"Rgap", "1 ,2,3,4"},
        {"Rtwo", "5,6"},
        {"Pfull", "10,20"},
        {"Pone", "10"},
    };
    cnvtest::TempFolder dir{"cnvtext-"};
    CMyIniFile ini;
};

TEST_F(MyIniFileTest, IntegersScanAsDecimalOrHex)
{
    struct IntCase {
        const char16_t* key;
        bool hex;
        bool ok;
        int32_t value; // what the integer holds afterwards (it starts at 42)
    };
    // A missing key returns true with 0. Leading digits are taken and the rest ignored, so 12abc
    // gives 12 in decimal and 0x12abc in hex. No digits at all return false and leave 42.
    // Out-of-range decimals clamp to the int32 limits, and FFFFFFFF wraps to -1.
    const IntCase cases[] = {
        {u"Missing", false, true, 0},
        {u"N12abc", false, true, 12},
        {u"Nabc", false, false, 42},
        {u"Nneg", false, true, -7},
        {u"Nplus", false, true, 5},
        {u"Nbig", false, true, INT32_MAX},
        {u"Nsmall", false, true, INT32_MIN},
        {u"Nempty", false, false, 42},
        {u"Nblank", false, false, 42},
        {u"Missing", true, true, 0},
        {u"H1f", true, true, 31},
        {u"H0x", true, true, 31},
        {u"Hg", true, false, 42},
        {u"Hall", true, true, -1},
        {u"Hneg", true, true, -1},
        {u"N12abc", true, true, 0x12abc},
    };
    for (const auto& c : cases) {
        // Starting at 42 shows whether a failed scan leaves the integer untouched.
        int32_t value = 42;
        const bool ok = c.hex ? ini.GetHex(u"T", c.key, value) : ini.GetInt(u"T", c.key, value);
        EXPECT_EQ(ok, c.ok) << cnvtest::Utf8(c.key) << (c.hex ? " hex" : "");
        EXPECT_EQ(value, c.value) << cnvtest::Utf8(c.key) << (c.hex ? " hex" : "");
    }
}

TEST_F(MyIniFileTest, RectanglesAndPairsStoreWhatScanned)
{
    struct RectCase {
        const char16_t* key;
        bool ok;
        std::array<int32_t, 4> rect;
    };
    // A missing key fills all four with 9999 and returns true. Otherwise numbers are scanned in
    // order, blanks before a number are skipped and text after the fourth is ignored. A scan that
    // stops early keeps the numbers it got and fails, as 1 ,2 stops at the blank before the comma.
    const RectCase rects[] = {
        {u"Missing", true, {9999, 9999, 9999, 9999}},
        {u"Rfull", true, {1, 2, 3, 4}},
        {u"Rspaces", true, {1, 2, 3, 4}},
        {u"Rgap", false, {1, -1, -1, -1}},
        {u"Rtwo", false, {5, 6, -1, -1}},
        {u"Nabc", false, {-1, -1, -1, -1}},
    };
    for (const auto& c : rects) {
        std::array<int32_t, 4> rect = {-1, -1, -1, -1};
        EXPECT_EQ(ini.GetRect(u"T", c.key, rect.data()), c.ok) << cnvtest::Utf8(c.key);
        EXPECT_EQ(rect, c.rect) << cnvtest::Utf8(c.key);
    }

    struct PairCase {
        const char16_t* key;
        bool ok;
        int32_t first;
        int32_t second;
    };
    // Pairs follow the same rule, so Pone fills only the second integer, with 10, and fails.
    const PairCase pairs[] = {
        {u"Missing", true, 9999, 9999},
        {u"Pfull", true, 20, 10}, // the first number goes to the second integer
        {u"Pone", false, -1, 10},
        {u"Nabc", false, -1, -1},
    };
    for (const auto& c : pairs) {
        int32_t first = -1, second = -1;
        EXPECT_EQ(ini.GetPair(u"T", c.key, first, second), c.ok) << cnvtest::Utf8(c.key);
        EXPECT_EQ(first, c.first) << cnvtest::Utf8(c.key);
        EXPECT_EQ(second, c.second) << cnvtest::Utf8(c.key);
    }
}

TEST_F(MyIniFileTest, StringGettersFailAtTheirCutOffsButHandOutTheValue)
{
    struct LengthCase {
        const char* key;
        size_t length;
        bool ok;
        size_t handedOut;
    };
    // Text and Data succeed up to 1021 characters and hand out at most 1023. Other names succeed
    // up to 997 and hand out at most 999. An empty value fails.
    const LengthCase cases[] = {
        {"Text", 1021, true, 1021},  {"Text", 1022, false, 1022}, {"Text", 1023, false, 1023},
        {"Text", 1100, false, 1023}, {"Data", 1021, true, 1021},  {"Data", 1022, false, 1022},
        {"Name", 997, true, 997},    {"Name", 998, false, 998},   {"Name", 1200, false, 999},
        {"text", 998, false, 998}, // another case of the name is not the long key
        {"Name", 0, false, 0},
    };
    for (const auto& c : cases) {
        const std::string value(c.length, 'v');
        cnvtest::WriteText(dir.File("long.lyf"), "[S]\n" + std::string(c.key) + "=" + value + "\n");
        // The profile cache is dropped so that the rewritten file is read again.
        platform::ForgetProfileCache();
        CMyIniFile reader(dir.WideFile("long.lyf"), dir.WideFile("long.lyf"));
        std::u16string got;
        EXPECT_EQ(reader.GetString(u"S", platform::Utf8ToUtf16(c.key), got), c.ok) << c.key << " " << c.length;
        EXPECT_EQ(got.size(), c.handedOut) << c.key << " " << c.length;
    }

    struct ReadCase {
        size_t length;
        bool ok;
        size_t handedOut;
    };
    // ReadString succeeds up to 257 characters and hands out at most 259.
    for (const ReadCase& c :
         {ReadCase{257, true, 257}, ReadCase{258, false, 258}, ReadCase{259, false, 259}, ReadCase{300, false, 259}}) {
        cnvtest::WriteText(dir.File("read.lyf"), "[S]\nK=" + std::string(c.length, 'r') + "\n");
        platform::ForgetProfileCache();
        CMyIniFile reader(dir.WideFile("read.lyf"), u"");
        std::u16string got;
        EXPECT_EQ(reader.ReadString(u"S", u"K", u"", got), c.ok) << c.length;
        EXPECT_EQ(got.size(), c.handedOut) << c.length;
    }
    // A missing key reads its default.
    std::u16string got;
    EXPECT_TRUE(ini.ReadString(u"T", u"Missing", u"fallback", got));
    EXPECT_EQ(got, u"fallback");
}

TEST_F(MyIniFileTest, PathsAreSharedByEveryReader)
{
    CMyIniFile later; // reads what the last constructor with paths set
    int32_t value = 0;
    // later never named a file, yet it reads Nplus as 5 from the profile opened in SetUp.
    EXPECT_TRUE(later.GetInt(u"T", u"Nplus", value));
    EXPECT_EQ(value, 5);
    EXPECT_EQ(CMyIniFile::ProfilePath(), dir.WideFile("layout.lyf"));

    struct FolderCase {
        const char16_t* source;
        const char16_t* folder;
    };
    const FolderCase cases[] = {
        {u"C:\\in\\layout.lyf", u"C:\\in\\"},
        {u"/home/user/labels/a.lyf", u"/home/user/labels/"},
        {u"mixed\\dir/a.lyf", u"mixed\\dir/"},
        {u"layout.lyf", u""},
        {u"C:layout.lyf", u"C:"},
    };
    // Each new reader replaces the shared source path, so later's folder follows it. The folder is
    // everything up to and including the last slash, backslash or colon, or nothing when there is
    // none.
    for (const auto& c : cases) {
        CMyIniFile reader(dir.WideFile("layout.lyf"), c.source);
        EXPECT_EQ(later.GetFileFolder(), c.folder) << cnvtest::Utf8(c.source);
    }
}

} // namespace

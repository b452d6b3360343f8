// The code maps of the two forms and the names that follow from a profile. (The
// relations between R, H, L, C and the row buffer are checked when compiling.)
#include "profiles/BuildProfileTable.h"

#include "platform/process/ModuleName.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

TEST(BuildProfileTest, CodeMapsOfBothForms)
{
    struct Case {
        int32_t value;
        int32_t width200, width300;
        int32_t size200, size300;
        int32_t size10At200, size10At300;
    };
    const Case cases[] = {
        {6, 2, 2, 3, 3, 2, 2},  {8, 2, 3, 2, 3, 2, 3},   {12, 3, 4, 3, 5, 3, 5}, {16, 4, 6, 4, 6, 4, 6},
        {20, 2, 3, 5, 8, 3, 3}, {24, 2, 3, 7, 10, 3, 3}, {0, 2, 3, 3, 3, 3, 3},  {-1, 2, 3, 3, 3, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(c.width200, WidthCode(CodeMapForm::Dpi200, c.value));
        EXPECT_EQ(c.width300, WidthCode(CodeMapForm::Dpi300, c.value));
        EXPECT_EQ(c.size200, SizeCode(CodeMapForm::Dpi200, c.value));
        EXPECT_EQ(c.size300, SizeCode(CodeMapForm::Dpi300, c.value));
        EXPECT_EQ(c.size10At200, SizeCode10(CodeMapForm::Dpi200, c.value));
        EXPECT_EQ(c.size10At300, SizeCode10(CodeMapForm::Dpi300, c.value));
    }
    // Width 12 of a 1D barcode in a 200 dpi and a 300 dpi build.
    EXPECT_EQ(3, WidthCode(kBuildProfiles[ProfileIndex(u"4536")].codeMaps, 12));
    EXPECT_EQ(4, WidthCode(kBuildProfiles[ProfileIndex(u"4436")].codeMaps, 12));
}

TEST(BuildProfileTest, NamesFollowFromTheCodes)
{
    for (const BuildProfile& p : kBuildProfiles) {
        SCOPED_TRACE(std::string(p.deliverableName));
        // The file the program's loader asks for: qtrn%02x%02x of model, series code.
        char expected[32];
        std::snprintf(expected, sizeof expected, "qtrn%02x%02x.so", p.modelCode, p.seriesCode);
        std::string lower(p.deliverableName);
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(expected, platform::ModuleFileName(lower + ".dll"));
    }
    EXPECT_EQ(u"TQt4537a.bin", ModelDataFileName(kBuildProfiles[0], true));
    EXPECT_EQ(u"TQt4637.bin", ModelDataFileName(kBuildProfiles[ProfileIndex(u"4637")], false));
    EXPECT_EQ(kBuildProfiles.size(), ProfileIndex(u"4538"));
}

} // namespace

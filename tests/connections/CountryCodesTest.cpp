// The country names of the country-code query. Every expected text is written
// out by hand.
#include <gtest/gtest.h>

#include <string>

#include "connections/CountryCodes.h"

namespace {

TEST(ResultFormatting, CountryCodes)
{
    const struct {
        char code;
        const char* name;
    } cases[] = {{'0', "USA"}, {'1', "JPN"}, {'2', "CHN"}, {'3', "KOR"}, {'4', "TWN"}, {'5', "RUS"},
                 {'6', "THA"}, {'7', "VNM"}, {'8', "ARE"}, {'9', "9"},   {'A', "A"}};
    for (const auto& c : cases) EXPECT_EQ(GetCountryCodeString(c.code), c.name) << c.code;
    EXPECT_EQ(GetCountryCodeString('\0'), std::string(1, '\0'));
}

} // namespace

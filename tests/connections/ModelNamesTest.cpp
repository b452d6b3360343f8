// The model-name table. // Expected values are written out by hand from the layouts, never derived from
// the code under test.
#include <gtest/gtest.h>

#include <string>

#include "connections/ModelNames.h"

namespace {

struct ModelCase {
    char series;
    char model;
    int32_t result;
    const char* name; // expected name; null: left as it was
};

const ModelCase kModelCases[] = {
    {'7', 'E', -1, "Tarvell HX-5170K"},
    {'7', 'F', -1, "Tarvell HX-5190KL"},
    {'6', 'C', -1, "Tarvell WN-614"},
    {'6', 'D', -1, "Tarvell WN-615"},
    {'6', 'E', -1, "Tarvell WN-654"},
    {'6', 'F', -1, "Tarvell WN-655"},
    {'6', 'G', -1, "Tarvell WN-675"},
    {'7', 'G', 0, nullptr},
    {'E', '7', 0, nullptr},
    {'e', '7', 0, nullptr},
    {'7', 'e', 0, nullptr},
    {0, 0, 0, nullptr},
};

TEST(ModelNamesTest, LooksUpSeriesAndModelTogether)
{
    for (const ModelCase& c : kModelCases) {
        std::string name = "previous";
        EXPECT_EQ(GetDeviceNameFromCode(c.series, c.model, &name), c.result) << c.series << c.model;
        EXPECT_EQ(name, c.name ? c.name : "previous") << c.series << c.model;
    }
    EXPECT_EQ(GetDeviceNameFromCode('7', 'E', nullptr), 0);
}

} // namespace

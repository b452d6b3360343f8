#pragma once
// The objects' fixture in a 300 dpi build of the second family, with the converter's
// state as after loading.
#include "ObjectsTestSupport.h"

#include "profiles/BuildProfile.h"

#include <gtest/gtest.h>

namespace objtest {

class HighResolutionFixture : public ObjectsFixture {
protected:
    void SetUp() override
    {
        ObjectsFixture::SetUp();
        CCnvChar::State() = {}; // the character codes as after loading, not the objects' 1252
        ASSERT_EQ(300, ActiveProfile().resolution);
        ASSERT_TRUE(ActiveProfile().IsSecondFamily());
    }
};

} // namespace objtest

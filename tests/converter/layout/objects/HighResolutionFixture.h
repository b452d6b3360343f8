#pragma once
// The objects' fixture in a 300 dpi build of the second family, with the converter's
// state as after loading.
#include "ObjectsTestSupport.h"

#include "frame/ConverterReset.h"
#include "profiles/BuildProfile.h"

#include <gtest/gtest.h>

namespace objtest {

class HighResolutionFixture : public ObjectsFixture {
protected:
    void SetUp() override
    {
        ObjectsFixture::SetUp();
        ResetConverterState(); // as after loading: the character codes know the build's family
        ASSERT_EQ(300, ActiveProfile().resolution);
        ASSERT_TRUE(ActiveProfile().IsSecondFamily());
    }
};

} // namespace objtest

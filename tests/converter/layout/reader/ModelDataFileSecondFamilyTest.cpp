// The initialisation in a second-family build (QTRN4336): no model data file is
// read, so the paper table stays empty.
#include "LayoutTestSupport.h"

#include "core/ConverterState.h"
#include "layout/reader/PaperTbl.h"

#include "converter/api/ConverterExports.h"

#include <gtest/gtest.h>

namespace {

using ModelDataFileSecondFamilyTest = lyftest::LayoutFixture;

TEST_F(ModelDataFileSecondFamilyTest, InitializationReadsNoModelDataFiles)
{
    ResetConverterState();
    const lyftest::SystemImageFolder system(dir.Path());
    const lyftest::Bytes file = lyftest::ModelFile(lyftest::Papers({1, 2}));
    for (const char* name : {"TQt4336a.bin", "TQt4336.bin", "3/TQt4336a.bin", "3/TQt4336.bin"})
        ASSERT_NO_FATAL_FAILURE(system.AddDriverFile(name, file));

    EXPECT_EQ(1, InitializeW(u"4336"));
    EXPECT_EQ(0, CPaperTbl::GetEntryCount());
    ResetConverterState();
}

} // namespace

// The program loads the printer's converter build for a CSV database and unloads it
// after the conversion. Run as it is, with nothing preloaded, it must end cleanly:
// in a sanitizer build no leak report may follow the unload of the build.
#include <gtest/gtest.h>

#include <string>

#include "TargetE2ETest.h"

namespace e2e {
namespace {

using SaveAfterUnloadE2ETest = TargetE2ETest;

TEST_F(SaveAfterUnloadE2ETest, ACsvConvertedThroughTheBuildLeavesNoLeakReport)
{
    ASSERT_FALSE(Root().GetEnv("LD_PRELOAD").has_value());
    StartPrinter();
    CopyProgramFolder();
    const std::string path = WriteData("items.csv", "a,b\n1,2\n");

    const harness::RunResult run = RunOn(Channel::Address, {"/save_rpk:" + path});
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "Prepairing RPK file.\nSucceeded.\n");
    EXPECT_EQ(run.err.find("LeakSanitizer"), std::string::npos) << run.err;
}

} // namespace
} // namespace e2e

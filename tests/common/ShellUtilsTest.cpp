#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UtilitiesFixture.h"
#include "common/ShellUtils.h"
#include "platform/Spawn.h"
#include "platform/Spooler.h"

namespace {

class ShellUtilsTest : public UtilitiesTest {
protected:
    std::vector<std::vector<std::string>> started_;
    std::unique_ptr<platform::ScopedSpawnHook> hook_;

    void SetUp() override
    {
        UtilitiesTest::SetUp();
        hook_ = std::make_unique<platform::ScopedSpawnHook>([this](const std::vector<std::string>& argv) {
            started_.push_back(argv);
            return true;
        });
    }
    void TearDown() override
    {
        hook_.reset();
        UtilitiesTest::TearDown();
    }
};

TEST_F(ShellUtilsTest, WebPageOpensTheHostAsOneArgument)
{
    OpenPrinterWebPage("10.0.0.5");
    OpenPrinterWebPage("host name;rm -rf ~");
    ASSERT_EQ(started_.size(), 2u);
    EXPECT_EQ(started_[0], (std::vector<std::string>{"xdg-open", "http://10.0.0.5"}));
    EXPECT_EQ(started_[1], (std::vector<std::string>{"xdg-open", "http://host name;rm -rf ~"}));
}

TEST_F(ShellUtilsTest, OverlongOrEmptyTextsOpenNothing)
{
    OpenPrinterWebPage(std::string(512, 'h')); // "http://" + 512 = 519: still fits
    OpenPrinterWebPage(std::string(513, 'h'));
    OpenPrinterWebPage("");
    OpenPrinterQueueWindow("");
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_EQ(started_[0][1].size(), 519u);
}

TEST_F(ShellUtilsTest, QueueWindowShowsTheQueuesSpoolFile)
{
    OpenPrinterQueueWindow("Label 1");
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_EQ(started_[0], (std::vector<std::string>{"xdg-open", platform::Spooler::SpoolFilePath("Label 1")}));
    EXPECT_EQ(started_[0][1].rfind(Root().SystemDir(), 0), 0u) << started_[0][1];
}

} // namespace

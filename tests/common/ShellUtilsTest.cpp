/*
 * Checks the argument lists that OpenPrinterWebPage and OpenPrinterQueueWindow pass to the spawn
 * hook. The fixture installs a platform::ScopedSpawnHook whose callback appends each argv to
 * started_, and each test reads started_ after its calls and compares whole argument vectors. A
 * page address goes out as one argument however it reads, and overlong or empty text spawns
 * nothing. A queue listed in the registry only prints a notice to stderr. A queue served by a
 * local test cupsd opens its printer page, with the queue name percent-encoded.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Cupsd.h"
#include "UtilitiesFixture.h"
#include "common/ShellUtils.h"
#include "platform/devices/CupsQueues.h"
#include "platform/process/Spawn.h"
#include "platform/devices/Spooler.h"

namespace {

class ShellUtilsTest : public UtilitiesTest {
protected:
    std::vector<std::vector<std::string>> started_;
    std::unique_ptr<platform::ScopedSpawnHook> hook_;

    void SetUp() override
    {
        UtilitiesTest::SetUp();
        // The callback stores each argv whole, so a test sees exactly which words were passed and
        // how they were split; it returns true for every call.
        hook_ = std::make_unique<platform::ScopedSpawnHook>([this](const std::vector<std::string>& argv) {
            started_.push_back(argv);
            return true;
        });
    }
    void TearDown() override
    {
        // The hook's lambda captures this, so the hook is released before the base teardown runs.
        hook_.reset();
        UtilitiesTest::TearDown();
    }
};

TEST_F(ShellUtilsTest, WebPageOpensTheHostAsOneArgument)
{
    OpenPrinterWebPage("10.0.0.5");
    // A name with a blank and a semicolon still ends up as one argument after the scheme prefix,
    // with nothing split at the blank.
    OpenPrinterWebPage("host name;rm -rf ~");
    ASSERT_EQ(started_.size(), 2u);
    EXPECT_EQ(started_[0], (std::vector<std::string>{"xdg-open", "http://10.0.0.5"}));
    EXPECT_EQ(started_[1], (std::vector<std::string>{"xdg-open", "http://host name;rm -rf ~"}));
}

TEST_F(ShellUtilsTest, OverlongOrEmptyTextsOpenNothing)
{
    OpenPrinterWebPage(std::string(512, 'h')); // "http://" + 512 = 519: still fits
    // 513 characters make a 520-character address, one more than is accepted. This call and the
    // two empty ones add nothing, so started_ ends with only the 519-character entry.
    OpenPrinterWebPage(std::string(513, 'h'));
    OpenPrinterWebPage("");
    OpenPrinterQueueWindow("");
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_EQ(started_[0][1].size(), 519u);
}

// The spool file lies in a folder every user writes into: whatever is at its name
// (another user's link to any file, say) is never handed to the opener.
TEST_F(ShellUtilsTest, AQueueOfTheRegistryFileOpensNothing)
{
    WriteMachineHive(
        "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Label 1]\n"
        "\"Port\"=\"USB001\"\n\n");
    const std::string spoolFile = platform::Spooler::SpoolFilePath("Label 1");
    const std::string elsewhere = Root().PathOf("elsewhere.txt");
    Root().WriteFile(elsewhere, "someone's file");
    const struct {
        const char* what;
        std::function<void()> plant;
    } cases[] = {
        {"no spool file", [] {}},
        {"a spool file", [&] { Root().WriteFile(spoolFile, "jobs"); }},
        {"a link at the spool file's name", [&] { ASSERT_EQ(::symlink(elsewhere.c_str(), spoolFile.c_str()), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // std::remove unlinks a link itself, not its target, so each case starts with nothing at
        // the spool name.
        std::remove(spoolFile.c_str());
        c.plant();
        started_.clear();
        // The exact name, the same name in another case and an unknown name must all print the
        // same notice and start nothing.
        for (const char* queue : {"Label 1", "label 1", "Not installed"}) {
            testing::internal::CaptureStderr();
            OpenPrinterQueueWindow(queue);
            EXPECT_EQ(
                testing::internal::GetCapturedStderr(),
                std::string("Zentag: print queue \"") + queue + "\": no window shows its state here; nothing opened\n");
        }
        // The streamed message indexes started_ only when the expectation fails, that is, when
        // started_ holds an entry.
        EXPECT_TRUE(started_.empty()) << started_[0][1];
    }
    EXPECT_EQ(Root().ReadFile(elsewhere), "someone's file");
}

TEST_F(ShellUtilsTest, ACupsQueueOpensItsPageOnTheLocalServer)
{
    ASSERT_TRUE(harness::Cupsd::Installed()) << harness::Cupsd::kMissing;
    harness::Cupsd cupsd;
    ASSERT_TRUE(cupsd.Running());
    // Points CUPS clients at the test daemon's socket; the overwrite flag 1 replaces any value
    // already set.
    ASSERT_EQ(::setenv("CUPS_SERVER", cupsd.Socket().c_str(), 1), 0);
    ASSERT_TRUE(cupsd.AddQueue("Label_2+x", "socket://127.0.0.1:9100"));
    // Called before the lookup and again after it, so the lookup comes after AddQueue with the
    // list forgotten, and the list is forgotten again for later tests.
    platform::ForgetCupsQueues();
    OpenPrinterQueueWindow("Label_2+x");
    platform::ForgetCupsQueues();
    ASSERT_EQ(started_.size(), 1u);
    // The plus sign in the queue name becomes %2B, while the underscore stays as it is.
    EXPECT_EQ(started_[0], (std::vector<std::string>{"xdg-open", "http://localhost:631/printers/Label_2%2Bx"}));
}

} // namespace

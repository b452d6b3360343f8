/*
 * Checks that the wrapper's Open retries a failed open, pausing 100 ms on the program clock each
 * time, until the time limit runs out. The clocks are swapped in through a scoped override, so no
 * real time passes. ScriptedClock advances its time by each requested sleep and runs an action
 * once a set moment is reached; that is how a file appears during the retries. Reopening and the
 * refusal of folders and empty modes are covered too.
 */
#include <gtest/gtest.h>

#include <functional>

#include "UtilitiesFixture.h"
#include "frontend/FileWrapper.h"
#include "platform/Clock.h"

namespace {

// A fake clock that runs an action once program time has reached a moment.
class ScriptedClock : public platform::IClock {
public:
    ScriptedClock(uint64_t at, std::function<void()> action) : at_(at), action_(std::move(action)) {}
    uint64_t NowMs() override { return now_; }
    // Time moves only here, so a run's time equals the sum of its pauses; the action runs once and
    // is then cleared.
    void SleepMs(uint32_t ms) override
    {
        ++sleeps_;
        now_ += ms;
        if (action_ && now_ >= at_) {
            action_();
            action_ = nullptr;
        }
    }
    int sleeps_ = 0;
    uint64_t now_ = 0;

private:
    uint64_t at_;
    std::function<void()> action_;
};

using FileWrapperTest = UtilitiesTest;

TEST_F(FileWrapperTest, RetriesEveryHundredMillisecondsUntilTheTimeLimit)
{
    struct Case {
        uint32_t timeoutMs;
        int tries;  // each failed try is followed by one pause
    } cases[] = {{0, 1}, {100, 1}, {101, 2}, {5000, 50}};
    for (const Case& c : cases) {
        platform::FakeClock clock(0);
        platform::ScopedClockOverride use(clock);
        CFileWrapper file;
        EXPECT_FALSE(file.Open(Root().PathOf("missing.rpk"), c.timeoutMs, "rb"));
        EXPECT_EQ(clock.Sleeps(), std::vector<uint32_t>(static_cast<size_t>(c.tries), 100u)) << c.timeoutMs;
        EXPECT_EQ(file.GetFile(), nullptr);
        EXPECT_EQ(file.GetPath(), Root().PathOf("missing.rpk"));
    }
}

TEST_F(FileWrapperTest, SucceedsAtTheFirstTryAfterTheFileBecomesAvailable)
{
    std::string path = Root().PathOf("late.rpk");
    ScriptedClock clock(1000, [&] { Root().WriteFile("late.rpk", "data"); });
    platform::ScopedClockOverride use(clock);
    CFileWrapper file;
    ASSERT_TRUE(file.Open(path, 5000, "rb"));
    // The tenth pause brings the time to 1000 and writes the file, so the next try opens it after
    // exactly 10 sleeps.
    EXPECT_EQ(clock.sleeps_, 10);
    char buffer[8] = {};
    EXPECT_EQ(fread(buffer, 1, sizeof buffer, file.GetFile()), 4u);
    EXPECT_STREQ(buffer, "data");
}

TEST_F(FileWrapperTest, ReopeningClosesTheFirstFileAndFoldersNeverOpen)
{
    platform::FakeClock clock(0);
    platform::ScopedClockOverride use(clock);
    Root().WriteFile("a.txt", "a");
    CFileWrapper file;
    ASSERT_TRUE(file.Open(Root().PathOf("a.txt"), 0, "rb"));
    ASSERT_TRUE(file.Open(Root().PathOf("b.txt"), 0, "w"));
    fputs("written", file.GetFile());
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(Root().ReadFile("b.txt"), "written");
    EXPECT_TRUE(clock.Sleeps().empty());

    // A folder path and an empty mode both fail to open.
    EXPECT_FALSE(file.Open(Root().Path(), 0, "rb"));
    EXPECT_FALSE(file.Open(Root().PathOf("a.txt"), 0, ""));
}

} // namespace

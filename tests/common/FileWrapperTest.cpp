/*
 * These tests cover CFileWrapper, which opens a path with an fopen-style mode and, while the open
 * fails, pauses 100 ms on the program clock until a time limit is used up.
 * platform::ScopedClockOverride swaps in either a platform::FakeClock, whose recorded sleeps count
 * the failed tries, or the ScriptedClock below, which makes a file appear partway through the
 * wait. Other cases check that only regular files open, that a named pipe is refused without
 * blocking, and how the write, append and update modes change a file.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "UtilitiesFixture.h"
#include "common/FileUtils.h"
#include "common/FileWrapper.h"
#include "platform/process/Clock.h"

namespace {

// A fake clock that runs an action once program time has reached a moment.
class ScriptedClock : public platform::IClock {
public:
    ScriptedClock(uint64_t at, std::function<void()> action) : at_(at), action_(std::move(action)) {}
    uint64_t NowMs() override { return now_; }
    // Time moves only when the code under test sleeps. The action fires in the sleep that brings
    // now_ to at_ or past it, and clearing it keeps it from firing twice.
    void SleepMs(uint32_t ms) override
    {
        ++sleeps_;
        now_ += ms;
        if (action_ && now_ >= at_) {
            action_();
            action_ = nullptr;
        }
    }
    // These are public so a test can read the pause count and the simulated time.
    int sleeps_ = 0;
    uint64_t now_ = 0;

private:
    uint64_t at_;
    std::function<void()> action_;
};

using FileWrapperTest = UtilitiesTest;

// Retrying stops once the total pause reaches the limit, so the last pause gets no further try.
// With 101 ms, the first pause totals 100, which is still short, so a second try and pause follow.
// With 100 ms, one pause already reaches the limit. A limit of 0 still makes one try and one
// pause, and 5000 ms gives 50.
TEST_F(FileWrapperTest, RetriesEveryHundredMillisecondsUntilTheTimeLimit)
{
    struct Case {
        uint32_t timeoutMs;
        int tries; // each failed try is followed by one pause
    } cases[] = {{0, 1}, {100, 1}, {101, 2}, {5000, 50}};
    for (const Case& c : cases) {
        platform::FakeClock clock(0);
        platform::ScopedClockOverride use(clock);
        CFileWrapper file;
        EXPECT_FALSE(file.Open(Root().PathOf("missing.rpk"), c.timeoutMs, "rb"));
        EXPECT_EQ(clock.Sleeps(), std::vector<uint32_t>(static_cast<size_t>(c.tries), 100u)) << c.timeoutMs;
        EXPECT_EQ(file.GetFile(), nullptr);
        // After a failure the handle is null, but the requested path is kept.
        EXPECT_EQ(file.GetPath(), Root().PathOf("missing.rpk"));
    }
}

// The file appears in the tenth sleep, when the clock reaches 1000 ms, and the next try opens it.
// So exactly 10 pauses are taken out of the 5000 ms allowed.
TEST_F(FileWrapperTest, SucceedsAtTheFirstTryAfterTheFileBecomesAvailable)
{
    std::string path = Root().PathOf("late.rpk");
    ScriptedClock clock(1000, [&] { Root().WriteFile("late.rpk", "data"); });
    platform::ScopedClockOverride use(clock);
    CFileWrapper file;
    ASSERT_TRUE(file.Open(path, 5000, "rb"));
    EXPECT_EQ(clock.sleeps_, 10);
    char buffer[8] = {};
    // Four bytes land in a zeroed eight-byte buffer, so it stays NUL-terminated for EXPECT_STREQ.
    EXPECT_EQ(fread(buffer, 1, sizeof buffer, file.GetFile()), 4u);
    EXPECT_STREQ(buffer, "data");
}

// Opening again on the same object replaces the read handle on a.txt with a write handle on b.txt.
// A 0 ms limit with success means no pause at all. A folder or an empty mode fails.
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

    EXPECT_FALSE(file.Open(Root().Path(), 0, "rb"));
    EXPECT_FALSE(file.Open(Root().PathOf("a.txt"), 0, ""));
}

// Three read modes are tried on a folder, a link to a device, a regular file and a link to one.
// Only the two that end at a regular file open, and RegularFileExists and ReadTextLines give the
// same answer as the wrapper.
TEST_F(FileWrapperTest, OnlyRegularFilesOpen)
{
    platform::FakeClock clock(0);
    platform::ScopedClockOverride use(clock);
    harness::MakeDirectories(Root().PathOf("folder.rpk"));
    // /dev/null is a character device, so this link checks that the type of the link's target
    // decides.
    ASSERT_EQ(symlink("/dev/null", Root().PathOf("null.bin").c_str()), 0);
    Root().WriteFile("real.csv", "a.bin\n");
    ASSERT_EQ(symlink(Root().PathOf("real.csv").c_str(), Root().PathOf("link.csv").c_str()), 0);

    const struct {
        const char* name;
        bool regular;
    } cases[] = {
        {"folder.rpk", false},
        {"null.bin", false},
        {"real.csv", true},
        {"link.csv", true},
    };
    for (const auto& c : cases) {
        const std::string path = Root().PathOf(c.name);
        for (const char* mode : {"rb", "r", "r+b"}) {
            CFileWrapper file;
            EXPECT_EQ(file.Open(path, 0, mode), c.regular) << c.name << " " << mode;
        }
        EXPECT_EQ(RegularFileExists(path), c.regular) << c.name;
        EXPECT_EQ(ReadTextLines(path), c.regular ? std::vector<std::string>{"a.bin"} : std::vector<std::string>{})
            << c.name;
    }
}

TEST_F(FileWrapperTest, NamedPipeIsRefusedWithoutWaitingForAWriter)
{
    // Nobody writes into the pipe: an open that waits for a writer never returns,
    // so the checks run in a child that an alarm ends.
    const std::string pipe = Root().PathOf("list.csv");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // EXPECT_EXIT runs the block in a child process. If an open blocks, alarm(10) kills the child
    // by signal, which fails ExitedWithCode(0) instead of hanging the suite. Exit code 0 means the
    // read open, the write open, the existence check and the line read all refused the pipe.
    EXPECT_EXIT(
        {
            alarm(10);
            CFileWrapper file;
            const bool refused = !file.Open(pipe, 0, "rb") && !file.Open(pipe, 0, "wb") && !RegularFileExists(pipe) &&
                                 ReadTextLines(pipe).empty();
            _exit(refused ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Each mode starts from a file holding 'old'. 'wb' truncates it and 'a' appends. 'r+b' writes from
// the start without truncating, so 'N' replaces only the first byte, giving 'Nld'.
TEST_F(FileWrapperTest, ModesReadWriteAppendAndUpdate)
{
    platform::FakeClock clock(0);
    platform::ScopedClockOverride use(clock);
    const struct {
        const char* mode;
        const char* write;
        const char* after;
    } cases[] = {
        {"wb", "new", "new"},
        {"a", "+more", "old+more"},
        {"r+b", "N", "Nld"},
    };
    for (const auto& c : cases) {
        Root().WriteFile("f.bin", "old");
        {
            // The file is read back only after this scope ends, so the expected contents depend on
            // the wrapper's destruction having finished the write.
            CFileWrapper file;
            ASSERT_TRUE(file.Open(Root().PathOf("f.bin"), 0, c.mode)) << c.mode;
            EXPECT_GE(fputs(c.write, file.GetFile()), 0) << c.mode;
        }
        EXPECT_EQ(Root().ReadFile("f.bin"), c.after) << c.mode;
    }
    // A write mode makes a missing file; a read mode does not.
    CFileWrapper file;
    EXPECT_FALSE(file.Open(Root().PathOf("made.bin"), 0, "rb"));
    EXPECT_TRUE(file.Open(Root().PathOf("made.bin"), 0, "wb"));
    EXPECT_TRUE(RegularFileExists(Root().PathOf("made.bin")));
}

} // namespace

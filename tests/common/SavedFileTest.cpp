// Files saved for the user: where they go, that an older file of the name is
// replaced whole, the mode they get, and that a failed save leaves nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <ctime>

#include "UtilitiesFixture.h"
#include "common/SavedFile.h"

namespace {

using SavedFileTest = UtilitiesTest;

// The copy replaces a longer old file completely, so no old tail survives. saved gets the target
// path and copied is set. Only the target is left in the working folder, and nothing is written to
// the program folder.
TEST_F(SavedFileTest, ACopyReplacesTheFileOfItsNameInTheWorkingFolderAndKeepsTheSource)
{
    Root().WriteFile("out/beb1A2.rpk", "new package");
    Root().WriteFile(WorkingFolder() + "items.rpk", "old content that is longer");
    std::string saved;
    bool copied = false;
    ASSERT_TRUE(SaveFileForUser(Root().PathOf("out/beb1A2.rpk"), "items.rpk", &saved, &copied));
    EXPECT_TRUE(copied);
    EXPECT_EQ(saved, WorkingFolder() + "items.rpk");
    EXPECT_EQ(Root().ReadFile(WorkingFolder() + "items.rpk"), "new package");
    EXPECT_EQ(Root().ReadFile("out/beb1A2.rpk"), "new package");
    EXPECT_EQ(ListFolder(WorkingFolder()), (std::vector<std::string>{"items.rpk"})) << "no temporary left";
    EXPECT_TRUE(ListFolder(ProgramFolder()).empty());
    // Both output pointers may be null.
    EXPECT_TRUE(SaveFileForUser(Root().PathOf("out/beb1A2.rpk"), "items.rpk", nullptr, nullptr));
}

// The mode is 0666 minus the umask whatever the source's mode; with mask 022, for example, both
// 0600 and 0755 sources give 0644. The umask is restored before any ASSERT can end the test early.
TEST_F(SavedFileTest, TheSavedFileGetsTheUsersModeWhateverTheSourcesMode)
{
    Root().WriteFile("out/a.bin", "font");
    for (const mode_t source : {0600, 0755}) {
        for (const mode_t mask : {022, 077, 0}) {
            SCOPED_TRACE(std::to_string(source) + " " + std::to_string(mask));
            ASSERT_EQ(chmod(Root().PathOf("out/a.bin").c_str(), source), 0);
            const mode_t before = umask(mask);
            const bool ok = SaveFileForUser(Root().PathOf("out/a.bin"), "a.bin", nullptr, nullptr);
            umask(before);
            ASSERT_TRUE(ok);
            struct stat st {};
            ASSERT_EQ(stat((WorkingFolder() + "a.bin").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
        }
    }
}

TEST_F(SavedFileTest, ACopyOntoItselfTouchesNothing)
{
    Root().WriteFile(WorkingFolder() + "font.bin", "font bytes");
    // This makes the dir folder exist, so the 'dir/..' path below resolves.
    Root().WriteFile("dir/x", "");
    // When the source already is the target, whether named directly or through 'dir/..', the call
    // succeeds with copied false and leaves the file as it was.
    for (const std::string& source : {WorkingFolder() + "font.bin", Root().PathOf("dir/../work/font.bin")}) {
        bool copied = true;
        std::string saved;
        EXPECT_TRUE(SaveFileForUser(source, "font.bin", &saved, &copied)) << source;
        EXPECT_FALSE(copied) << source;
        EXPECT_EQ(saved, WorkingFolder() + "font.bin");
        EXPECT_EQ(Root().ReadFile(WorkingFolder() + "font.bin"), "font bytes") << source;
    }
}

// Every failing case (missing source, folder source, a name holding a separator, an empty name)
// returns false with copied true and saved empty, and leaves the target and the folder listing
// unchanged.
TEST_F(SavedFileTest, AFailedSaveLeavesTheTargetAsItWasAndNoTemporary)
{
    Root().WriteFile(WorkingFolder() + "a.rpk", "existing");
    Root().WriteFile("folder.rpk/inner", "");
    const struct {
        const char* what;
        std::string source;
        std::string name;
    } cases[] = {
        {"a missing source", Root().PathOf("missing/a.rpk"), "a.rpk"},
        {"a folder as source", Root().PathOf("folder.rpk"), "a.rpk"},
        {"a name with a folder", Root().PathOf("folder.rpk/inner"), "sub/a.rpk"},
        {"no name", Root().PathOf("folder.rpk/inner"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string saved;
        bool copied = false;
        EXPECT_FALSE(SaveFileForUser(c.source, c.name, &saved, &copied));
        EXPECT_TRUE(copied);
        EXPECT_TRUE(saved.empty());
        EXPECT_EQ(Root().ReadFile(WorkingFolder() + "a.rpk"), "existing");
        EXPECT_EQ(ListFolder(WorkingFolder()), (std::vector<std::string>{"a.rpk"}));
    }
}

TEST_F(SavedFileTest, ASourceThatReadsShortOfItsLengthIsNoCopy)
{
    // A system file that gives fewer bytes than its length says, as a file cut
    // while it is copied does.
    const std::string source = "/sys/devices/system/cpu/online";
    struct stat st {};
    // Skipped unless the file's stated size exceeds what a full read returns. The save must then
    // fail rather than keep the short copy.
    if (stat(source.c_str(), &st) != 0 || st.st_size <= static_cast<off_t>(Root().ReadFile(source).size()))
        GTEST_SKIP() << "no file here reads short of its length";
    Root().WriteFile(WorkingFolder() + "a.rpk", "existing");
    std::string saved;
    EXPECT_FALSE(SaveFileForUser(source, "a.rpk", &saved, nullptr));
    EXPECT_TRUE(saved.empty());
    EXPECT_EQ(Root().ReadFile(WorkingFolder() + "a.rpk"), "existing");
    EXPECT_EQ(ListFolder(WorkingFolder()), (std::vector<std::string>{"a.rpk"}));
}

// Leftover copy temporaries are removed by a later save only when old. The one dated 90 seconds
// back goes, and the fresh one, which may belong to a save still running, stays.
TEST_F(SavedFileTest, ACopyAKilledSaveLeftIsRemovedByTheNextSaveWhenStale)
{
    Root().WriteFile("out/a.rpk", "package");
    Root().WriteFile(WorkingFolder() + ".zentag-copy-Old123.part", "half a package");
    Root().WriteFile(WorkingFolder() + ".zentag-copy-New456.part", "a save going on");
    const time_t then = std::time(nullptr) - 90;
    // utimensat takes access time then modification time; both are set 90 seconds back.
    struct timespec times[2] = {{then, 0}, {then, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (WorkingFolder() + ".zentag-copy-Old123.part").c_str(), times, 0), 0);
    ASSERT_TRUE(SaveFileForUser(Root().PathOf("out/a.rpk"), "a.rpk", nullptr, nullptr));
    EXPECT_EQ(ListFolder(WorkingFolder()), (std::vector<std::string>{".zentag-copy-New456.part", "a.rpk"}));
}

TEST(SavedFileReal, TheWorkingFolderIsTheProcesssCurrentFolder)
{
    SetWorkingFolderForTesting(nullptr);
    char cwd[4096] = {};
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // With the substitute cleared, the working folder is getcwd plus a trailing slash.
    EXPECT_EQ(GetWorkingFolder(), std::string(cwd) + "/");
}

} // namespace

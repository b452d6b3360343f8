// Diagnostic files on a disk that fills up: a child process runs under a small
// file-size limit (RLIMIT_FSIZE, no root needed), which cuts writes short as a
// full disk does.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestEnv.h"
#include "platform/files/WholeWrite.h"

namespace {

using platform::AppendWhole;
using platform::NewFileResult;
using platform::WriteNewFile;

// Used as both the soft and the hard RLIMIT_FSIZE in the child, and the tests size their data
// against it, so kLimit + 1 bytes is exactly one too many.
constexpr rlim_t kLimit = 4096;

// Runs `write` in a child whose files may not grow beyond kLimit bytes; true when
// the write reported success.
template <typename Write>
bool InSizeLimitedChild(Write write)
{
    // Forking keeps the size limit and the ignored signal in the child, so the test process itself
    // writes without limit.
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead of killing
        const struct rlimit limit {
            kLimit, kLimit
        };
        // Exit code 2 is kept apart from the write's own 0 and 1, so the parent can tell a limit
        // that could not be set from a failed write.
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
        // _exit ends the child without running the exit handlers it inherited through fork.
        _exit(write() ? 0 : 1);
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 2) << "no size limit could be set";
    // Only a normal exit with status 0 counts as success, so a child ended by a signal reads as a
    // failed write.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(WholeWrite, ANewFileThatCannotBeWrittenWholeIsRemoved)
{
    testenv::ScratchFolder folder;
    const std::string small = folder / "small.bin";
    const std::string large = folder / "large.bin";
    // fits is exactly kLimit bytes, which the limit still allows, and tooLarge is one byte more.
    const std::string fits(kLimit, 's');
    const std::string tooLarge(kLimit + 1, 'l');
    EXPECT_TRUE(
        InSizeLimitedChild([&] { return WriteNewFile(small, fits.data(), fits.size()) == NewFileResult::Written; }));
    EXPECT_FALSE(InSizeLimitedChild(
        [&] { return WriteNewFile(large, tooLarge.data(), tooLarge.size()) == NewFileResult::Written; }));
    EXPECT_EQ(testenv::ReadText(small), fits);
    struct stat st {};
    // lstat rather than stat, so that even a dangling link left under the name would count as
    // something left behind.
    EXPECT_NE(lstat(large.c_str(), &st), 0) << "no file of " << st.st_size << " bytes is left";
}

TEST(WholeWrite, ANewFileIsPrivateAndNeverReplacesWhatIsThere)
{
    testenv::ScratchFolder folder;
    const std::string path = folder / "dump.bin";
    // With a zero umask, the 0600 checked below comes from the mode WriteNewFile asks for and not
    // from the process mask.
    const mode_t saved = umask(0);
    EXPECT_EQ(WriteNewFile(path, "first", 5), NewFileResult::Written);
    umask(saved);
    EXPECT_EQ(WriteNewFile(path, "second", 6), NewFileResult::NameTaken);
    EXPECT_EQ(testenv::ReadText(path), "first");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::string link = folder / "link.bin";
    // A dangling link: a writer that followed it would create absent.bin, and the stat below
    // checks that it did not.
    ASSERT_EQ(symlink((folder / "absent.bin").c_str(), link.c_str()), 0);
    EXPECT_EQ(WriteNewFile(link, "x", 1), NewFileResult::NameTaken);
    EXPECT_NE(stat((folder / "absent.bin").c_str(), &st), 0);
    // A missing parent folder is reported as Failed, which is distinct from NameTaken.
    EXPECT_EQ(WriteNewFile(folder / "no/such/folder.bin", "x", 1), NewFileResult::Failed);
}

TEST(WholeWrite, AnAppendThatDoesNotFitLeavesTheFileAsItWas)
{
    testenv::ScratchFolder folder;
    const std::string log = folder / "log.txt";
    // This leaves exactly 10 bytes of room, so the 10-byte append fills the file to kLimit and the
    // 3 bytes after it cannot fit.
    const std::string before(kLimit - 10, 'a');
    testenv::WriteText(log, before);
    EXPECT_TRUE(InSizeLimitedChild([&] { return AppendWhole(log, "0123456789", 10); }));
    EXPECT_FALSE(InSizeLimitedChild([&] { return AppendWhole(log, "x\r\n", 3); }));
    EXPECT_EQ(testenv::ReadText(log), before + "0123456789");

    testenv::WriteText(log, before);
    // 20 bytes go into 10 bytes of room, so a partial write would leave 10 bytes behind, and the
    // check below requires that none are left.
    EXPECT_FALSE(InSizeLimitedChild([&] { return AppendWhole(log, "a line that is cut\r\n", 20); }));
    EXPECT_EQ(testenv::ReadText(log), before) << "no cut line is left at the end";
}

TEST(WholeWrite, AnAppendIsPrivateAndOnlyEverGoesIntoARegularFile)
{
    testenv::ScratchFolder folder;
    const std::string log = folder / "log.txt";
    // A zero umask here too, so the 0600 checked below is the mode AppendWhole asks for.
    const mode_t saved = umask(0);
    EXPECT_TRUE(AppendWhole(log, "one\r\n", 5));
    umask(saved);
    EXPECT_TRUE(AppendWhole(log, "two\r\n", 5));
    EXPECT_EQ(testenv::ReadText(log), "one\r\ntwo\r\n");
    struct stat st {};
    ASSERT_EQ(stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::string victim = folder / "victim.txt";
    testenv::WriteText(victim, "keep");
    const std::string link = folder / "link.txt";
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    // The link points at an existing regular file, yet the append is refused and victim keeps its
    // contents.
    EXPECT_FALSE(AppendWhole(link, "x", 1));
    const std::string pipe = folder / "pipe.txt";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Opening a FIFO for writing blocks until a reader opens it, and AppendWhole returns false
    // rather than waiting.
    EXPECT_FALSE(AppendWhole(pipe, "x", 1)) << "and it does not wait for a reader";
    EXPECT_EQ(testenv::ReadText(victim), "keep");
}

} // namespace

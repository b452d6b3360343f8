// A file's bytes viewed in place: what a reader sees when the file shrinks under
// the view, in its own code and in a system call.
#include "platform/files/FileView.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

using platform::FileView;

namespace {

constexpr size_t kPage = 4096;

std::string Pattern(size_t size)
{
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 7 + 1) & 0xFF);
    return text;
}

class FileViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = folder / "viewed.bin";
        testenv::WriteText(path, content);
        fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
    }
    void TearDown() override
    {
        if (fd >= 0) close(fd);
    }

    testenv::ScratchFolder folder;
    const std::string content = Pattern(5 * kPage + 100);
    std::string path;
    int fd = -1;
};

TEST_F(FileViewTest, ShowsTheFileAndRefusesALengthItDoesNotHave)
{
    FileView view;
    ASSERT_EQ(view.Map(fd, content.size()), FileView::Status::Mapped);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.Data()), view.Size()), content);
    EXPECT_FALSE(view.LostPages());

    EXPECT_EQ(view.Map(fd, content.size() + 2 * kPage), FileView::Status::Shorter);
    EXPECT_EQ(view.Data(), nullptr);
    EXPECT_EQ(view.Map(-1, 10), FileView::Status::Failed);
    EXPECT_EQ(view.Map(fd, 0), FileView::Status::Failed);
}

TEST_F(FileViewTest, AFileCutUnderTheViewReadsAsZerosAndNoCrash)
{
    FileView view;
    ASSERT_EQ(view.Map(fd, content.size()), FileView::Status::Mapped);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(2 * kPage)), 0);

    // Every byte read by the program itself: the pages the file kept are its own,
    // the rest zeros.
    std::string seen(reinterpret_cast<const char*>(view.Data()), view.Size());
    EXPECT_EQ(seen.substr(0, 2 * kPage), content.substr(0, 2 * kPage));
    EXPECT_EQ(seen.substr(2 * kPage), std::string(content.size() - 2 * kPage, '\0'));
    EXPECT_TRUE(view.LostPages());

    // A second view starts without lost pages.
    FileView other;
    ASSERT_EQ(other.Map(fd, 2 * kPage), FileView::Status::Mapped);
    EXPECT_FALSE(other.LostPages());
}

TEST_F(FileViewTest, ASystemCallOverPagesTheFileLostFailsInsteadOfKilling)
{
    FileView view;
    ASSERT_EQ(view.Map(fd, content.size()), FileView::Status::Mapped);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kPage)), 0);
    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK), 0);
    // The pipe takes 64 KiB, more than the file had: only the kept page can go.
    const ssize_t n = write(pipeFds[1], view.Data(), view.Size());
    const int error = errno;
    EXPECT_TRUE(n == static_cast<ssize_t>(kPage) || (n < 0 && error == EFAULT)) << n << " " << error;
    close(pipeFds[0]);
    close(pipeFds[1]);
}

TEST_F(FileViewTest, AFaultOutsideEveryViewStillEndsTheProcess)
{
    // The guard takes only faults inside a view: a fault elsewhere still ends the
    // process with the signal.
    FileView view;
    ASSERT_EQ(view.Map(fd, content.size()), FileView::Status::Mapped);
    EXPECT_EXIT(
        {
            const int other = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            void* raw = mmap(nullptr, content.size(), PROT_READ, MAP_SHARED, other, 0);
            if (ftruncate(fd, 0) != 0) _exit(3);
            volatile char c = static_cast<const char*>(raw)[3 * kPage];
            (void)c;
            _exit(0);
        },
        // Killed by the signal, or ended by a sanitizer's own report of it; never
        // past the read.
        [](int status) { return !(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3)); }, "");
}

} // namespace

// The owned descriptor of the platform layer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <utility>

#include "platform/files/UniqueFd.h"

namespace {

// fcntl with F_GETFD returns -1 for a descriptor that is not open, so this tests openness without
// changing the descriptor.
bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(UniqueFd, ClosesWhatItHoldsUnlessReleased)
{
    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
    const int a = pipeFds[0];
    const int b = pipeFds[1];
    {
        platform::UniqueFd first(a);
        EXPECT_TRUE(first.Valid());
        platform::UniqueFd second(std::move(first));
        EXPECT_FALSE(first.Valid());
        EXPECT_EQ(second.Get(), a);
        platform::UniqueFd third(b);
        // Move assignment closes what the target held before it takes the source's descriptor.
        third = std::move(second); // b is closed, a moves on
        EXPECT_FALSE(IsOpen(b));
        EXPECT_EQ(third.Get(), a);
        // Release hands the descriptor back without closing it, which is why a is still open after
        // the scope ends.
        EXPECT_EQ(third.Release(), a);
        EXPECT_FALSE(third.Valid());
    }
    EXPECT_TRUE(IsOpen(a));
    {
        platform::UniqueFd held(a);
        held.Reset();
        EXPECT_FALSE(IsOpen(a));
        EXPECT_EQ(held.Get(), -1);
    }
}

} // namespace

// Named mutexes as lock files: their names, exclusion between descriptors and
// between processes, and the holder that dies.
#include "SystemImageTest.h"

#include "platform/files/NamedMutex.h"

#include "ParamName.h"

#include <gtest/gtest.h>

#include <chrono>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rivlet2test {
namespace {

using platform::MutexWaitResult;
using platform::NamedMutex;

// A mutex name containing a backslash and a space. The lock file path must not depend on those
// characters being allowed in file names.
const char kName[] = "Global\\USB001 OpenPort";

struct HashCase {
    const char* text;
    uint64_t hash;
};

// Lets gtest print each case by its text instead of raw bytes.
inline void PrintTo(const HashCase& c, std::ostream* os) { *os << ParamName(c.text); }

class Fnv1aTest : public ::testing::TestWithParam<HashCase> {};

TEST_P(Fnv1aTest, PublishedVectors) { EXPECT_EQ(platform::Fnv1a64(GetParam().text), GetParam().hash); }

INSTANTIATE_TEST_SUITE_P(Vectors, Fnv1aTest,
                         ::testing::Values(HashCase{"", 0xcbf29ce484222325ULL}, HashCase{"a", 0xaf63dc4c8601ec8cULL},
                                           HashCase{"foobar", 0x85944171f73967e8ULL}));

class NamedMutexTest : public SystemImageTest {};

// Reads one byte from fd within timeoutMs; 0 when none came.
char ReadByte(int fd, int timeoutMs)
{
    struct pollfd p {
        fd, POLLIN, 0
    };
    // poll returns 1 only when the descriptor is readable; a timeout or an error yields 0.
    if (::poll(&p, 1, timeoutMs) != 1) return 0;
    char c = 0;
    return ::read(fd, &c, 1) == 1 ? c : 0;
}

TEST_F(NamedMutexTest, LockFileIsNamedByTheHashOfTheName)
{
    // The lock file sits under SystemDir/locks and is named by 16 hex digits of the mutex name's
    // 64-bit hash.
    EXPECT_EQ(NamedMutex::LockFilePathFor(kName), Root().SystemDir() + "/locks/cd2e5b5a9b6c3db2.lock");
    // Names keep their case.
    EXPECT_EQ(NamedMutex::LockFilePathFor("Global\\usb001 OpenPort"),
              Root().SystemDir() + "/locks/5fc8118062401a52.lock");

    auto mutex = NamedMutex::Open(kName);
    ASSERT_TRUE(mutex);
    struct stat st {};
    // Open alone creates the lock file but does not take the mutex; only Wait does.
    EXPECT_EQ(::stat(mutex->LockFilePath().c_str(), &st), 0);
    EXPECT_FALSE(mutex->IsHeld());
}

TEST_F(NamedMutexTest, SecondDescriptorWaitsUntilTheFirstReleases)
{
    auto first = NamedMutex::Open(kName);
    auto second = NamedMutex::Open(kName);
    ASSERT_TRUE(first && second);

    // With a timeout of 0, Wait does not block: the second descriptor fails at once while the
    // first holds the mutex.
    ASSERT_EQ(first->Wait(0), MutexWaitResult::Acquired);
    EXPECT_EQ(second->Wait(0), MutexWaitResult::TimedOut);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(second->Wait(200), MutexWaitResult::TimedOut);
    // The clock counts whole milliseconds.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(195));

    // Waiting again while holding it keeps it.
    EXPECT_EQ(first->Wait(0), MutexWaitResult::Acquired);
    EXPECT_TRUE(first->Release());
    EXPECT_FALSE(first->Release());
    EXPECT_EQ(second->Wait(0), MutexWaitResult::Acquired);

    // Ending the object lets the mutex go.
    second.reset();
    EXPECT_EQ(first->Wait(0), MutexWaitResult::Acquired);
}

TEST_F(NamedMutexTest, HolderInAnotherProcessKeepsItUntilItReleases)
{
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child takes the mutex, reports 'h' on success or 'e' on failure, then keeps holding
    // until the parent sends a byte or 10 s pass.
    if (child == 0) {
        auto mutex = NamedMutex::Open(kName);
        char state = mutex && mutex->Wait(0) == MutexWaitResult::Acquired ? 'h' : 'e';
        ssize_t w = ::write(toParent[1], &state, 1);
        ReadByte(toChild[0], 10000);
        mutex.reset();
        (void)w;
        ::_exit(0);
    }
    ASSERT_EQ(ReadByte(toParent[0], 10000), 'h');

    auto mutex = NamedMutex::Open(kName);
    ASSERT_TRUE(mutex);
    // While the child holds it, a 300 ms wait times out. After 'r', the child releases and exits,
    // so the 10 s wait succeeds.
    EXPECT_EQ(mutex->Wait(300), MutexWaitResult::TimedOut);
    ASSERT_EQ(::write(toChild[1], "r", 1), 1);
    EXPECT_EQ(mutex->Wait(10000), MutexWaitResult::Acquired);

    int status = 0;
    ::waitpid(child, &status, 0);
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(fd);
}

TEST_F(NamedMutexTest, HolderThatDiesLeavesItAbandoned)
{
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto mutex = NamedMutex::Open(kName);
        bool held = mutex && mutex->Wait(0) == MutexWaitResult::Acquired;
        ::_exit(held ? 0 : 1); // ends holding it
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    auto mutex = NamedMutex::Open(kName);
    ASSERT_TRUE(mutex);
    // The mutex is handed over as Abandoned, and the new holder owns it, as IsHeld shows.
    EXPECT_EQ(mutex->Wait(1000), MutexWaitResult::Abandoned);
    EXPECT_TRUE(mutex->IsHeld());

    // Released properly, the next holder finds nothing amiss.
    mutex->Release();
    auto next = NamedMutex::Open(kName);
    EXPECT_EQ(next->Wait(0), MutexWaitResult::Acquired);
}

} // namespace
} // namespace rivlet2test

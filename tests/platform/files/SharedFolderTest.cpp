// The folders every user writes into and the lock and spool files below them, as
// another local user could leave them: links, FIFOs, files nobody may open, folders
// owned by someone else or open to all without the sticky bit. None of them may
// hang a run or be written through; each refusal names its folder or file on
// standard error. The cases of a second user run a child process as nobody (65534)
// and are skipped without root.
#include "SystemImageTest.h"

#include "platform/files/FileLock.h"
#include "platform/files/NamedMutex.h"
#include "platform/files/SharedFolder.h"
#include "platform/devices/Spooler.h"
#include "platform/files/SystemImage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace rivlet2test {
namespace {

using platform::MutexWaitResult;
using platform::NamedMutex;
using testing::HasSubstr;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

constexpr uid_t kNobody = 65534;
const char kName[] = "Global\\USB001 OpenPort";

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct ChildRun {
    bool ended = false; // false: it hung and was killed
    int exitCode = -1;
    std::string err;
};

// Runs `body` in a child process, as nobody when `asNobody`, its standard error
// kept; its result is the exit code (0 for true). A child that has not ended after
// 20 s is killed: a hang fails the test instead of stopping it.
ChildRun RunChild(const std::string& errFile, bool asNobody, const std::function<bool()>& body)
{
    ChildRun run;
    const pid_t child = ::fork();
    if (child < 0) return run;
    if (child == 0) {
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (err < 0 || ::dup2(err, STDERR_FILENO) < 0) ::_exit(99);
        if (asNobody && (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                         ::setresuid(kNobody, kNobody, kNobody) != 0))
            ::_exit(98);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    for (int i = 0; i < 2000; ++i) {
        if (::waitpid(child, &status, WNOHANG) == child) {
            run.ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!run.ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    if (run.ended && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    run.err = ReadText(errFile);
    return run;
}

class SharedFolderTest : public SystemImageTest {
protected:
    void SetUp() override
    {
        SystemImageTest::SetUp();
        // Another user must reach the system image to use its shared folders.
        ::chmod(Root().Path().c_str(), 0755);
        ::chmod(Root().SystemDir().c_str(), 0755);
    }
    std::string Locks() { return Root().SystemDir() + "/locks"; }
    std::string LockFile() { return NamedMutex::LockFilePathFor(kName); }
    std::string ErrFile() { return Root().PathOf("child-stderr"); }
    static bool Root0() { return ::geteuid() == 0; }
};

TEST(SharedFolderProblem, TrustedOnlyWhenNotALinkOwnedByRootOrTheUserAndStickyWhenOthersWrite)
{
    const uid_t user = 1000;
    const struct {
        mode_t mode;
        uid_t owner;
        const char* problem; // empty: trusted
    } cases[] = {
        {S_IFDIR | 01777, 0, ""},
        {S_IFDIR | 01777, user, ""},
        {S_IFDIR | 0755, 0, ""},
        {S_IFDIR | 0700, user, ""},
        {S_IFDIR | 01770, 0, ""},
        {S_IFDIR | 01777, 1001, "owned by user 1001"},
        {S_IFDIR | 0755, 1001, "owned by user 1001"},
        {S_IFDIR | 0777, 0, "not sticky"},
        {S_IFDIR | 0775, user, "not sticky"},
        {S_IFDIR | 0757, 0, "not sticky"},
        {S_IFLNK | 0777, 0, "a link"},
        {S_IFREG | 01777, 0, "not a folder"},
    };
    for (const auto& c : cases) {
        struct stat st {};
        st.st_mode = c.mode;
        st.st_uid = c.owner;
        SCOPED_TRACE(std::to_string(c.mode) + " of " + std::to_string(c.owner));
        const std::string problem = platform::SharedFolderProblem(st, user);
        if (c.problem[0] == '\0')
            EXPECT_EQ(problem, "");
        else
            EXPECT_THAT(problem, HasSubstr(c.problem));
    }
}

TEST_F(SharedFolderTest, AMissingFolderIsMadeStickyAndOpenToAll)
{
    ::umask(022);
    auto mutex = NamedMutex::Open(kName);
    ASSERT_TRUE(mutex);
    struct stat st {};
    ASSERT_EQ(::lstat(Locks().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 01777u);
    ASSERT_EQ(::lstat(LockFile().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0666u);
}

// Each untrusted lock folder fails the lock at once, as a busy port, writes nothing
// and names the folder; the spool folder is judged alike.
TEST_F(SharedFolderTest, AnUntrustedFolderIsNotUsed)
{
    const std::string elsewhere = Root().PathOf("root-only");
    const struct {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* problem;
    } cases[] = {
        {"a link to a root-only folder",
         [&](const std::string& folder) {
             ::mkdir(elsewhere.c_str(), 0700);
             EXPECT_EQ(0, ::symlink(elsewhere.c_str(), folder.c_str()));
         },
         "is a link"},
        {"open to all but not sticky",
         [](const std::string& folder) {
             ::mkdir(folder.c_str(), 0700);
             ::chmod(folder.c_str(), 0777);
         },
         "not sticky"},
        {"a file", [](const std::string& folder) { WriteText(folder, "x"); }, "not a folder"},
        // Without root the folder cannot be given away: it is left open to all instead.
        {"owned by another user",
         [](const std::string& folder) {
             ::mkdir(folder.c_str(), 0700);
             ::chmod(folder.c_str(), 01777);
             if (!Root0() || ::chown(folder.c_str(), kNobody, kNobody) != 0) ::chmod(folder.c_str(), 0777);
         },
         Root0() ? "owned by user 65534" : "not sticky"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& folder : {Locks(), Root().SystemDir() + "/spool"}) {
            harness::RemoveTree(folder);
            harness::RemoveTree(elsewhere);
            c.make(folder);
        }
        CaptureStderr();
        EXPECT_FALSE(NamedMutex::Open(kName));
        platform::SpoolJob job;
        WriteMachineRegistry(
            "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Label 1]\n"
            "\"Port\"=\"USB001\"\n");
        EXPECT_FALSE(job.Start("Label 1"));
        const std::string err = GetCapturedStderr();
        EXPECT_THAT(err, HasSubstr("Zentag: " + Locks() + ": shared folder not used: "));
        EXPECT_THAT(err, HasSubstr("Zentag: " + Root().SystemDir() + "/spool: shared folder not used: "));
        EXPECT_THAT(err, HasSubstr(c.problem));
        struct stat st {};
        EXPECT_NE(::stat((elsewhere + "/" + LockFile().substr(Locks().size() + 1)).c_str(), &st), 0);
        EXPECT_NE(::stat((elsewhere + "/Label 1.prn").c_str(), &st), 0);
    }
}

// What another user leaves at the lock file is no lock for nobody: the lock fails
// as a busy port, quickly, the file is named and left as it was. A lock file of an
// earlier run, whoever made it, is still a lock.
TEST_F(SharedFolderTest, ALockFileAnotherUserSpoiledFailsWithoutHanging)
{
    if (!Root0()) GTEST_SKIP() << "a second user needs root";
    const std::string elsewhere = Root().PathOf("nobody-file");
    if (const std::string closed = Root().FolderClosedTo(kNobody, kNobody); !closed.empty())
        GTEST_SKIP() << "nobody (65534) cannot reach the test's folder under TMPDIR: " << closed;
    const struct {
        const char* what;
        std::function<void(const std::string&)> make;
        bool usable;
        const char* cause;
    } cases[] = {
        {"a FIFO", [](const std::string& path) { ::mkfifo(path.c_str(), 0644); }, false, "not a regular file"},
        {"a file of mode 0000",
         [](const std::string& path) {
             WriteText(path, "");
             ::chmod(path.c_str(), 0);
         },
         false, "Permission denied"},
        {"a link", [](const std::string& path) { EXPECT_EQ(0, ::symlink("/etc/passwd", path.c_str())); }, false,
         "is a link"},
        // No run makes a lock file that not everyone may write.
        {"a file only its owner may write",
         [](const std::string& path) {
             WriteText(path, "");
             ::chmod(path.c_str(), 0644);
         },
         false, "Permission denied"},
        {"another name of a file of nobody's own",
         [&](const std::string& path) {
             WriteText(elsewhere, "secret\n");
             ::chmod(elsewhere.c_str(), 0600);
             EXPECT_EQ(0, ::chown(elsewhere.c_str(), kNobody, kNobody));
             EXPECT_EQ(0, ::link(elsewhere.c_str(), path.c_str()));
         },
         false, "2 links"},
        {"the lock file of an earlier run of root's, left with its mark",
         [](const std::string& path) {
             WriteText(path, "4242\n");
             ::chmod(path.c_str(), 0666);
         },
         true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(platform::SystemImage::EnsureLockFolder());
        ::unlink(LockFile().c_str());
        ::unlink(elsewhere.c_str());
        c.make(LockFile());
        struct stat before {};
        const bool regular = ::lstat(LockFile().c_str(), &before) == 0 && S_ISREG(before.st_mode);
        const std::string content = regular ? ReadText(LockFile()) : "";
        const ChildRun run = RunChild(ErrFile(), true, [] {
            auto mutex = NamedMutex::Open(kName);
            if (!mutex) return false;
            const MutexWaitResult waited = mutex->Wait(0);
            return waited == MutexWaitResult::Acquired || waited == MutexWaitResult::Abandoned;
        });
        ASSERT_TRUE(run.ended) << "the lock hung";
        EXPECT_EQ(run.exitCode, c.usable ? 0 : 1) << run.err;
        if (c.usable) {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_THAT(run.err, HasSubstr("Zentag: " + LockFile() + ": "));
            EXPECT_THAT(run.err, HasSubstr(c.cause));
            struct stat after {};
            if (regular && ::lstat(LockFile().c_str(), &after) == 0) {
                EXPECT_EQ(after.st_mode, before.st_mode) << "never chmodded";
                EXPECT_EQ(ReadText(LockFile()), content) << "never emptied";
            }
        }
    }
}

// Only a lock file as runs make it is written as one: a run that may write a file
// found at a lock name (its own, or open to all) refuses what no run would have
// made, names it, and neither chmods nor empties it.
TEST_F(SharedFolderTest, WhatIsNoLockFileIsRefusedAndLeftAsItWas)
{
    const std::string elsewhere = Root().PathOf("my-file");
    const struct {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* cause;
    } cases[] = {
        {"another name of a file of the user's own",
         [&](const std::string& path) {
             WriteText(elsewhere, "data\n");
             ::chmod(elsewhere.c_str(), 0644);
             EXPECT_EQ(0, ::link(elsewhere.c_str(), path.c_str()));
         },
         "it has 2 links"},
        {"another name of a file open to all",
         [&](const std::string& path) {
             WriteText(elsewhere, "");
             ::chmod(elsewhere.c_str(), 0666);
             EXPECT_EQ(0, ::link(elsewhere.c_str(), path.c_str()));
         },
         "it has 2 links"},
        {"a file only the user may write",
         [](const std::string& path) {
             WriteText(path, "data\n");
             ::chmod(path.c_str(), 0644);
         },
         "mode is 0644"},
        {"a file open to all holding more than a mark",
         [](const std::string& path) {
             WriteText(path, std::string(100, 'x'));
             ::chmod(path.c_str(), 0666);
         },
         "holds 100 bytes"},
        {"a folder", [](const std::string& path) { ::mkdir(path.c_str(), 0777); }, "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(platform::SystemImage::EnsureLockFolder());
        harness::RemoveTree(LockFile());
        ::unlink(elsewhere.c_str());
        c.make(LockFile());
        struct stat before {};
        ASSERT_EQ(::lstat(LockFile().c_str(), &before), 0);
        const std::string content = S_ISREG(before.st_mode) ? ReadText(LockFile()) : "";

        CaptureStderr();
        EXPECT_FALSE(NamedMutex::Open(kName));
        EXPECT_EQ(GetCapturedStderr().rfind("Zentag: " + LockFile() + ": ", 0), 0u);
        struct stat after {};
        ASSERT_EQ(::lstat(LockFile().c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        if (S_ISREG(before.st_mode)) {
            EXPECT_EQ(ReadText(LockFile()), content);
        }
    }
    for (const auto& c : cases) {
        harness::RemoveTree(LockFile());
        ::unlink(elsewhere.c_str());
        c.make(LockFile());
        CaptureStderr();
        NamedMutex::Open(kName);
        EXPECT_THAT(GetCapturedStderr(), HasSubstr(c.cause)) << c.what;
    }
}

// Lock files that earlier runs left, of any user: still locks, their marks read as a
// holder that ended; the file keeps its owner and mode.
TEST_F(SharedFolderTest, ALockFileOfAnEarlierRunIsStillALock)
{
    ASSERT_TRUE(platform::SystemImage::EnsureLockFolder());
    WriteText(LockFile(), "4242\n");
    ASSERT_EQ(::chmod(LockFile().c_str(), 0666), 0);
    if (Root0()) {
        ASSERT_EQ(::chown(LockFile().c_str(), kNobody, kNobody), 0);
    }
    struct stat before {};
    ASSERT_EQ(::stat(LockFile().c_str(), &before), 0);

    auto mutex = NamedMutex::Open(kName);
    ASSERT_TRUE(mutex);
    EXPECT_EQ(mutex->Wait(0), MutexWaitResult::Abandoned);
    EXPECT_TRUE(mutex->Release());
    EXPECT_EQ(ReadText(LockFile()), "");
    struct stat after {};
    ASSERT_EQ(::stat(LockFile().c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode, before.st_mode);
}

TEST(LockFileProblem, OnlyALockFileAsRunsMakeItIsALock)
{
    const struct {
        mode_t mode;
        nlink_t links;
        off_t size;
        bool madeHere;
        const char* problem; // empty: a lock
    } cases[] = {
        {S_IFREG | 0666, 1, 0, false, ""},
        {S_IFREG | 0666, 1, 21, false, ""},
        {S_IFREG | 0644, 1, 0, true, ""}, // the umask's, chmodded by its maker
        {S_IFREG | 0666, 2, 0, false, "2 links"},
        {S_IFREG | 0666, 2, 0, true, "2 links"},
        {S_IFREG | 0644, 1, 0, false, "mode is 0644"},
        {S_IFREG | 0600, 1, 0, false, "mode is 0600"},
        {S_IFREG | 04666, 1, 0, false, "mode is 4666"},
        {S_IFREG | 0666, 1, 33, false, "holds 33 bytes"},
        {S_IFIFO | 0666, 1, 0, false, "not a regular file"},
        {S_IFDIR | 0777, 1, 0, false, "not a regular file"},
    };
    for (const auto& c : cases) {
        struct stat st {};
        st.st_mode = c.mode;
        st.st_nlink = c.links;
        st.st_size = c.size;
        SCOPED_TRACE(std::to_string(c.mode) + " links " + std::to_string(c.links) + " size " + std::to_string(c.size));
        const std::string problem = platform::LockFileProblem(st, c.madeHere);
        if (c.problem[0] == '\0')
            EXPECT_EQ(problem, "");
        else
            EXPECT_THAT(problem, HasSubstr(c.problem));
    }
}

TEST(MayMakeSharedFolderIn, RootAnywhereAUserOnlyInAFolderOfItsOwnThatNobodyElseWrites)
{
    const uid_t user = 1000;
    const struct {
        mode_t mode;
        uid_t owner;
        uid_t runner;
        bool may;
    } cases[] = {
        {S_IFDIR | 01777, 0, 0, true},   // root in /run/lock
        {S_IFDIR | 0755, user, 0, true}, // root in a user's image
        {S_IFDIR | 0755, user, user, true},   {S_IFDIR | 0700, user, user, true},
        {S_IFDIR | 01777, 0, user, false}, // a user in /run/lock
        {S_IFDIR | 0755, 0, user, false},  // a user in /var/spool
        {S_IFDIR | 01777, user, user, false}, {S_IFDIR | 0775, user, user, false},
        {S_IFDIR | 0755, 1001, user, false},
    };
    for (const auto& c : cases) {
        struct stat st {};
        st.st_mode = c.mode;
        st.st_uid = c.owner;
        EXPECT_EQ(platform::MayMakeSharedFolderIn(st, c.runner), c.may)
            << std::oct << c.mode << std::dec << " of " << c.owner << " for " << c.runner;
    }
}

// A shared folder that is missing is made by root only (a user's would be trusted by
// no other user's run); another user's run fails the step that needs it and names
// the command that makes it. In a system image of its own a user makes it.
TEST_F(SharedFolderTest, AMissingSharedFolderIsMadeByRootOnly)
{
    if (!Root0()) GTEST_SKIP() << "a second user needs root";
    WriteMachineRegistry(
        "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Label 1]\n"
        "\"Port\"=\"USB001\"\n");
    const std::string spool = Root().SystemDir() + "/spool";
    const auto lockAndSpoolAsNobody = [&] {
        return RunChild(ErrFile(), true, [] {
            platform::SpoolJob job;
            const bool locked = NamedMutex::Open(kName) != nullptr;
            const bool spooled = job.Start("Label 1");
            return locked && spooled;
        });
    };
    for (const mode_t imageMode : {0755, 01777}) {
        SCOPED_TRACE(imageMode);
        ASSERT_EQ(::chmod(Root().SystemDir().c_str(), imageMode), 0);
        const ChildRun run = lockAndSpoolAsNobody();
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_THAT(run.err,
                    HasSubstr("Zentag: " + Locks() + ": shared folder missing: only root makes it (mkdir -m 1777 " +
                              Locks() + ")\n"));
        EXPECT_THAT(run.err, HasSubstr("Zentag: " + spool + ": shared folder missing: only root makes it"));
        struct stat st {};
        EXPECT_NE(::lstat(Locks().c_str(), &st), 0) << "not made";
        EXPECT_NE(::lstat(spool.c_str(), &st), 0) << "not made";
    }

    // In a system image that is nobody's own, nobody makes them.
    ASSERT_EQ(::chmod(Root().SystemDir().c_str(), 0755), 0);
    ASSERT_EQ(::chown(Root().SystemDir().c_str(), kNobody, kNobody), 0);
    const ChildRun own = lockAndSpoolAsNobody();
    ASSERT_TRUE(own.ended);
    EXPECT_EQ(own.exitCode, 0) << own.err;
    EXPECT_EQ(own.err, "");
    harness::RemoveTree(Locks());
    ASSERT_EQ(::chown(Root().SystemDir().c_str(), 0, 0), 0);

    // Root makes it, root's, sticky and open to all.
    ASSERT_EQ(::chmod(Root().SystemDir().c_str(), 01777), 0);
    ASSERT_TRUE(NamedMutex::Open(kName));
    struct stat st {};
    ASSERT_EQ(::lstat(Locks().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 01777u);
}

TEST_F(SharedFolderTest, AFolderOfTheRunningUserIsTrusted)
{
    if (!Root0()) GTEST_SKIP() << "a second user needs root";
    ASSERT_EQ(::mkdir(Locks().c_str(), 01777), 0);
    ASSERT_EQ(::chmod(Locks().c_str(), 01777), 0);
    ASSERT_EQ(::chown(Locks().c_str(), kNobody, kNobody), 0);
    const ChildRun run = RunChild(ErrFile(), true, [] {
        auto mutex = NamedMutex::Open(kName);
        return mutex && mutex->Wait(0) == MutexWaitResult::Acquired;
    });
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Root trusts only its own.
    CaptureStderr();
    EXPECT_FALSE(NamedMutex::Open(kName));
    EXPECT_THAT(GetCapturedStderr(), HasSubstr("owned by user 65534"));
}

// A FIFO where a job's spool file or a lock file of its own should be: never
// blocking, never taken.
TEST_F(SharedFolderTest, FifosAreNeitherSpoolFilesNorLockFiles)
{
    WriteMachineRegistry(
        "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Label 1]\n"
        "\"Port\"=\"USB001\"\n");
    ASSERT_TRUE(platform::SystemImage::EnsureSpoolFolder());
    const std::string spool = platform::Spooler::SpoolFilePath("Label 1");
    ASSERT_EQ(::mkfifo(spool.c_str(), 0666), 0);
    const std::string lock = Root().PathOf("settings.lock");
    ASSERT_EQ(::mkfifo(lock.c_str(), 0666), 0);

    const ChildRun run = RunChild(ErrFile(), false, [&] {
        platform::SpoolJob job;
        const platform::FileLock fileLock(lock, std::chrono::milliseconds(100));
        return !job.Start("Label 1") && !fileLock.Held();
    });
    ASSERT_TRUE(run.ended) << "the spool file hung";
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_THAT(run.err, HasSubstr("Zentag: " + spool + ": it is not a regular file"));
    EXPECT_THAT(run.err, HasSubstr("Zentag: " + lock + ": it is not a regular file"));
}

} // namespace
} // namespace rivlet2test

// The folders every user writes into and the lock and spool files below them, as
// another local user could leave them: links, FIFOs, files nobody may open, folders
// owned by someone else or open to all without the sticky bit. None of them may
// hang a run or be written through; each refusal names its folder or file on
// standard error. The cases of a second user run a child process as nobody (65534)
// and are skipped without root.
#include "SystemImageTest.h"

#include "platform/FileLock.h"
#include "platform/NamedMutex.h"
#include "platform/SharedFolder.h"
#include "platform/Spooler.h"
#include "platform/SystemImage.h"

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
             ::symlink(elsewhere.c_str(), folder.c_str());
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
// as a busy port, quickly, and the file is named. A file nobody may write but may
// read is still a lock.
TEST_F(SharedFolderTest, ALockFileAnotherUserSpoiledFailsWithoutHanging)
{
    if (!Root0()) GTEST_SKIP() << "a second user needs root";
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
        {"a link", [](const std::string& path) { ::symlink("/etc/passwd", path.c_str()); }, false, "is a link"},
        {"a file only its owner may write",
         [](const std::string& path) {
             WriteText(path, "");
             ::chmod(path.c_str(), 0644);
         },
         true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(platform::SystemImage::EnsureLockFolder());
        ::unlink(LockFile().c_str());
        c.make(LockFile());
        const ChildRun run = RunChild(ErrFile(), true, [] {
            auto mutex = NamedMutex::Open(kName);
            return mutex && mutex->Wait(0) == MutexWaitResult::Acquired;
        });
        ASSERT_TRUE(run.ended) << "the lock hung";
        EXPECT_EQ(run.exitCode, c.usable ? 0 : 1) << run.err;
        if (c.usable) {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_THAT(run.err, HasSubstr("Zentag: " + LockFile() + ": "));
            EXPECT_THAT(run.err, HasSubstr(c.cause));
        }
    }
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

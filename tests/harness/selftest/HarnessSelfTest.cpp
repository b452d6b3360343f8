// The harness must never hang a test, must hand out each loopback address once, and
// must give the program exactly the environment the tests rely on.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include <set>
#include <string>
#include <vector>

#include "LoopbackAddress.h"
#include "ProgramRunner.h"
#include "TestRoot.h"
#include "ZentagTest.h"

namespace harness {
namespace {

// Splits on '\n'; a trailing newline adds no empty last line, while "a\n\nb" gives "a", "", "b".
std::vector<std::string> EnvLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

TEST(ProgramRunner, CapturesBothStreamsAndExitStatusExactly)
{
    ProcessSpec spec;
    spec.path = "/bin/sh";
    // The shell is the program under test here, not a way to start one.
    spec.argv = {"sh", "-c", "printf 'a\\tb\\r\\n'; printf 'err' >&2; cat; exit 7"};
    // The explicit length keeps the NUL byte; 11 is the 5 bytes printed plus these 6 passed
    // through by cat.
    spec.stdinData = std::string("in\0put", 6);
    RunResult r = RunProcess(spec);
    ASSERT_TRUE(r.exited) << Describe(r);
    EXPECT_EQ(r.exitStatus, 7);
    EXPECT_EQ(r.out, std::string("a\tb\r\nin\0put", 11));
    EXPECT_EQ(r.err, "err");
}

// The background sleep keeps the output open; finishing well under 5 s shows that neither it nor
// the foreground sleep was waited out.
TEST(ProgramRunner, KillsAHungProgramAndWhatItStartedAtTheTimeLimit)
{
    ProcessSpec spec;
    spec.path = "/bin/sh";
    spec.argv = {"sh", "-c", "sleep 100 & printf started; sleep 100"};
    spec.timeout = std::chrono::milliseconds(500);
    RunResult r = RunProcess(spec);
    EXPECT_TRUE(r.timedOut);
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.out, "started");
    EXPECT_LT(r.elapsed.count(), 5000);
}

TEST(ProgramRunner, DoesNotWaitForABackgroundChildThatKeepsTheOutputOpen)
{
    ProcessSpec spec;
    spec.path = "/bin/sh";
    // The shell exits at once while its child still holds stdout and stderr, so the elapsed bound
    // shows the runner stops at the exit.
    spec.argv = {"sh", "-c", "sleep 100 & exit 3"};
    spec.timeout = std::chrono::milliseconds(30000);
    RunResult r = RunProcess(spec);
    ASSERT_TRUE(r.exited) << Describe(r);
    EXPECT_EQ(r.exitStatus, 3);
    EXPECT_LT(r.elapsed.count(), 10000);
}

TEST(ProgramRunner, ReportsAProgramThatCannotStart)
{
    ProcessSpec spec;
    spec.path = "/nonexistent/program";
    RunResult r = RunProcess(spec);
    EXPECT_FALSE(r.started);
    EXPECT_FALSE(r.exited);
}

// These are set in the test process itself, so they would show up in env's output if the clean
// environment let them through.
TEST(TestRoot, RunsGetTheCleanEnvironment)
{
    ::setenv("SUDO_UID", "1000", 1);
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    TestRoot root;
    ProcessSpec spec;
    spec.path = "/usr/bin/env";
    spec.env = root.Environment();
    RunResult r = RunProcess(spec);
    ::unsetenv("SUDO_UID");
    ::unsetenv("LC_ALL");
    ASSERT_TRUE(r.exited) << Describe(r);
    std::set<std::string> lines;
    for (const std::string& line : EnvLines(r.out)) lines.insert(line);
    EXPECT_TRUE(lines.count("HOME=" + root.HomeDir()));
    EXPECT_TRUE(lines.count("XDG_CONFIG_HOME=" + root.ConfigDir()));
    EXPECT_TRUE(lines.count("XDG_DATA_HOME=" + root.DataDir()));
    EXPECT_TRUE(lines.count("XDG_STATE_HOME=" + root.StateDir()));
    EXPECT_TRUE(lines.count("TMPDIR=" + root.TempDir()));
    EXPECT_TRUE(lines.count("ZENTAG_SYSTEM=" + root.SystemDir()));
    EXPECT_TRUE(lines.count("LANG=C.UTF-8"));
    for (const std::string& line : lines) {
        for (const char* banned : {"SUDO_UID=", "PKEXEC_UID=", "DOAS_USER=", "LC_ALL="}) {
            // rfind with position 0 is a prefix test.
            EXPECT_NE(line.rfind(banned, 0), 0u) << line;
        }
    }
}

TEST(TestRoot, IsRemovedWithEverythingInIt)
{
    std::string path;
    {
        TestRoot root;
        path = root.Path();
        // The nested folders do not exist beforehand, so this also checks that WriteFile makes
        // them.
        root.WriteFile("system/HKLM.reg", "x");
        root.WriteFile("a/b/c.txt", "y");
        EXPECT_EQ(root.ReadFile("a/b/c.txt"), "y");
    }
    struct stat st {};
    EXPECT_NE(::lstat(path.c_str(), &st), 0);
}

TEST(TestRoot, ScopedProcessEnvironmentRestoresTheTestsOwn)
{
    ::setenv("ZENTAG_HARNESS_PROBE", "before", 1);
    TestRoot root;
    {
        // The probe set before the scope must vanish here and come back afterward.
        ScopedProcessEnvironment scoped(root.Environment());
        EXPECT_EQ(std::getenv("ZENTAG_HARNESS_PROBE"), nullptr);
        EXPECT_EQ(std::string(std::getenv("ZENTAG_SYSTEM")), root.SystemDir());
    }
    ASSERT_NE(std::getenv("ZENTAG_HARNESS_PROBE"), nullptr);
    EXPECT_EQ(std::string(std::getenv("ZENTAG_HARNESS_PROBE")), "before");
    ::unsetenv("ZENTAG_HARNESS_PROBE");
}

TEST(LoopbackAddress, HandsOutEachAddressOnceUntilReleased)
{
    std::set<std::string> taken;
    {
        LoopbackAddress a, b, c;
        for (const LoopbackAddress* address : {&a, &b, &c}) {
            EXPECT_EQ(address->Text(), "127.0.0." + std::to_string(address->HostNumber()));
            // Host numbers stay within 2 to 254.
            EXPECT_GE(address->HostNumber(), 2);
            EXPECT_LE(address->HostNumber(), 254);
            taken.insert(address->Text());
        }
        EXPECT_EQ(taken.size(), 3u);
    }
    // Many held at once are still distinct (other test processes may hold some).
    std::vector<std::unique_ptr<LoopbackAddress>> all;
    // Twenty at once shows that distinct numbers do not depend on holding only a few.
    for (int i = 0; i < 20; ++i) all.push_back(std::make_unique<LoopbackAddress>());
    std::set<int> numbers;
    for (const auto& address : all) numbers.insert(address->HostNumber());
    EXPECT_EQ(numbers.size(), all.size());
}

class FixtureSelfTest : public ZentagTest {};

TEST_F(FixtureSelfTest, CopiedProgramFolderIsUsedAndLeavesTheBuildAlone)
{
    const std::string build = ProgramFolder();
    const std::string& copy = CopyProgramFolder();
    // The build folder itself must not be used once a copy exists.
    EXPECT_NE(copy, build);
    EXPECT_EQ(ProgramFolder(), copy);
    EXPECT_TRUE(Root().Exists(copy + "/Zentag"));
}

} // namespace
} // namespace harness

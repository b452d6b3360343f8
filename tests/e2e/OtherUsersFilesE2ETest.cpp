// The user's own files (the registry file HKCU.reg, the settings file) decide what
// a run does for the user: one that another user owns or may write to is ignored,
// and said so, as if it were not there. The user is a second one (nobody, by
// setpriv), so the tests need a root run.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ProgramTestRoot.h"
#include "ZentagTest.h"

namespace e2e {
namespace {

constexpr uid_t kUser = 65534;  // the one who runs the program
constexpr uid_t kOther = 65533; // another local user

class OtherUsersFilesE2ETest : public harness::ZentagTest {
protected:
    void SetUp() override
    {
        harness::ZentagTest::SetUp();
        if (::geteuid() != 0) GTEST_SKIP() << "a second user needs root";
        // The user reaches the system image and the program, and owns the home.
        ASSERT_EQ(::chmod(Root().Path().c_str(), 0755), 0);
        CopyProgramFolder();
        ASSERT_TRUE(harness::MakeDirectories(Root().DebugDir()));
        ASSERT_TRUE(harness::MakeDirectories(SettingsFolder()));
        for (const auto& entry : std::filesystem::recursive_directory_iterator(Root().HomeDir()))
            ASSERT_EQ(::lchown(entry.path().c_str(), kUser, kUser), 0);
        ASSERT_EQ(::chown(Root().HomeDir().c_str(), kUser, kUser), 0);
    }

    harness::RunResult RunAsUser(const std::vector<std::string>& arguments)
    {
        harness::ProcessSpec spec;
        spec.path = "/usr/bin/setpriv";
        spec.argv = {"setpriv", "--reuid=" + std::to_string(kUser), "--regid=" + std::to_string(kUser),
                     "--clear-groups", ProgramPath()};
        spec.argv.insert(spec.argv.end(), arguments.begin(), arguments.end());
        spec.env = Root().Environment();
        spec.workingDir = Root().HomeDir();
        spec.timeout = std::chrono::milliseconds(30000);
        return harness::RunProcess(spec);
    }

    // A file of `owner` with `mode`, in place.
    void Place(const std::string& path, const std::string& content, uid_t owner, mode_t mode)
    {
        std::filesystem::remove(path);
        Root().WriteFile(path, content);
        ASSERT_EQ(::chown(path.c_str(), owner, owner), 0);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    }

    std::string SettingsFolder() { return Root().DataDir() + "/Tarvell/Zentag"; }
    std::string SettingsFile() { return SettingsFolder() + "/Zentag_Settings.json"; }
    std::string UserHive() { return Root().SystemDir() + "/HKCU.reg"; }
    std::string LogFile() { return Root().DebugDir() + "/log.txt"; }
};

struct Keeper {
    const char* what;
    uid_t owner;
    mode_t mode;
    std::string problem; // empty: the file is read
};

const Keeper kKeepers[] = {
    {"the user's", kUser, 0600, ""},
    {"the user's, readable by all", kUser, 0644, ""},
    {"root's", 0, 0644, ""},
    {"the user's, writable by all", kUser, 0666, "ignored: every user may write to it (mode 0666)"},
    {"another user's", kOther, 0644, "ignored: it belongs to another user (uid 65533)"},
    {"another user's, writable by all", kOther, 0666, "ignored: it belongs to another user (uid 65533)"},
};

TEST_F(OtherUsersFilesE2ETest, TheRegistryFileOfAnotherUserSwitchesNothingOn)
{
    for (const Keeper& keeper : kKeepers) {
        SCOPED_TRACE(keeper.what);
        std::filesystem::remove(LogFile());
        Place(UserHive(), testsupport::DebugOnUserHive(), keeper.owner, keeper.mode);
        const harness::RunResult r = RunAsUser({"/version"});
        ASSERT_TRUE(r.exited) << harness::Describe(r);
        EXPECT_EQ(r.exitStatus, 0) << harness::Describe(r);
        EXPECT_NE(r.out.find("Zentag"), std::string::npos) << r.out;
        if (keeper.problem.empty()) {
            EXPECT_EQ(r.err, "");
            EXPECT_TRUE(Root().Exists(LogFile()));
        } else {
            EXPECT_EQ(r.err, "Zentag: " + UserHive() + ": " + keeper.problem + "\n");
            EXPECT_FALSE(Root().Exists(LogFile()));
        }
        if (keeper.problem.empty()) continue;
        // Nor does a store of the user change such a file.
        const harness::RunResult store = RunAsUser({"/disable_debug"});
        ASSERT_TRUE(store.exited) << harness::Describe(store);
        EXPECT_EQ(store.exitStatus, 203) << harness::Describe(store);
        EXPECT_EQ(Root().ReadFile(UserHive()), testsupport::DebugOnUserHive());
    }
}

TEST_F(OtherUsersFilesE2ETest, TheSettingsOfAnotherUserAreNotTaken)
{
    const std::string kept = "{\n\t\"SNMPTryCount\":\t7,\n\t\"Extra\":\t1,\n\t\"usb_timeout\":\t3000\n}";
    const std::string fresh = "{\n\t\"usb_timeout\":\t3000,\n\t\"SNMPTryCount\":\t2\n}";
    for (const Keeper& keeper : kKeepers) {
        SCOPED_TRACE(keeper.what);
        Place(SettingsFile(), "{\"SNMPTryCount\":7,\"Extra\":1}", keeper.owner, keeper.mode);
        // A store keeps what it read of the file, and nothing of a file it ignored.
        const harness::RunResult r = RunAsUser({"/usb_timeout:3000"});
        ASSERT_TRUE(r.exited) << harness::Describe(r);
        EXPECT_EQ(r.exitStatus, 0) << harness::Describe(r);
        EXPECT_NE(r.out.find("Succeeded. (Set USB Timeout: 3000)"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, keeper.problem.empty() ? "" : "Zentag: " + SettingsFile() + ": " + keeper.problem + "\n");
        EXPECT_EQ(Root().ReadFile(SettingsFile()), keeper.problem.empty() ? kept : fresh);
    }
}

} // namespace
} // namespace e2e

// Where the system image lives for each environment.
#include "platform/files/SystemImage.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using platform::SystemImage;

namespace {

// Each case holds three environment values, passed to the scoped environment as they are given,
// and the six paths expected from them.
struct LocationCase {
    const char* what;
    const char* system; // ZENTAG_SYSTEM, null = unset
    const char* xdgConfig;
    const char* home;
    std::string machineReg, userReg, devices, drivers, spool, locks;
};

// gtest prints a failing parameter through this overload, so a failure shows the case's label
// rather than its raw bytes.
void PrintTo(const LocationCase& c, std::ostream* os) { *os << c.what; }

class SystemImageLocationTest : public ::testing::TestWithParam<LocationCase> {};

// The six paths are read after all three variables are set, so each must come from the environment
// as it is at the time of the call.
TEST_P(SystemImageLocationTest, PathsFollowTheEnvironment)
{
    const LocationCase& c = GetParam();
    testenv::ScopedEnv env;
    env.Set("ZENTAG_SYSTEM", c.system);
    env.Set("XDG_CONFIG_HOME", c.xdgConfig);
    env.Set("HOME", c.home);
    EXPECT_EQ(SystemImage::MachineRegistryFile(), c.machineReg) << c.what;
    EXPECT_EQ(SystemImage::UserRegistryFile(), c.userReg) << c.what;
    EXPECT_EQ(SystemImage::DevicesPath(), c.devices) << c.what;
    EXPECT_EQ(SystemImage::DriverFolder(), c.drivers) << c.what;
    EXPECT_EQ(SystemImage::SpoolFolder(), c.spool) << c.what;
    EXPECT_EQ(SystemImage::LockFolder(), c.locks) << c.what;
}

// One value of ZENTAG_SYSTEM moves all six paths under it, with a trailing slash dropped, so
// "/x/img/" gives "/x/img/HKLM.reg". Unset or empty, it gives fixed system folders, and only the
// user registry follows XDG_CONFIG_HOME, so "/cfg/" gives "/cfg/zentag/HKCU.reg". When
// XDG_CONFIG_HOME is unset or relative, HOME/.config is used instead.
INSTANTIATE_TEST_SUITE_P(
    Environments, SystemImageLocationTest,
    ::testing::Values(LocationCase{"image", "/x/img", "/cfg", "/home/u", "/x/img/HKLM.reg", "/x/img/HKCU.reg",
                                   "/x/img/devices", "/x/img/drivers", "/x/img/spool", "/x/img/locks"},
                      LocationCase{"image with trailing slash", "/x/img/", nullptr, "/home/u", "/x/img/HKLM.reg",
                                   "/x/img/HKCU.reg", "/x/img/devices", "/x/img/drivers", "/x/img/spool",
                                   "/x/img/locks"},
                      LocationCase{"defaults with XDG", nullptr, "/cfg", "/home/u", "/etc/zentag/HKLM.reg",
                                   "/cfg/zentag/HKCU.reg", "/etc/zentag/devices", "/etc/zentag/drivers",
                                   "/var/spool/zentag", "/run/lock/zentag"},
                      LocationCase{"empty image means defaults", "", "/cfg/", "/home/u", "/etc/zentag/HKLM.reg",
                                   "/cfg/zentag/HKCU.reg", "/etc/zentag/devices", "/etc/zentag/drivers",
                                   "/var/spool/zentag", "/run/lock/zentag"},
                      LocationCase{"no XDG: home", nullptr, nullptr, "/home/u/", "/etc/zentag/HKLM.reg",
                                   "/home/u/.config/zentag/HKCU.reg", "/etc/zentag/devices", "/etc/zentag/drivers",
                                   "/var/spool/zentag", "/run/lock/zentag"},
                      LocationCase{"relative XDG is ignored", nullptr, "rel/cfg", "/home/u", "/etc/zentag/HKLM.reg",
                                   "/home/u/.config/zentag/HKCU.reg", "/etc/zentag/devices", "/etc/zentag/drivers",
                                   "/var/spool/zentag", "/run/lock/zentag"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// Both folders must come out as folders with mode 01777, the sticky bit plus read, write and
// search for everyone.
TEST(SystemImageFolders, SharedFoldersAreMadeStickyAndWorldWritable)
{
    testenv::SystemImageFixture image;
    ASSERT_TRUE(SystemImage::EnsureLockFolder());
    ASSERT_TRUE(SystemImage::EnsureSpoolFolder());
    for (const std::string& folder : {image.folder / "locks", image.folder / "spool"}) {
        struct stat st {};
        ASSERT_EQ(stat(folder.c_str(), &st), 0) << folder;
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // The mask keeps the permission bits and the set-id and sticky bits, and it drops the file
        // type.
        EXPECT_EQ(st.st_mode & 07777, 01777u) << folder;
    }
    // An existing folder is left as it is.
    ASSERT_EQ(chmod((image.folder / "locks").c_str(), 0755), 0);
    // The call on an existing folder still succeeds, and the 0755 mode set just before stays as it
    // is.
    EXPECT_TRUE(SystemImage::EnsureLockFolder());
    struct stat st {};
    ASSERT_EQ(stat((image.folder / "locks").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);

    // A file in the way is no folder.
    testenv::WriteText(image.folder / "other/spool", "x");
    // The image is moved to a folder where spool is a regular file, so the Ensure call reads the
    // environment again and must fail.
    image.env.Set("ZENTAG_SYSTEM", (image.folder / "other").c_str());
    EXPECT_FALSE(SystemImage::EnsureSpoolFolder());
}

} // namespace

/*
 * These tests cover the settings store, a JSON object in a file under the local application data
 * folder that holds a USB timeout and an SNMP try count. A store reads the file, changes one key
 * and writes the whole object back tab-indented, keeping other keys and their order. A file that
 * cannot be used is replaced by the defaults plus the new value. Reads fall back to the default
 * try count of 2 when the file is missing, is not JSON, has a root that is not an object, is not a
 * regular file or is too large. Other cases cover failed writes, mode and owner, links, and the
 * messages in the debug log and on standard error.
 */
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>
#include <string>
#include <vector>

#include "UtilitiesFixture.h"
#include "common/Settings.h"

namespace {

class SettingsTest : public UtilitiesTest {
protected:
    std::string SettingsFile() { return Root().DataDir() + "/Tarvell/Zentag/Zentag_Settings.json"; }
    void WriteSettings(const std::string& text) { Root().WriteFile(SettingsFile(), text); }
    std::string ReadSettings() { return Root().ReadFile(SettingsFile()); }
    std::string Log() { return Root().ReadFile(DebugFolder() + "/log.txt"); }
};

TEST_F(SettingsTest, PathLiesUnderTheLocalApplicationDataFolder) { EXPECT_EQ(GetSettingsPath(), SettingsFile()); }

// A key that is present keeps its place, and a new one is appended. A key matching only in letter
// case is replaced and takes the program's spelling. A file that is not JSON, is empty or has a
// non-object root becomes the defaults (usb_timeout 5000, SNMPTryCount 2) with the stored key set.
// For example, a root of 42 plus a try count of 30 gives 5000 and 30.
TEST_F(SettingsTest, StoringKeepsOrderAndUnknownKeysAndRepairsUnusableFiles)
{
    struct Case {
        const char* name;
        const char* before; // null: no file
        bool usb;           // SetUsbTimeout, else SetSnmpTryCount
        unsigned value;
        const char* after;
    } cases[] = {
        {"no file", nullptr, true, 8000, "{\n\t\"usb_timeout\":\t8000,\n\t\"SNMPTryCount\":\t2\n}"},
        {"only the try count", "{\"SNMPTryCount\": 5}", true, 3000,
         "{\n\t\"SNMPTryCount\":\t5,\n\t\"usb_timeout\":\t3000\n}"},
        {"replace in place", "{\"usb_timeout\": 9000, \"SNMPTryCount\": 3}", false, 7,
         "{\n\t\"usb_timeout\":\t9000,\n\t\"SNMPTryCount\":\t7\n}"},
        {"unknown keys kept", "{\"a\": \"x\", \"usb_timeout\": 1, \"b\": [1, 2]}", true, 2000,
         "{\n\t\"a\":\t\"x\",\n\t\"usb_timeout\":\t2000,\n\t\"b\":\t[1, 2]\n}"},
        {"key in other case takes the program's spelling", "{\"snmptrycount\": 9}", false, 4,
         "{\n\t\"SNMPTryCount\":\t4\n}"},
        {"not JSON", "this is not json", false, 4, "{\n\t\"usb_timeout\":\t5000,\n\t\"SNMPTryCount\":\t4\n}"},
        {"root is an array", "[1, 2, 3]", true, 6000, "{\n\t\"usb_timeout\":\t6000,\n\t\"SNMPTryCount\":\t2\n}"},
        {"root is a number", "42", false, 30, "{\n\t\"usb_timeout\":\t5000,\n\t\"SNMPTryCount\":\t30\n}"},
        {"empty file", "", true, 20000, "{\n\t\"usb_timeout\":\t20000,\n\t\"SNMPTryCount\":\t2\n}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with the settings folder removed, so no file from the case before
        // remains.
        harness::RemoveTree(Root().DataDir() + "/Tarvell");
        if (c.before != nullptr) WriteSettings(c.before);
        EXPECT_TRUE(c.usb ? SetUsbTimeout(c.value) : SetSnmpTryCount(c.value));
        EXPECT_EQ(ReadSettings(), c.after);
    }
}

// An unparsable file is logged with the text from where parsing stopped, and the store still
// succeeds by writing defaults. A non-object root is logged on read, which then returns 2.
TEST_F(SettingsTest, InvalidFilesAreLoggedWithTheTextCJsonStoppedAt)
{
    EnableDebugSwitch();
    WriteSettings("{\"usb_timeout\": oops}");
    EXPECT_TRUE(SetSnmpTryCount(4));
    EXPECT_NE(Log().find("ERR - JSON Error before: oops}\n"), std::string::npos) << Log();

    WriteSettings("[]");
    EXPECT_EQ(GetSnmpTryCount(), 2);
    EXPECT_NE(Log().find("ERR - JSON root is not an object.\n"), std::string::npos) << Log();
}

// Only a number under the exact key counts, and unlike a store, a read does not match another
// letter case. Fractions drop toward zero (3.9 gives 3, -2.5 gives -2), values beyond int are
// clamped to INT_MAX, and no range is enforced.
TEST_F(SettingsTest, TryCountReadsOnlyAnExactNumericKey)
{
    struct Case {
        const char* name;
        const char* file; // null: no file
        int count;
    } cases[] = {
        {"no file", nullptr, 2},
        {"stored", "{\"SNMPTryCount\": 5}", 5},
        {"string", "{\"SNMPTryCount\": \"7\"}", 2},
        {"fraction dropped", "{\"SNMPTryCount\": 3.9}", 3},
        {"negative fraction", "{\"SNMPTryCount\": -2.5}", -2},
        {"no range check", "{\"SNMPTryCount\": 99}", 99},
        {"beyond int", "{\"SNMPTryCount\": 1e300}", INT_MAX},
        {"other letter case", "{\"snmptrycount\": 9}", 2},
        {"missing", "{\"usb_timeout\": 3000}", 2},
        {"not JSON", "SNMPTryCount=4", 2},
        {"root not an object", "[{\"SNMPTryCount\": 4}]", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        harness::RemoveTree(Root().DataDir() + "/Tarvell");
        if (c.file != nullptr) WriteSettings(c.file);
        EXPECT_EQ(GetSnmpTryCount(), c.count);
    }
}

// The store fails, the blocking file keeps its text, the failed open is logged, and reads still
// return the default.
TEST_F(SettingsTest, UnwritableFolderFailsTheStoreAndKeepsWhatIsThere)
{
    EnableDebugSwitch();
    // A file where the Tarvell folder should be.
    Root().WriteFile(Root().DataDir() + "/Tarvell", "not a folder");
    EXPECT_FALSE(SetUsbTimeout(3000));
    EXPECT_EQ(Root().ReadFile(Root().DataDir() + "/Tarvell"), "not a folder");
    EXPECT_NE(Log().find("ERR - fopen_s error("), std::string::npos) << Log();
    EXPECT_EQ(GetSnmpTryCount(), 2);
}

// A 16-byte RLIMIT_FSIZE makes writes past that size fail. SIGXFSZ is ignored first, because its
// default action ends the process instead of letting the write return an error. Both stores fail,
// the old text stays whole, and only the settings file and its lock file remain.
TEST_F(SettingsTest, AStoreThatCannotFinishLeavesTheStoredValues)
{
    const std::string stored = "{\n\t\"usb_timeout\":\t7777,\n\t\"SNMPTryCount\":\t9,\n\t\"Other\":\t\"kept\"\n}";
    WriteSettings(stored);
    // A disk that fills up after a few bytes.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 16;
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool storedUsb = SetUsbTimeout(3000);
    const bool storedCount = SetSnmpTryCount(4);
    // The limit and the signal handler are restored before the checks, so a failing EXPECT cannot
    // leave them in force.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);

    EXPECT_FALSE(storedUsb);
    EXPECT_FALSE(storedCount);
    EXPECT_EQ(ReadSettings(), stored);
    EXPECT_EQ(GetSnmpTryCount(), 9);
    // Nothing half-written is left beside it; the lock file stays for the next store.
    EXPECT_EQ(ListFolder(Root().DataDir() + "/Tarvell/Zentag"),
              (std::vector<std::string>{"Zentag_Settings.json", "Zentag_Settings.json.lock"}));
}

// The store puts a new file in place of the old one: a descriptor opened earlier still reads the
// old bytes whole, while the path gives the new text. The new file takes the old mode 0640 and,
// under root, the old owner and group.
TEST_F(SettingsTest, AStoreReplacesTheFileWholeAndKeepsItsModeAndOwner)
{
    WriteSettings("{\"usb_timeout\": 7777, \"SNMPTryCount\": 9}");
    ASSERT_EQ(chmod(SettingsFile().c_str(), 0640), 0);
    // Changing the owner needs root, so the ownership checks run only then.
    const bool root = geteuid() == 0;
    // Root's own file (another user's would not be read) of another group.
    if (root) {
        ASSERT_EQ(chown(SettingsFile().c_str(), 0, 4322), 0);
    }
    // A reader that opened the file before the store still reads the old file whole.
    const int reader = open(SettingsFile().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);

    ASSERT_TRUE(SetUsbTimeout(3000));
    char buffer[256] = {};
    // pread at offset 0 reads from the start whatever the descriptor's position.
    const ssize_t n = pread(reader, buffer, sizeof buffer - 1, 0);
    close(reader);
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0u), "{\"usb_timeout\": 7777, \"SNMPTryCount\": 9}");
    EXPECT_EQ(ReadSettings(), "{\n\t\"usb_timeout\":\t3000,\n\t\"SNMPTryCount\":\t9\n}");

    struct stat st {};
    ASSERT_EQ(stat(SettingsFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_gid, 4322u);
    }

    // A file made by the first store gets the usual mode of a new file.
    harness::RemoveTree(Root().DataDir() + "/Tarvell");
    // With umask 027 a new file gets 0666 & ~027 = 0640, here from the mask alone.
    const mode_t mask = umask(027);
    const bool made = SetSnmpTryCount(5);
    umask(mask);
    ASSERT_TRUE(made);
    ASSERT_EQ(stat(SettingsFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Whatever sits at the settings file's name, a run goes on with the defaults; only a
// regular file, also behind a link, is read.
TEST_F(SettingsTest, OnlyARegularFileOfAFewMegabytesIsRead)
{
    const std::string target = Root().PathOf("kept/settings.json");
    // 5 MiB of spaces pad a valid object past the size limit that reads enforce.
    const std::string huge = "{\"SNMPTryCount\": 7" + std::string(5u * 1024u * 1024u, ' ') + "}";
    const struct {
        const char* what;
        std::function<void()> make;
        int tryCount;
        const char* cause; // on standard error; empty: nothing there
    } cases[] = {
        {"a regular file", [&] { WriteSettings("{\"SNMPTryCount\": 7}"); }, 7, ""},
        {"a link to a regular file",
         [&] {
             Root().WriteFile(target, "{\"SNMPTryCount\": 7}");
             EXPECT_EQ(0, ::symlink(target.c_str(), SettingsFile().c_str()));
         },
         7, ""},
        {"a FIFO", [&] { ::mkfifo(SettingsFile().c_str(), 0600); }, kDefaultSnmpTryCount, "not a regular file"},
        {"a link to a FIFO",
         [&] {
             harness::MakeDirectories(Root().PathOf("kept"));
             ::mkfifo(target.c_str(), 0600);
             EXPECT_EQ(0, ::symlink(target.c_str(), SettingsFile().c_str()));
         },
         kDefaultSnmpTryCount, "not a regular file"},
        {"a folder", [&] { harness::MakeDirectories(SettingsFile()); }, kDefaultSnmpTryCount, "not a regular file"},
        {"larger than the limit", [&] { WriteSettings(huge); }, kDefaultSnmpTryCount, "larger than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        harness::RemoveTree(Root().DataDir() + "/Tarvell");
        harness::RemoveTree(Root().PathOf("kept"));
        harness::MakeDirectories(Root().DataDir() + "/Tarvell/Zentag");
        c.make();
        // Standard error is captured around the read. A refused file must print its path and
        // cause; a readable one must print nothing.
        testing::internal::CaptureStderr();
        EXPECT_EQ(GetSnmpTryCount(), c.tryCount);
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.cause[0] == '\0') {
            EXPECT_EQ(err, "");
        } else {
            EXPECT_NE(err.find("Zentag: " + SettingsFile() + ": "), std::string::npos) << err;
            EXPECT_NE(err.find(c.cause), std::string::npos) << err;
        }
    }
}

TEST_F(SettingsTest, AStoreThroughALinkWritesTheLinksTarget)
{
    const std::string target = Root().PathOf("kept/settings.json");
    Root().WriteFile(target, "{\"SNMPTryCount\": 7}");
    harness::MakeDirectories(Root().DataDir() + "/Tarvell/Zentag");
    // The read-back check that follows shows the relative link reaches the target, so a failure
    // there points at the link rather than at the store.
    ASSERT_EQ(::symlink("../../../../../kept/settings.json", SettingsFile().c_str()), 0);
    ASSERT_EQ(Root().ReadFile(SettingsFile()), "{\"SNMPTryCount\": 7}") << "the link's path is wrong";

    // The store writes the link's target and keeps the link itself as a link.
    EXPECT_TRUE(SetUsbTimeout(3000));
    struct stat st {};
    ASSERT_EQ(::lstat(SettingsFile().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(Root().ReadFile(target), "{\n\t\"SNMPTryCount\":\t7,\n\t\"usb_timeout\":\t3000\n}");

    // A link to a file not made yet makes it.
    ::unlink(target.c_str());
    // With the target removed, the dangling link still leads the store to create the target,
    // starting from the defaults.
    EXPECT_TRUE(SetSnmpTryCount(4));
    EXPECT_EQ(Root().ReadFile(target), "{\n\t\"usb_timeout\":\t5000,\n\t\"SNMPTryCount\":\t4\n}");
}

TEST_F(SettingsTest, DefaultsHoldBothKeysInOrder)
{
    CJsonPtr defaults(CreateDefaultSettings());
    ASSERT_TRUE(defaults);
    // The defaults are walked through cJSON's child and next links: usb_timeout 5000, then
    // SNMPTryCount 2, and nothing after.
    const cJSON* first = defaults->child;
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->string, "usb_timeout");
    EXPECT_EQ(first->valueint, 5000);
    ASSERT_NE(first->next, nullptr);
    EXPECT_STREQ(first->next->string, "SNMPTryCount");
    EXPECT_EQ(first->next->valueint, 2);
    EXPECT_EQ(first->next->next, nullptr);
    // Saving a null object reports failure.
    EXPECT_FALSE(SaveSettings(nullptr));
}

} // namespace

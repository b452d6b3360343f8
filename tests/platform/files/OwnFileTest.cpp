// Who may have written a file the program reads for the user: the user's own files
// count only when they belong to the user or root and nobody else may write to
// them; the machine's file is read whoever owns it. Files of another user need a
// root test run (chown).
#include "platform/files/OwnFile.h"

#include "TestEnv.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

using platform::OwnFileOwner;
using platform::OwnFileStatus;

constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

TEST(OwnFile, AUsersFileCountsOnlyWhenNoOtherUserMayHaveWrittenIt)
{
    const bool root = ::geteuid() == 0;
    const uid_t self = ::geteuid();
    const struct Case {
        const char* what;
        uid_t owner;
        gid_t group; // (gid_t)-1: the user's own
        mode_t mode;
        bool viaLink;
        std::string problem; // empty: read
        bool needsRoot;
    } cases[] = {
        {"private", self, static_cast<gid_t>(-1), 0600, false, "", false},
        {"readable by all", self, static_cast<gid_t>(-1), 0644, false, "", false},
        {"a link to the user's file", self, static_cast<gid_t>(-1), 0600, true, "", false},
        {"writable by all", self, static_cast<gid_t>(-1), 0666, false,
         "ignored: every user may write to it (mode 0666)", false},
        {"writable by all through a link", self, static_cast<gid_t>(-1), 0646, true,
         "ignored: every user may write to it (mode 0646)", false},
        {"writable by a shared group", self, kOtherGroup, 0664, false,
         "ignored: the users of its group (gid 65534) may write to it (mode 0664)", true},
        {"another user's", kOtherUser, kOtherGroup, 0644, false, "ignored: it belongs to another user (uid 65534)",
         true},
        {"another user's, private", kOtherUser, kOtherGroup, 0600, true,
         "ignored: it belongs to another user (uid 65534)", true},
        {"root's", 0, 0, 0644, false, "", true},
    };
    testenv::ScratchFolder folder;
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !root) continue;
        const std::string target = folder / ("file" + std::to_string(++number));
        testenv::WriteText(target, "[data]");
        ASSERT_EQ(::chown(target.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
        std::string path = target;
        if (c.viaLink) {
            path = target + ".link";
            ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
        }
        std::string text;
        testing::internal::CaptureStderr();
        const OwnFileStatus read = platform::ReadOwnFile(path, text);
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.problem.empty()) {
            EXPECT_EQ(read, OwnFileStatus::Read);
            EXPECT_EQ(text, "[data]");
            EXPECT_EQ(err, "");
        } else {
            EXPECT_EQ(read, OwnFileStatus::Unusable);
            EXPECT_EQ(text, "");
            EXPECT_EQ(err, "Zentag: " + path + ": " + c.problem + "\n");
        }
        // The machine's file is whoever the installer made its owner.
        EXPECT_EQ(platform::ReadOwnFile(path, text, platform::kOwnFileMaxSize, OwnFileOwner::Machine),
                  OwnFileStatus::Read);
        EXPECT_EQ(text, "[data]");
    }
}

} // namespace

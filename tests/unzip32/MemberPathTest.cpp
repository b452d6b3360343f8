// Member names as other systems write them: the ones that stay inside the
// extraction folder come apart into folders and a name, every other one is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unzip32/MemberPath.h"

namespace {

struct NameCase {
    const char* raw;
    std::vector<std::string> folders;
    const char* name;
    bool isFolder;
};

TEST(MemberPathTest, NamesInsideTheFolderComeApart)
{
    const NameCase cases[] = {
        {"price.tq3", {}, "price.tq3", false},
        {"sub/price.tq3", {"sub"}, "price.tq3", false},
        {"sub\\deep\\price.tq3", {"sub", "deep"}, "price.tq3", false},
        {"./a//b/./c.tq3", {"a", "b"}, "c.tq3", false},
        {"sub/", {"sub"}, "", true},
        {"sub\\", {"sub"}, "", true},
        {"sub/.", {"sub"}, "", true},
        {"./", {}, "", true},
        {".", {}, "", true},
        // Dots inside a name are no step up.
        {"a..b.tq3", {}, "a..b.tq3", false},
        {"...", {}, "...", false},
        {"x/..y/z", {"x", "..y"}, "z", false},
        // A colon after the first character is an ordinary character here.
        {"ab:c.tq3", {}, "ab:c.tq3", false},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.raw);
        unzip::MemberPath path;
        ASSERT_TRUE(unzip::ParseMemberName(c.raw, &path));
        EXPECT_EQ(path.folders, c.folders);
        EXPECT_EQ(path.name, c.name);
        EXPECT_EQ(path.isFolder, c.isFolder);
    }
}

TEST(MemberPathTest, NamesReachingOutsideAreRefused)
{
    const char* const refused[] = {
        "",       "/etc/passwd", "\\windows\\evil.tq3", "C:evil.tq3",         "c:\\evil.tq3",
        "..",     "../evil.tq3", "..\\evil.tq3",        "sub/../../evil.tq3", "sub\\..\\evil.tq3",
        "sub/..",
    };
    for (const char* raw : refused) {
        SCOPED_TRACE(raw);
        unzip::MemberPath path;
        path.name = "untouched";
        EXPECT_FALSE(unzip::ParseMemberName(raw, &path));
        EXPECT_EQ(path.name, "untouched");
    }
}

} // namespace

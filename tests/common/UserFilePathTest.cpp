// Where a typed file name is looked for, and the line that names a file the run
// could not use.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "UtilitiesFixture.h"
#include "common/SavedFile.h"
#include "common/UserFilePath.h"

namespace {

using UserFilePathTest = UtilitiesTest;

// A bare name is tried in the working folder, then in the program folder; if neither has it, the
// program-folder path is returned with both attempts in tried. A name with any folder part, slash
// or backslash, is used as typed with nothing tried, and an empty name yields the program folder
// itself.
TEST_F(UserFilePathTest, ABareNameIsLookedForInTheWorkingFolderThenInTheProgramFolder)
{
    Root().WriteFile(WorkingFolder() + "here.csv", "");
    Root().WriteFile(ProgramFolder() + "here.csv", "");
    Root().WriteFile(ProgramFolder() + "there.csv", "");
    const struct {
        std::string typed;
        std::string path;
        std::vector<std::string> tried;
    } cases[] = {
        {"here.csv", WorkingFolder() + "here.csv", {WorkingFolder() + "here.csv"}},
        {"there.csv", ProgramFolder() + "there.csv", {WorkingFolder() + "there.csv", ProgramFolder() + "there.csv"}},
        {"none.csv", ProgramFolder() + "none.csv", {WorkingFolder() + "none.csv", ProgramFolder() + "none.csv"}},
        {"./here.csv", "./here.csv", {}},
        {"..\\x.csv", "..\\x.csv", {}},
        {"/abs/x.csv", "/abs/x.csv", {}},
        {"", ProgramFolder(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const UserFilePath found = ResolveUserFile(c.typed);
        EXPECT_EQ(found.path, c.path);
        EXPECT_EQ(found.tried, c.tried);
    }
    // Run from the program folder, the two places are one.
    const std::string program = ProgramFolder();
    // With the working folder set to the program folder, only one path is tried.
    SetWorkingFolderForTesting(&program);
    EXPECT_EQ(ResolveUserFile("none.csv").tried, std::vector<std::string>{ProgramFolder() + "none.csv"});
}

// ReportUnusableFile prints one stderr line and returns true only for a path that is missing, a
// folder or not a regular file. For a missing bare name the line lists both paths tried, joined by
// or. A readable file or an empty path prints nothing and returns false.
TEST_F(UserFilePathTest, OnlyAFileThatCannotBeUsedIsNamedWithThePathsTried)
{
    Root().WriteFile(WorkingFolder() + "ok.csv", "a,b\n");
    // A folder and a named pipe with .csv names: paths that exist yet cannot be read as a file.
    ASSERT_EQ(mkdir((WorkingFolder() + "folder.csv").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((WorkingFolder() + "pipe.csv").c_str(), 0600), 0);
    const struct {
        std::string path;
        std::vector<std::string> tried;
        std::string line;
    } cases[] = {
        {ProgramFolder() + "none.csv",
         {WorkingFolder() + "none.csv", ProgramFolder() + "none.csv"},
         "Zentag: cannot find " + WorkingFolder() + "none.csv or " + ProgramFolder() +
             "none.csv: No such file or directory\n"},
        {"/no/such/x.csv", {}, "Zentag: cannot find /no/such/x.csv: No such file or directory\n"},
        {WorkingFolder() + "folder.csv", {}, "Zentag: cannot open " + WorkingFolder() + "folder.csv: Is a directory\n"},
        {WorkingFolder() + "pipe.csv", {}, "Zentag: cannot open " + WorkingFolder() + "pipe.csv: not a regular file\n"},
        // There and readable: the failure was another, and nothing is said.
        {WorkingFolder() + "ok.csv", {}, ""},
        {"", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        testing::internal::CaptureStderr();
        const bool reported = ReportUnusableFile(c.path, c.tried);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        EXPECT_EQ(reported, !c.line.empty());
    }
}

} // namespace

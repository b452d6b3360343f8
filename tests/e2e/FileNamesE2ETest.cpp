// File names as a shell user types them: a bare name is the working directory's
// file, the program folder's only when the working directory has none, and a file
// that cannot be used is named on standard error with where it was looked for.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "TargetE2ETest.h"

namespace e2e {
namespace {

using FileNamesE2ETest = TargetE2ETest;

// The same bare name is sent twice: first while both folders hold label.bin, then after the
// working directory's copy is removed, when the program folder's copy is the one sent.
TEST_F(FileNamesE2ETest, ABareNameIsTheWorkingDirectorysFileBeforeTheProgramFolders)
{
    StartPrinter();
    // The returned folder is the second place a bare name is looked for, as the error lines of the
    // next test show (program + "/none.bin").
    const std::string& program = CopyProgramFolder();
    Root().WriteFile(program + "/label.bin", "from the program folder");
    Root().WriteFile("label.bin", "from the working directory");

    Expect(Channel::Address, {"/send_bin:label.bin"}, 0, "Transferring label.bin\nSucceeded.\n");
    EXPECT_EQ(ReceivedOverTcp(1), "from the working directory");

    ASSERT_EQ(std::remove(Root().PathOf("label.bin").c_str()), 0);
    Expect(Channel::Address, {"/send_bin:label.bin"}, 0, "Transferring label.bin\nSucceeded.\n");
    // The expected text is the first run's bytes followed by the second's, so this check shows the
    // second run sent the program folder's copy.
    EXPECT_EQ(ReceivedOverTcp(2), "from the working directoryfrom the program folder");
}

TEST_F(FileNamesE2ETest, AFileThatCannotBeUsedIsNamedWithWhereItWasLookedFor)
{
    StartPrinter();
    const std::string& program = CopyProgramFolder();
    // A folder under the name is found, so the run fails opening it (109) and not finding it
    // (108); the empty file gets the same code with its own reason.
    ASSERT_EQ(mkdir(Root().PathOf("folder.bin").c_str(), 0700), 0);
    Root().WriteFile("empty.bin", "");
    // A bare name is reported with both places it was looked for, while a path with a folder part
    // is reported with that one path only.
    const struct {
        const char* what;
        std::string argument;
        int code;
        std::string err;
    } cases[] = {
        {"a bare name found nowhere", "/send_bin:none.bin", 108,
         "Zentag: cannot find " + Root().Path() + "/none.bin or " + program + "/none.bin: No such file or directory\n"},
        {"a path to nothing", "/send_bin:" + Root().PathOf("data/none.bin"), 108,
         "Zentag: cannot find " + Root().PathOf("data/none.bin") + ": No such file or directory\n"},
        {"a folder under the name", "/send_bin:folder.bin", 109,
         "Zentag: cannot open " + Root().Path() + "/folder.bin: Is a directory\n"},
        {"an empty file", "/send_bin:empty.bin", 109,
         "Zentag: cannot open " + Root().Path() + "/empty.bin: the file is empty\n"},
        {"a missing database to save", "/save_rpk:none.csv", 108,
         "Zentag: cannot find " + Root().Path() + "/none.csv or " + program + "/none.csv: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const harness::RunResult r = RunOn(Channel::Address, {c.argument});
        ASSERT_TRUE(r.exited) << harness::Describe(r);
        EXPECT_EQ(r.exitStatus, c.code) << harness::Describe(r);
        const std::string line = ResultLine(c.code);
        // Only the end of standard output is compared. The min keeps substr's start in range when
        // the output is shorter than the result line; for example, 5 bytes of output against a
        // 40-byte line compares all 5.
        EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), line.size())), line);
        EXPECT_EQ(r.err, c.err);
    }
    // Settle is called before the check so that anything still on its way to the simulator is
    // counted; every case must stop before any byte goes over TCP.
    Settle();
    EXPECT_EQ(Printer().ReceivedAll("tcp"), "");
}

} // namespace
} // namespace e2e

// /save_rpk: from the command line against the printer simulator: the package the
// program leaves in the working directory, with the converter build and without it,
// and the refusals.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include <filesystem>
#include <string>
#include <vector>

#include "LogLines.h"
#include "Packages.h"
#include "ProgramRunner.h"
#include "TargetE2ETest.h"

namespace e2e {
namespace {

const std::string kPrepairing = "Prepairing RPK file.\n";
const std::string kSucceeded = "Succeeded.\n";

class SaveE2ETest : public TargetE2ETest {
protected:
    // The packages (and copies in the making) in the working directory, which is
    // the test root, and in the program folder.
    std::vector<std::string> SavedPackages()
    {
        std::vector<std::string> names;
        for (const std::string& folder : {Root().Path(), ProgramFolder()}) {
            for (const auto& e : std::filesystem::directory_iterator(folder)) {
                const std::string name = e.path().filename().string();
                if (e.path().extension() == ".rpk" || e.path().extension() == ".part") names.push_back(name);
            }
        }
        return names;
    }
    // The one package saved, which must be `name` in the working directory.
    std::string SavedPackage(const std::string& name)
    {
        const std::vector<std::string> names = SavedPackages();
        if (names != std::vector<std::string>{name}) {
            ADD_FAILURE() << names.size() << " packages saved, the first " << (names.empty() ? "" : names[0]);
            return {};
        }
        return Root().ReadFile(Root().Path() + "/" + name);
    }
    // A save that succeeds prints its lines and names the saved file on standard
    // error after them.
    void ExpectSaved(Channel channel, const std::string& argument, const std::string& name)
    {
        const harness::RunResult r = RunOn(channel, {argument});
        ASSERT_TRUE(r.exited) << harness::Describe(r);
        EXPECT_EQ(r.exitStatus, 0) << harness::Describe(r);
        EXPECT_EQ(r.out, kPrepairing + kSucceeded);
        EXPECT_EQ(r.err, "Zentag: saved: " + Root().Path() + "/" + name + "\n");
    }
    bool TempFolderEmpty() { return std::filesystem::is_empty(Root().TempDir()); }
};

class SaveOverChannelsE2ETest : public SaveE2ETest, public ::testing::WithParamInterface<Channel> {};

TEST_P(SaveOverChannelsE2ETest, ABinFileBecomesAPackageForThePrinterInTheWorkingDirectory)
{
    StartPrinter();
    CopyProgramFolder();
    const std::string path = WriteData("label.bin", "\x10\x20\x30\x40\x50\x60");
    // 1700000000 s after 1970: the file time 0x01DA1747C66D0000.
    struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    ExpectSaved(GetParam(), "/save_rpk:" + path, "label.rpk");

    // The converter's package of the template it made, stamped for the printer:
    // type 0x0200, the body's sum 0x150, size 6, the file's time, the title "label".
    std::string header(128, '\0');
    header.replace(0, 8, std::string("\x90\x80\x37\x45\x30\x00\x00\x02", 8));
    header.replace(14, 6, std::string("\x50\x01\x06\x00\x00\x00", 6));
    header.replace(20, 8, std::string("\x00\x00\x6D\xC6\x47\x17\xDA\x01", 8));
    header.replace(32, 5, "label");
    const std::string expected = std::string("\x1b%-12345X@PJL ENTER LANGUAGE=PCL\n\x1b\r!12355F") + "HX-5170K" +
                                 std::string(2, '\0') + "\x1biFI\x1biFD" + header + std::string("\x06\x00\x00\x00", 4) +
                                 "\x10\x20\x30\x40\x50\x60";
    EXPECT_EQ(SavedPackage("label.rpk"), expected);
    EXPECT_TRUE(TempFolderEmpty());
    // Nothing was sent to the printer.
    Settle();
    EXPECT_EQ(Printer().ReceivedAll("tcp"), "");
    EXPECT_EQ(Events("template_stored"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Channels, SaveOverChannelsE2ETest,
                         ::testing::Values(Channel::Address, Channel::UsbQueue, Channel::LanQueue),
                         [](const ::testing::TestParamInfo<Channel>& info) { return ChannelName(info.param); });

TEST_F(SaveE2ETest, ATemplateFileIsPackedWithThePrintersNameWhenNoBuildIsThere)
{
    StartPrinter();
    std::filesystem::remove_all(CopyProgramFolder() + "/ConvertDlls");
    TemplateSpec form;
    form.title = "FORM";
    form.body = Body(300);
    const std::string path = WriteData("form.tq3", TemplateFile(form));

    ExpectSaved(Channel::UsbQueue, "/save_rpk:" + path, "form.rpk");
    EXPECT_EQ(SavedPackage("form.rpk"), Package("HX-5170K", {form}));
    EXPECT_EQ(Root().ReadFile(path), TemplateFile(form));
    EXPECT_TRUE(TempFolderEmpty());
}

TEST_F(SaveE2ETest, ACsvDatabaseIsConvertedForThePrinter)
{
    StartPrinter();
    CopyProgramFolder();
    const std::string path = WriteData("items.csv", "a,b\n1,2\n");
    ExpectSaved(Channel::Address, "/save_rpk:" + path, "items.rpk");
    // The build's package (its bytes are checked in-process): one record of 56 body
    // bytes, its header stamped for the printer with the CSV type word.
    const std::string package = SavedPackage("items.rpk");
    ASSERT_EQ(package.size(), 248u);
    EXPECT_EQ(package.substr(50, 10), std::string("\0\0\x1biFI\x1biFD", 10));
    EXPECT_EQ(package.substr(60, 8), std::string("\x90\x80\x37\x45\x30\x00\x00\x02", 8));
    EXPECT_EQ(package.substr(188, 4), std::string("\x38\x00\x00\x00", 4));
    EXPECT_TRUE(TempFolderEmpty());
}

TEST_F(SaveE2ETest, AnOlderFileOfTheNameIsReplacedWholeWithTheUsersMode)
{
    StartPrinter();
    CopyProgramFolder();
    const std::string path = WriteData("items.csv", "a,b\n1,2\n");
    Root().WriteFile("items.rpk", std::string(100000, 'o'));
    ASSERT_EQ(chmod(Root().PathOf("items.rpk").c_str(), 0600), 0);
    const mode_t before = umask(027);
    ExpectSaved(Channel::Address, "/save_rpk:" + path, "items.rpk");
    umask(before);
    EXPECT_EQ(SavedPackage("items.rpk").size(), 248u);
    struct stat st {};
    ASSERT_EQ(stat(Root().PathOf("items.rpk").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(TempFolderEmpty());
}

TEST_F(SaveE2ETest, RefusalsLeaveNoPackage)
{
    StartPrinter();
    CopyProgramFolder();
    TemplateSpec foreign;
    foreign.series = '5';
    foreign.model = '8';
    foreign.body = Body(10);
    const std::string foreignPath = WriteData("foreign.tq3", TemplateFile(foreign));
    const std::string binPath = WriteData("label.bin", "abcdef");
    const std::string longPath = "/" + std::string(255, 'x') + ".bin"; // 260 characters
    const struct {
        const char* what;
        std::string path;
        bool withoutBuilds;
        int exitStatus;
        std::string out;
        std::string err = "";
    } cases[] = {
        {"a package", WriteData("pack.rpk", "x"), false, 106, ResultLine(106)},
        {"another printer's template", foreignPath, false, 111, ResultLine(111)},
        {"a path over 259 characters", longPath, false, 103,
         "0103\tFile path or printer name is too long, the upper limit is 259.\n"},
        {"a bin file without a build", binPath, true, 115,
         kPrepairing + "0115\tDLL for file convert need to place in ConvertDlls folder that is in same folder with "
                       "Zentag.exe.\n",
         "Zentag: cannot load " + ProgramFolder() +
             "/ConvertDlls/qtrn4537.so: cannot open shared object file: No "
             "such file or directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.withoutBuilds) std::filesystem::remove_all(ProgramFolder() + "/ConvertDlls");
        const harness::RunResult r = RunOn(Channel::Address, {"/save_rpk:" + c.path});
        ASSERT_TRUE(r.exited) << harness::Describe(r);
        EXPECT_EQ(r.exitStatus, c.exitStatus) << harness::Describe(r);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(SavedPackages().empty());
        EXPECT_TRUE(TempFolderEmpty());
    }
}

// A template file with a record of zeros after its body: the build packs it as a
// second record, which the package reader refuses (no head mark), so it is refused
// when saved, with its cause; the program's own writer packs the first record only,
// and that package is sent.
TEST_F(SaveE2ETest, ATemplateFileIsSavedOnlyAsAPackageThatSendsAgain)
{
    StartPrinter();
    const std::string program = CopyProgramFolder();
    TemplateSpec form;
    form.title = "FORM";
    form.body = Body(20);
    const std::string path = WriteData("form.tq3", TemplateFile(form) + std::string(128, '\0'));

    // With the build: refused, and nothing saved.
    const harness::RunResult refused = RunOn(Channel::UsbQueue, {"/save_rpk:" + path});
    ASSERT_TRUE(refused.exited) << harness::Describe(refused);
    EXPECT_EQ(refused.exitStatus, 110);
    EXPECT_EQ(testsupport::OutputLines(refused.out), testsupport::OutputLines(kPrepairing + ResultLine(110)));
    EXPECT_EQ(refused.err, "Zentag: " + path +
                               ": the package made of it would be refused when sent: its template records do not fill "
                               "it as their headers say\n");
    EXPECT_TRUE(SavedPackages().empty());
    EXPECT_TRUE(TempFolderEmpty());

    // Without it: saved, and the saved package goes to the printer.
    std::filesystem::remove_all(program + "/ConvertDlls");
    ExpectSaved(Channel::UsbQueue, "/save_rpk:" + path, "form.rpk");
    EXPECT_EQ(SavedPackage("form.rpk"), Package("HX-5170K", {form}));
    const harness::RunResult sent = RunOn(Channel::UsbQueue, {"/send_rpk:" + Root().PathOf("form.rpk")});
    ASSERT_TRUE(sent.exited) << harness::Describe(sent);
    EXPECT_EQ(sent.exitStatus, 0) << harness::Describe(sent);
    EXPECT_EQ(testsupport::OutputLines(sent.out).back(), "Succeeded.");
    EXPECT_EQ(Stored("FORM", 1), 1u);
    EXPECT_TRUE(TempFolderEmpty());
}

// Another user's file holds the package's name in a sticky folder: the save fails
// with the file and the reason named, and their file stays as it was.
TEST_F(SaveE2ETest, AnotherUsersFileUnderThePackagesNameIsNamedWithTheReason)
{
    if (::geteuid() != 0) GTEST_SKIP() << "a second user needs root";
    StartPrinter();
    // The other user reaches the test root, the program and the temporary folder.
    ASSERT_EQ(::chmod(Root().Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(Root().TempDir().c_str(), 01777), 0);
    // The shared lock folder as the install makes it.
    const std::string locks = Root().SystemDir() + "/locks";
    ASSERT_TRUE(::mkdir(locks.c_str(), 0755) == 0 || errno == EEXIST);
    ASSERT_EQ(::chmod(locks.c_str(), 01777), 0);
    CopyProgramFolder();
    const std::string path = WriteData("form.tq3", TemplateFile(TemplateSpec{"FORM", 0x0100, Body(10)}));
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    const std::string shared = Root().PathOf("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    Root().WriteFile("shared/form.rpk", "root's file");

    harness::ProcessSpec spec;
    spec.path = "/usr/bin/setpriv";
    spec.argv = {"setpriv",     "--reuid=65534",          "--regid=65534",    "--clear-groups",
                 ProgramPath(), Target(Channel::Address), "/save_rpk:" + path};
    spec.env = Root().Environment();
    spec.workingDir = shared;
    spec.timeout = std::chrono::milliseconds(30000);
    const harness::RunResult r = harness::RunProcess(spec);
    ASSERT_TRUE(r.exited) << harness::Describe(r);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(testsupport::OutputLines(r.out), testsupport::OutputLines(kPrepairing + ResultLine(0)));
    EXPECT_EQ(r.err, "Zentag: cannot save " + shared +
                         "/form.rpk: another user's file holds that name in a folder that lets only its owner replace "
                         "it\n");
    EXPECT_EQ(Root().ReadFile("shared/form.rpk"), "root's file");
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(shared)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"form.rpk"});
    EXPECT_TRUE(TempFolderEmpty());
}

} // namespace
} // namespace e2e

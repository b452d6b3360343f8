// /send_tqz:, /send_csv: and /send_multiple_files: from the command line against the
// printer simulator: what the program prints, what the printer stores, and what is
// left in the temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FontBytes.h"
#include "LogLines.h"
#include "Packages.h"
#include "TargetE2ETest.h"
#include "ZipFiles.h"

namespace e2e {
namespace {

using unziptest::ZipMember;

// Both sequences are built with an explicit length of four so their exact bytes are kept; the
// comma-list test expects a package sent over the address channel to arrive framed between kRaster
// and kLeaveRaster.
const std::string kRaster("\x1b\x69\x61\x01", 4);
const std::string kLeaveRaster("\x1b\x69\x61\xff", 4);

// The result lines of the codes that only these commands meet.
const std::string kConverterMissing =
    "0115\tDLL for file convert need to place in ConvertDlls folder that is in same folder with Zentag.exe.\n";
// Expected as the whole standard output, after the warning, when the unpacking library has been
// removed from the copied program folder.
const std::string kUnzipMissing = "0116\tunzip32.dll need to place in same with Zentag.exe.\n";
// Printed both for an archive truncated to half its size and for one whose member names are nested
// too deeply.
const std::string kCannotUnzip = "0201\tCannot unzip the file.\n";

// Different sizes give templates different contents, so each stored file can be matched to its own
// spec byte for byte.
TemplateSpec Layout(const std::string& title, size_t size)
{
    TemplateSpec t;
    t.title = title;
    t.body = Body(size);
    return t;
}

// The line printed for the i-th of n files while every file is checked before any is sent, e.g.
// Checked(2, 3) gives "--- CheckFile    2/3    Succeeded".
std::string Checked(int i, int n)
{
    return "--- CheckFile    " + std::to_string(i) + "/" + std::to_string(n) + "    Succeeded\n";
}
// Printed after the k-th of n files has been sent; in the expected output each Sent follows that
// file's own transfer lines.
std::string Sent(int k, int n)
{
    return "--- End - SendFile    " + std::to_string(k) + "/" + std::to_string(n) + "    Succeeded\n";
}

class MultiSendE2ETest : public TargetE2ETest {
protected:
    // WriteData with empty contents only creates the file and yields its path, which WriteZip then
    // overwrites; EXPECT rather than ASSERT lets the test go on and fail later on the program's
    // output.
    std::string WriteArchive(const std::string& name, const std::vector<ZipMember>& members)
    {
        const std::string path = WriteData(name, "");
        EXPECT_TRUE(unziptest::WriteZip(path, members));
        return path;
    }

    // The lines of a package transfer up to the verification.
    static std::string PackageLines(Channel channel, const std::string& file)
    {
        std::string lines = "Transferring " + file + "\n";
        // Only the USB queue reports the two waiting stages; over the address and LAN channels a
        // package goes straight from transferring to verifying.
        if (channel == Channel::UsbQueue) {
            lines += "Waiting for receiving completion " + file + "\nWaiting for writing completion " + file + "\n";
        }
        return lines + "Verifying " + file + "\n";
    }
    // Unlike packages, a template transfer always shows the writing-completion wait; the label is
    // either a file name or "archive  ---  member" for a template unpacked from a .tqz.
    static std::string TemplateLines(const std::string& label)
    {
        return "Transferring " + label + "\nWaiting for writing completion " + label + "\nVerifying " + label + "\n";
    }

    // Each send that unpacks or converts must remove its intermediate files, whether the run
    // succeeds or fails.
    bool TempFolderEmpty() { return std::filesystem::is_empty(Root().TempDir()); }
};

class MultiSendOverChannelsE2ETest : public MultiSendE2ETest, public ::testing::WithParamInterface<Channel> {};

TEST_P(MultiSendOverChannelsE2ETest, ZippedTemplatesGoOnlyThroughAUsbQueue)
{
    StartPrinter();
    const TemplateSpec label = Layout("LABEL", 200);
    const TemplateSpec price = Layout("PRICE", 301);
    const std::string path = WriteArchive(
        "labels.tqz", {ZipMember{"price.tq3", TemplateFile(price)}, ZipMember{"label.tq3", TemplateFile(label)}});

    // The archive lists price before label, yet the expected lines and store slots put LABEL first
    // and PRICE second.
    switch (GetParam()) {
    case Channel::UsbQueue:
        Expect(GetParam(), {"/send_tqz:" + path}, 0,
               kWarning + TemplateLines("labels.tqz  ---  label") + TemplateLines("labels.tqz  ---  price") +
                   "Succeeded.\n");
        EXPECT_EQ(Stored("LABEL", 1), 1u);
        EXPECT_EQ(Stored("PRICE", 1), 1u);
        EXPECT_EQ(Root().ReadFile(Printer().StateDir() + "/store/templates/0001-LABEL.tq3"), TemplateFile(label));
        EXPECT_EQ(Root().ReadFile(Printer().StateDir() + "/store/templates/0002-PRICE.tq3"), TemplateFile(price));
        break;
    case Channel::Address:
        // Over a bare address the command is refused with 107 before anything is written to the
        // TCP port.
        Expect(GetParam(), {"/send_tqz:" + path}, 107, kWarning + ResultLine(107));
        EXPECT_EQ(ReceivedOverTcp(0), "");
        break;
    case Channel::LanQueue:
        // Unpacked, but the raw TCP port carries no template transfer.
        Expect(GetParam(), {"/send_tqz:" + path}, 1,
               kWarning + "Transferring labels.tqz  ---  label\n" + ResultLine(0));
        // Slot 0 having no LABEL shows the transferring line reached the printer as raw data, not
        // as a stored template.
        EXPECT_EQ(Stored("LABEL", 0), 0u);
        break;
    }
    // Checked after every branch, including the refused and partial ones.
    EXPECT_TRUE(TempFolderEmpty());
}

TEST_P(MultiSendOverChannelsE2ETest, DatabaseIsConvertedAndSentAsAPackage)
{
    StartPrinter();
    const std::string path = WriteData("items.csv", "code,name\n1,apple\n2,pear\n");
    Expect(GetParam(), {"/send_csv:" + path}, 0, kWarning + PackageLines(GetParam(), "items.csv") + "Succeeded.\n");
    // Lets the simulator finish handling what it received, so the event count is final.
    Settle();
    EXPECT_EQ(Events("template_stored"), 1u);
    EXPECT_TRUE(TempFolderEmpty());
}

// Each instance is named after its channel, so a failing case shows which channel it ran on.
INSTANTIATE_TEST_SUITE_P(Channels, MultiSendOverChannelsE2ETest,
                         ::testing::Values(Channel::Address, Channel::UsbQueue, Channel::LanQueue),
                         [](const ::testing::TestParamInfo<Channel>& info) { return ChannelName(info.param); });

TEST_F(MultiSendE2ETest, AnArchiveOfDeeplyNestedNamesIsRefusedWholeAndLeavesNothing)
{
    StartPrinter();
    CopyProgramFolder();
    // Eight templates, each 1,500 folders down.
    std::string deep;
    // 1,500 levels of "x/" give each member a path of more than 3,000 characters before its file
    // name.
    for (int level = 0; level < 1500; ++level) deep += "x/";
    std::vector<ZipMember> members;
    for (int i = 0; i < 8; ++i) {
        members.push_back(ZipMember{deep + "t" + std::to_string(i) + ".tq3", TemplateFile(Layout("T", 10))});
    }
    const std::string path = WriteArchive("deep.tqz", members);

    const harness::RunResult r = RunOn(Channel::UsbQueue, {"/send_tqz:" + path});
    ASSERT_TRUE(r.exited) << harness::Describe(r);
    // All eight members are refused together: no template is stored, and the temporary folder is
    // still empty afterwards.
    EXPECT_EQ(r.exitStatus, 201);
    EXPECT_EQ(testsupport::OutputLines(r.out), testsupport::OutputLines(kWarning + kCannotUnzip));
    EXPECT_TRUE(TempFolderEmpty());
    Settle();
    EXPECT_EQ(Events("template_stored"), 0u);
}

TEST_F(MultiSendE2ETest, UnpackingAndConvertingNeedTheirLibraries)
{
    StartPrinter();
    const std::string folder = CopyProgramFolder();
    const std::string archive = WriteArchive("set.tqz", {ZipMember{"a.tq3", TemplateFile(Layout("A", 10))}});
    std::string damaged = Root().ReadFile(archive);
    // Cutting the archive to half its bytes makes it unreadable; this run happens while both
    // libraries are still present, so it yields 201 rather than 116.
    damaged.resize(damaged.size() / 2);
    const std::string damagedPath = WriteData("damaged.tqz", damaged);
    const std::string database = WriteData("items.csv", "a,b\n1,2\n");

    Expect(Channel::UsbQueue, {"/send_tqz:" + damagedPath}, 201, kWarning + kCannotUnzip);
    // A library that cannot be loaded is named with the loader's reason.
    const auto expectMissing = [&](Channel channel, const std::string& argument, int status, const std::string& out,
                                   const std::string& library) {
        const harness::RunResult r = RunOn(channel, {argument});
        ASSERT_TRUE(r.exited) << harness::Describe(r);
        EXPECT_EQ(r.exitStatus, status);
        EXPECT_EQ(r.out, out);
        EXPECT_EQ(r.err, "Zentag: cannot load " + folder + "/" + library +
                             ": cannot open shared object file: No such file or "
                             "directory\n");
    };
    // Only the unpacking library is missing here; the .tqz run must stop with 116 and name that
    // file on standard error.
    std::filesystem::remove(folder + "/UNZIP32.so");
    expectMissing(Channel::UsbQueue, "/send_tqz:" + archive, 116, kWarning + kUnzipMissing, "UNZIP32.so");
    // Both the converter folder and the library beside the program are removed, yet the error
    // names only the path under ConvertDlls.
    std::filesystem::remove_all(folder + "/ConvertDlls");
    std::filesystem::remove(folder + "/qtrn4537.so");
    expectMissing(Channel::Address, "/send_csv:" + database, 115, kWarning + kConverterMissing,
                  "ConvertDlls/qtrn4537.so");

    Settle();
    // None of the failed runs got as far as a file transfer or raster mode.
    EXPECT_EQ(Commands("file_transfer"), 0u);
    EXPECT_EQ(Commands("raster_mode"), 0u);
    EXPECT_TRUE(TempFolderEmpty());
}

TEST_F(MultiSendE2ETest, CommaListIsSentInItsOrderWithoutAListFile)
{
    StartPrinter();
    const std::string package = Package("HX-5170K", {Layout("LABEL", 100)});
    // Sent as raw bytes after the package, so it must reach the TCP port unchanged.
    const std::string data = "\x1b@HELLO\r\n";
    const std::string rpk = WriteData("label.rpk", package);
    const std::string bin = WriteData("hello.bin", data);

    Expect(Channel::Address, {"/send_multiple_files:" + rpk + "," + bin}, 0,
           kWarning + Checked(1, 2) + Checked(2, 2) + PackageLines(Channel::Address, "label.rpk") + Sent(1, 2) +
               "Transferring hello.bin\n" + Sent(2, 2) + "Succeeded.\n");
    // Raster mode, the package and leaving raster mode, then the raw data.
    EXPECT_EQ(ReceivedOverTcp(4), kRaster + package + kLeaveRaster + data);
    EXPECT_EQ(Stored("LABEL", 1), 1u);
}

TEST_F(MultiSendE2ETest, ListFileSendsTemplatesFontsAndPackagesThroughAUsbQueue)
{
    StartPrinter();
    const TemplateSpec form = Layout("FORM", 120);
    const std::string tq3 = WriteData("form.tq3", TemplateFile(form));
    const std::string font = WriteData("tiny.ttf", TinyFont());
    const std::string rpk = WriteData("label.rpk", Package("HX-5170K", {Layout("LABEL", 100)}));
    // A list line may hold several comma-separated paths, and lines end in CRLF: three files in
    // all, sent in the order they appear.
    const std::string list = WriteData("list.csv", tq3 + "," + font + "\r\n" + rpk + "\r\n");

    // The template is first, so it takes store slot 0001; the font shows no waiting line on this
    // channel.
    Expect(Channel::UsbQueue, {"/send_multiple_files:" + list}, 0,
           kWarning + Checked(1, 3) + Checked(2, 3) + Checked(3, 3) + TemplateLines("form.tq3") + Sent(1, 3) +
               "Transferring tiny.ttf\nVerifying tiny.ttf\n" + Sent(2, 3) +
               PackageLines(Channel::UsbQueue, "label.rpk") + Sent(3, 3) + "Succeeded.\n");
    EXPECT_EQ(Root().ReadFile(Printer().StateDir() + "/store/templates/0001-FORM.tq3"), TemplateFile(form));
    EXPECT_EQ(Stored("LABEL", 1), 1u);
    // The font lands in index 0 under its file name; the wait allows for the event arriving after
    // the program exits.
    EXPECT_TRUE(Printer().WaitForEvents(
        {harness::Simulator::Field("event", "font_stored"), harness::Simulator::Field("font_name", "tiny.ttf"),
         harness::Simulator::Field("index", 0)},
        1));
}

TEST_F(MultiSendE2ETest, RefusedListsSendNothing)
{
    StartPrinter();
    const std::string rpk = WriteData("label.rpk", Package("HX-5170K", {Layout("LABEL", 100)}));
    const std::string font = WriteData("tiny.ttf", TinyFont());
    const std::string textList = WriteData("list.txt", rpk + "\n");
    const std::string emptyList = WriteData("empty.csv", "");

    // A list file that is not ".csv" ends the run before the warning.
    Expect(Channel::UsbQueue, {"/send_multiple_files:" + textList}, 106,
           "0106\tThe file extension is not supported by this command.\n");
    // A font only goes through a queue on a USB port: nothing is sent at all.
    Expect(Channel::LanQueue, {"/send_multiple_files:" + rpk + "," + font}, 107,
           kWarning + Checked(1, 2) + "--- CheckFile    2/2    lResult = 107\n" + ResultLine(107));
    // A missing file is named on standard error with where it was looked for: a bare
    // name in the working directory (the test root), then in the program folder.
    const struct {
        // item is what the list names; tried is the path, or the two paths, that the error line
        // reports.
        std::string item;
        std::string tried;
    } missing[] = {
        {Root().PathOf("data/gone.bin"), Root().PathOf("data/gone.bin")},
        {"gone.bin", Root().Path() + "/gone.bin or " + ProgramFolder() + "/gone.bin"},
    };
    // Each missing file stops the run at the second check with 108, so the package before it is
    // never sent.
    for (const auto& m : missing) {
        SCOPED_TRACE(m.item);
        const harness::RunResult r = RunOn(Channel::UsbQueue, {"/send_multiple_files:" + rpk + "," + m.item});
        ASSERT_TRUE(r.exited) << harness::Describe(r);
        EXPECT_EQ(r.exitStatus, 108);
        EXPECT_EQ(r.out, kWarning + Checked(1, 2) + "--- CheckFile    2/2    lResult = 108\n" + ResultLine(108));
        EXPECT_EQ(r.err, "Zentag: cannot find " + m.tried + ": No such file or directory\n");
    }
    // A list that names no file is not a job done.
    const harness::RunResult empty = RunOn(Channel::UsbQueue, {"/send_multiple_files:" + emptyList});
    ASSERT_TRUE(empty.exited) << harness::Describe(empty);
    // An empty list gives 108 with no check lines at all, and standard error says the file is
    // empty.
    EXPECT_EQ(empty.exitStatus, 108);
    EXPECT_EQ(empty.out, kWarning + ResultLine(108));
    EXPECT_EQ(empty.err, "Zentag: cannot open " + emptyList + ": the file is empty\n");

    Settle();
    EXPECT_EQ(Commands("raster_mode"), 0u);
    EXPECT_EQ(Commands("font_upload"), 0u);
    // Across all the refused runs, the raw TCP port received nothing.
    EXPECT_EQ(Printer().ReceivedAll("tcp"), "");
}

} // namespace
} // namespace e2e

// A zipped set of template files: unzipped into its own folder of the temporary
// folder by the real unzip library, each template file sent in name order with its
// label, the first failure ending the set, and the folder gone on every path.
#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "MultiSendFixture.h"

namespace {

using unziptest::ZipMember;

HeaderSpec Template(const std::string& title, char model = 'E')
{
    HeaderSpec h;
    h.title = title;
    h.model = model;
    h.dataSize = 6;
    return h;
}

ZipMember Member(const std::string& name, const std::string& content) { return ZipMember{name, content}; }

class SendTqzTest : public MultiSendTest {
protected:
    void SetUp() override
    {
        MultiSendTest::SetUp();
        InstallUnzip();
    }

    // The lines the transfer of one template file prints.
    static std::string TemplateLines(const std::string& label)
    {
        return "Transferring " + label + "\nWaiting for writing completion " + label + "\nVerifying " + label + "\n";
    }

    // Nothing of the run was left behind in the temporary folder.
    void ExpectNothingLeft()
    {
        EXPECT_TRUE(Entries(TempFolder()).empty()) << ::testing::PrintToString(Entries(TempFolder()));
    }
};

TEST_F(SendTqzTest, TemplatesAreSentOneByOneInNameOrderWithTheArchivesLabel)
{
    const HeaderSpec price = Template("PRICE");
    const HeaderSpec label = Template("LABEL");
    const std::string path = WriteArchive(
        "labels.tqz", {Member("price.tq3", Tq3File(price)), Member("label.TQ3", Tq3File(label)),
                       Member("readme.txt", "not a template"),
                       // Only the folder itself is looked at, not its subfolders.
                       ZipMember{"more/", "", ZipMember::Folder}, Member("more/deep.tq3", Tq3File(Template("DEEP")))});

    CaptureConsole();
    EXPECT_EQ(ops.SendTqz(path, true), -1);
    EXPECT_EQ(Console(), TemplateLines("labels.tqz  ---  label") + TemplateLines("labels.tqz  ---  price"));

    EXPECT_EQ(storing.storedTitles, (std::vector<std::string>{"LABEL", "PRICE"}));
    EXPECT_EQ(firmwarePort.writes, (std::vector<Bytes>{kRasterMode, kLeaveRasterMode, kRasterMode, kLeaveRasterMode}));
    EXPECT_EQ(firmwarePort.sentHeader, ToBytes(Header(price)));
    EXPECT_EQ(firmwarePort.sentData, ToBytes(RecordData(price)));
    EXPECT_EQ(LogLinesStarting("SendTq3 File - "),
              (std::vector<std::string>{"SendTq3 File - 0/2", "SendTq3 File - 1/2"}));
    EXPECT_TRUE(Logged("Enter - SendTqz.(" + path + ")"));
    EXPECT_TRUE(LoggedExactly("Succeeded."));
    EXPECT_TRUE(Logged("Exit - SendTqz (lResult = -1)"));
    EXPECT_EQ(printer.clears, 0);
    ExpectNothingLeft();
}

// Made where names do not differ by case, the package holds one template per name:
// the one later in the archive.
TEST_F(SendTqzTest, TemplatesNamedAlikeButForCaseAreSentOnce)
{
    const std::string path = WriteArchive(
        "set.tqz", {Member("label.tq3", Tq3File(Template("OLD"))), Member("LABEL.TQ3", Tq3File(Template("NEW")))});

    CaptureConsole();
    EXPECT_EQ(ops.SendTqz(path, true), -1);
    EXPECT_EQ(Console(), TemplateLines("set.tqz  ---  label"));
    EXPECT_EQ(storing.storedTitles, (std::vector<std::string>{"NEW"}));
    EXPECT_EQ(LogLinesStarting("SendTq3 File - "), (std::vector<std::string>{"SendTq3 File - 0/1"}));
    ExpectNothingLeft();
}

TEST_F(SendTqzTest, FirstFailingTemplateEndsTheSetWithItsResult)
{
    const std::string path =
        WriteArchive("set.tqz", {Member("a.tq3", Tq3File(Template("A"))), Member("b.tq3", Tq3File(Template("B", 'F'))),
                                 Member("c.tq3", Tq3File(Template("C")))});

    EXPECT_EQ(ops.SendTqz(path, true), 111);

    EXPECT_EQ(storing.storedTitles, (std::vector<std::string>{"A"}));
    EXPECT_EQ(wire.Count("port.SendFile"), 1);
    EXPECT_EQ(LogLinesStarting("SendTq3 File - "),
              (std::vector<std::string>{"SendTq3 File - 0/3", "SendTq3 File - 1/3"}));
    EXPECT_TRUE(Logged("*ERR - Failed to SendTq3.(111)"));
    EXPECT_FALSE(LoggedExactly("Succeeded."));
    EXPECT_TRUE(Logged("Exit - SendTqz (lResult = 111)"));
    // The template's own send, once more after it, and the operation's end.
    EXPECT_EQ(printer.clears, 3);
    ExpectNothingLeft();
}

TEST_F(SendTqzTest, ArchiveWithoutTemplatesSucceedsWithoutSending)
{
    const std::string path =
        WriteArchive("empty.tqz", {Member("readme.txt", "x"), ZipMember{"sub/", "", ZipMember::Folder},
                                   Member("sub/deep.tq3", Tq3File(Template("DEEP")))});
    EXPECT_EQ(ops.SendTqz(path, true), -1);
    EXPECT_FALSE(wire.Any("port.")) << ::testing::PrintToString(wire.events);
    EXPECT_TRUE(LoggedExactly("Succeeded."));
    EXPECT_TRUE(LogLinesStarting("SendTq3 File - ").empty());
    ExpectNothingLeft();
}

// The checks before anything is unpacked.
struct Refusal {
    const char* name;
    const char* fileName; // null: no file
    ResultCode expected;
    const char* line; // "%s" stands for the path; null: none checked
    bool lan = false;
    int32_t state = 0;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class SendTqzRefusalTest : public SendTqzTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(SendTqzRefusalTest, NothingIsUnpackedOrSent)
{
    const Refusal& r = GetParam();
    dataPort.lan = r.lan;
    firmwarePort.lan = r.lan;
    printer.state = r.state;
    const std::string path = r.fileName != nullptr ? WriteArchive(r.fileName, {Member("a.tq3", Tq3File(Template("A")))})
                                                   : FilesFolder() + "missing.tqz";

    EXPECT_EQ(ops.SendTqz(path, true), r.expected);

    if (r.line != nullptr) {
        std::string line = r.line;
        const size_t at = line.find("%s");
        if (at != std::string::npos) line.replace(at, 2, path);
        EXPECT_TRUE(Logged(line)) << line;
    }
    EXPECT_TRUE(Logged("Exit - SendTqz (lResult = " + std::to_string(r.expected) + ")"));
    EXPECT_FALSE(wire.Any("port.")) << ::testing::PrintToString(wire.events);
    if (r.lan) {
        EXPECT_TRUE(wire.events.empty()) << ::testing::PrintToString(wire.events);
    }
    EXPECT_GE(printer.clears, 1);
    ExpectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SendTqzRefusalTest,
    ::testing::Values(Refusal{"address target", "a.tqz", 107, "*ERR - Tqz file not support Lan.", true},
                      Refusal{"printer busy", "a.tqz", 0, nullptr, false, 0x3001},
                      Refusal{"missing file", nullptr, 108, "*ERR - Tqz file not found.(%s)"},
                      Refusal{"not a tqz name", "a.zip", 106, "*ERR - File extension is not tqz.(%s)"}),
    [](const auto& info) { return std::to_string(info.index); });

// Unpacking that fails: the code tells a missing library from any other failure.
TEST_F(SendTqzTest, FailedExtractionIsReportedAndCleanedUp)
{
    const struct {
        const char* name;
        const char* library; // null: none beside the program
        bool corrupt;
        ResultCode expected;
    } cases[] = {
        {"no unzip library", nullptr, false, 116},
        {"a library without the entry point", kUnzipWithoutEntryPoint, false, 201},
        {"a damaged archive", kUnzipLibrary, true, 201},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(ProgramFolder() + "UNZIP32.so");
        if (c.library != nullptr) InstallUnzip(c.library);
        for (const std::string& name : Entries(TempFolder())) std::filesystem::remove_all(TempFolder() + name);
        ClearLog();
        wire.events.clear();
        std::string path = WriteArchive("a.tqz", {Member("a.tq3", Tq3File(Template("A")))});
        if (c.corrupt) {
            std::string bytes = unziptest::ReadBytes(path);
            bytes.resize(bytes.size() / 2);
            unziptest::WriteBytes(path, bytes);
        }

        EXPECT_EQ(ops.SendTqz(path, true), c.expected);

        const std::vector<std::string> failed = LogLinesStarting("*ERR - Failed to unzip.(");
        ASSERT_EQ(failed.size(), 1u) << ::testing::PrintToString(LogLines());
        const std::string folderPrefix = "*ERR - Failed to unzip.(" + TempFolder() + "beb";
        EXPECT_EQ(failed[0].compare(0, folderPrefix.size(), folderPrefix), 0) << failed[0];
        EXPECT_FALSE(wire.Any("port."));
        ExpectNothingLeft();
    }
}

TEST_F(SendTqzTest, ExtractionFolderThatCannotBeMadeIs201)
{
    const std::string path = WriteArchive("a.tqz", {Member("a.tq3", Tq3File(Template("A")))});
    setenv("TMPDIR", (Root().Path() + "/no-such-folder").c_str(), 1);
    EXPECT_EQ(ops.SendTqz(path, true), 201);
    EXPECT_TRUE(Logged("*ERR - Failed to create a directory to extract.()"));
    EXPECT_FALSE(wire.Any("port."));
}

// A temporary folder whose own name holds ".tmp" is used as it is.
TEST_F(SendTqzTest, TemporaryFolderNamedWithTmpIsUsedAsItIs)
{
    const std::string path = WriteArchive("a.tqz", {Member("a.tq3", Tq3File(Template("A")))});
    const std::string temp = Root().Path() + "/work.tmp";
    ASSERT_TRUE(harness::MakeDirectories(temp));
    setenv("TMPDIR", temp.c_str(), 1);

    EXPECT_EQ(ops.SendTqz(path, true), -1);

    const std::vector<std::string> destination = LogLinesStarting("       DstPath = ");
    ASSERT_EQ(destination.size(), 1u);
    const std::string prefix = "       DstPath = " + temp + "/beb";
    EXPECT_EQ(destination[0].compare(0, prefix.size(), prefix), 0) << destination[0];
    EXPECT_EQ(storing.storedTitles, (std::vector<std::string>{"A"}));
    EXPECT_TRUE(std::filesystem::is_empty(temp));
}

} // namespace

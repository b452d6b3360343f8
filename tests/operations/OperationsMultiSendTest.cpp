// A zipped set of template files: unzipped into its own folder of the temporary
// folder by the real unzip library, each template file sent in name order with its
// label, the first failure ending the set, and the folder gone on every path.
//
// A CSV database converted by the printer's converter build into a temporary
// package and sent as one: the real build for the whole way, the stand-in build for
// the failures, and the temporary folder empty afterwards on every path.
//
// Several files of mixed kinds: all checked before the first is sent, then sent one
// after another with the operation of their kind, the printer given up to a minute
// to answer between two files, and the first failure ending the list.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "MultiSendFixture.h"

namespace {

using unziptest::ZipMember;

HeaderSpec Template(const std::string& title, char model = 'E', uint32_t dataSize = 6)
{
    HeaderSpec h;
    h.title = title;
    h.model = model;
    h.dataSize = dataSize;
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

// A run that cannot remove what it extracted says so and does not succeed, though
// its templates went out. What no removal can take away, even for root: another
// file system mounted inside the folder (in a mount namespace of the test's own).
TEST_F(SendTqzTest, AnExtractionFolderThatCannotBeRemovedIsSaidAndFailsTheRun)
{
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no mount namespace of its own";
    const std::string path = WriteArchive("a.tqz", {Member("a.tq3", Tq3File(Template("A")))});
    std::string mounted;
    storing.afterListing = [&] {
        if (!mounted.empty()) return;
        const std::vector<std::string> names = Entries(TempFolder());
        ASSERT_EQ(names.size(), 1u);
        mounted = TempFolder() + names[0] + "/mounted";
        ASSERT_EQ(::mkdir(mounted.c_str(), 0700), 0);
        ASSERT_EQ(::mount("tmpfs", mounted.c_str(), "tmpfs", 0, "size=64k"), 0);
    };

    ::testing::internal::CaptureStderr();
    const ResultCode result = ops.SendTqz(path, true);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(mounted.empty());
    const std::string folder = mounted.substr(0, mounted.rfind('/'));
    EXPECT_EQ(::umount(mounted.c_str()), 0);

    EXPECT_EQ(result, 201);
    EXPECT_EQ(storing.storedTitles, (std::vector<std::string>{"A"}));
    EXPECT_EQ(err, "Zentag: cannot remove " + folder + ": Device or resource busy\n");
    EXPECT_TRUE(Logged("*ERR - Failed to remove the extracted files.(" + folder + ")"));
    EXPECT_TRUE(Logged("Exit - SendTqz (lResult = 201)"));
    // Everything else of the folder is gone.
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"mounted"});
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

    // The folder is reached through its descriptor, whatever the names above it.
    const std::vector<std::string> destination = LogLinesStarting("       DstPath = ");
    ASSERT_EQ(destination.size(), 1u);
    const std::string prefix = "       DstPath = /proc/self/fd/";
    EXPECT_EQ(destination[0].compare(0, prefix.size(), prefix), 0) << destination[0];
    EXPECT_EQ(storing.storedTitles, (std::vector<std::string>{"A"}));
    EXPECT_TRUE(std::filesystem::is_empty(temp));
}

} // namespace

namespace {

// Sets one of the stand-in build's answers for the scope (none for a null name).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (name_ != nullptr) setenv(name_, value, 1);
    }
    ~ScopedEnv()
    {
        if (name_ != nullptr) unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
};

using SendCsvTest = MultiSendTest;

TEST_F(SendCsvTest, DatabaseIsConvertedAndSentAsOnePackage)
{
    InstallRealConverter();
    const std::string path = WriteSource("items.csv", "a,b\n1,2\n");

    CaptureConsole();
    EXPECT_EQ(ops.SendCsv(path, 0), -1);
    EXPECT_EQ(Console(),
              "Transferring items.csv\nWaiting for receiving completion items.csv\n"
              "Waiting for writing completion items.csv\nVerifying items.csv\n");

    // Raster mode, the build's package of one template stamped for the printer
    // (series '7', model 'E', the CSV type word), leaving raster mode.
    ASSERT_EQ(firmwarePort.writes.size(), 3u);
    EXPECT_EQ(firmwarePort.writes[0], kRasterMode);
    EXPECT_EQ(firmwarePort.writes[2], kLeaveRasterMode);
    const std::string package(firmwarePort.writes[1].begin(), firmwarePort.writes[1].end());
    EXPECT_EQ(package.substr(0, 60), kPreamble + "HX-5170K" + std::string(2, '\0') + kLeadIn);
    EXPECT_EQ(package.substr(60, 8), std::string("\x90\x80\x37\x45\x30\x00\x00\x02", 8));
    EXPECT_EQ(storing.storedTitles.size(), 1u);

    EXPECT_TRUE(Logged("Enter - SendCsv.(" + path + ")"));
    EXPECT_TRUE(Logged("Exit - SendRpk.(lResult = -1)"));
    EXPECT_TRUE(Logged("Exit - SendCsv (lResult = -1)"));
    EXPECT_EQ(printer.clears, 0);
    EXPECT_TRUE(Entries(TempFolder()).empty()) << ::testing::PrintToString(Entries(TempFolder()));
}

TEST_F(SendCsvTest, FailuresLeaveNoPackageBehind)
{
    const struct {
        const char* name;
        const char* fileName; // null: no file
        bool converter;
        const char* answer; // the stand-in build's answer that fails (set to 0); null: none
        int32_t state;
        ResultCode expected;
        const char* line; // null: none checked
    } cases[] = {
        {"missing file", nullptr, true, nullptr, 0, 108, nullptr},
        {"printer busy", "items.csv", true, nullptr, 0x3001, 0, "   Printer status is not Idle. 3001"},
        {"not a csv name", "items.txt", true, nullptr, 0, 106, "*ERR - Failed to verify the csv extension (%s). 6a"},
        {"no converter build", "items.csv", false, nullptr, 0, 115, nullptr},
        {"conversion refused", "items.csv", true, "FAKE_CNV_CONVERT", 0, 206,
         "Error: Failed to run CnvCsvToTq3, error code:0."},
        {"packing refused", "items.csv", true, "FAKE_CNV_PACK", 0, 206, nullptr},
        // The stand-in's package names another model than the printer's.
        {"a package for another model", "items.csv", true, nullptr, 0, 111,
         "*ERR - Failed to VerifyDeviceCodeOrName.(RPK:FAKEPKG)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(ProgramFolder() + "ConvertDlls");
        if (c.converter) InstallConverter(kFakeConverter, true);
        const ScopedEnv answer(c.answer, "0");
        printer.state = c.state;
        printer.clears = 0;
        printer.cacheValid = false;
        ClearLog();
        const std::string path =
            c.fileName != nullptr ? WriteSource(c.fileName, "a,b\n1,2\n") : FilesFolder() + "missing.csv";

        EXPECT_EQ(ops.SendCsv(path, 0), c.expected);

        if (c.line != nullptr) {
            std::string line = c.line;
            const size_t at = line.find("%s");
            if (at != std::string::npos) line.replace(at, 2, path);
            EXPECT_TRUE(Logged(line)) << line;
        }
        EXPECT_TRUE(Logged("Exit - SendCsv (lResult = " + std::to_string(c.expected) + ")"));
        EXPECT_GE(printer.clears, 1);
        EXPECT_TRUE(firmwarePort.writes.empty());
        EXPECT_TRUE(Entries(TempFolder()).empty()) << ::testing::PrintToString(Entries(TempFolder()));
    }
}

// Main always passes 0 (the user's locale decides); any other language reaches the
// build unchanged.
TEST_F(SendCsvTest, LanguageIsHandedToTheConverter)
{
    InstallConverter(kFakeConverter, true);
    const std::string path = WriteSource("items.csv", "a,b\n1,2\n");
    ops.SendCsv(path, '2');
    const std::vector<std::string> calls = ConverterCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "QueryInfo 6 50 0"), calls.end())
        << ::testing::PrintToString(calls);
}

} // namespace

namespace {

using unziptest::ZipMember;

HeaderSpec Record(const std::string& title, char model = 'E') { return Template(title, model, 8); }

std::string PackageOf(const HeaderSpec& h) { return Package("HX-5170K", {h}); }

// The lines of a package transfer to a USB printer, up to the verification.
std::string PackageLines(const std::string& label)
{
    return "Transferring " + label + "\nWaiting for receiving completion " + label +
           "\nWaiting for writing completion " + label + "\nVerifying " + label + "\n";
}
std::string TemplateLines(const std::string& label)
{
    return "Transferring " + label + "\nWaiting for writing completion " + label + "\nVerifying " + label + "\n";
}
std::string Checked(int i, int n)
{
    return "--- CheckFile    " + std::to_string(i) + "/" + std::to_string(n) + "    Succeeded\n";
}
std::string Sent(int k, int n)
{
    return "--- End - SendFile    " + std::to_string(k) + "/" + std::to_string(n) + "    Succeeded\n";
}

using SendFilesTest = MultiSendTest;

// ---- The check pass ----

struct CheckRefusal {
    const char* name;
    std::vector<std::string> files; // names in the files folder; "missing:" names one that is not there
    bool usb;
    ResultCode expected;
    std::string console;
};

void PrintTo(const CheckRefusal& r, std::ostream* os) { *os << r.name; }

class SendFilesCheckTest : public SendFilesTest, public ::testing::WithParamInterface<CheckRefusal> {};

TEST_P(SendFilesCheckTest, RefusedListSendsNothing)
{
    const CheckRefusal& r = GetParam();
    std::vector<std::string> paths;
    for (const std::string& name : r.files) {
        if (name.compare(0, 8, "missing:") == 0) {
            paths.push_back(FilesFolder() + name.substr(8));
        } else {
            paths.push_back(WriteFile(name, PackageOf(Record("A"))));
        }
    }

    CaptureConsole();
    EXPECT_EQ(ops.SendFiles(paths, true, r.usb), r.expected);
    EXPECT_EQ(Console(), r.console);

    EXPECT_TRUE(wire.events.empty()) << ::testing::PrintToString(wire.events);
    EXPECT_EQ(printer.clears, 0);
    EXPECT_TRUE(Logged("Start - SendFiles."));
    EXPECT_TRUE(LogLinesStarting("End - SendFiles").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SendFilesCheckTest,
    ::testing::Values(
        CheckRefusal{"font over a network port",
                     {"a.rpk", "b.ttf"},
                     false,
                     107,
                     Checked(1, 2) + "--- CheckFile    2/2    lResult = 107\n"},
        CheckRefusal{"template over a network port", {"a.tq3"}, false, 107, "--- CheckFile    1/1    lResult = 107\n"},
        CheckRefusal{"zipped set over a network port",
                     {"a.bin", "b.TQZ"},
                     false,
                     107,
                     Checked(1, 2) + "--- CheckFile    2/2    lResult = 107\n"},
        CheckRefusal{
            "OpenType font over a network port", {"a.OTF"}, false, 107, "--- CheckFile    1/1    lResult = 107\n"},
        CheckRefusal{"missing file",
                     {"a.rpk", "missing:b.bin", "c.rpk"},
                     true,
                     108,
                     Checked(1, 3) + "--- CheckFile    2/3    lResult = 108\n"},
        CheckRefusal{
            "unknown kind", {"a.csv", "b.zip"}, true, 106, Checked(1, 2) + "--- CheckFile    2/2    lResult = 106\n"},
        CheckRefusal{"no extension", {"readme"}, true, 106, "--- CheckFile    1/1    lResult = 106\n"},
        CheckRefusal{"a list naming no file", {}, true, 108, ""}),
    [](const auto& info) { return std::to_string(info.index); });

// ---- The send pass ----

TEST_F(SendFilesTest, EveryKindIsSentInListOrderWithItsOwnOperation)
{
    InstallRealConverter();
    InstallUnzip();
    const std::string raw = "\x1B@RAW DATA\r\n";
    const HeaderSpec label = Record("LABEL");
    const HeaderSpec form = Record("FORM");
    const HeaderSpec one = Record("ONE");
    const std::vector<std::string> paths = {
        WriteSource("items.csv", "a,b\n1,2\n"),
        WriteFile("raw.bin", raw),
        WriteFile("label.rpk", PackageOf(label)),
        WriteFile("form.tq3", Tq3File(form)),
        WriteArchive("set.tqz", {ZipMember{"one.tq3", Tq3File(one)}}),
        WriteFile("font.ttf", TinyFont()),
    };
    // The printer's answer to the font upload: stored.
    firmwarePort.readChunks.push_back({0x46, 0x66, 0x00, 0x00, 0x00});

    CaptureConsole();
    EXPECT_EQ(ops.SendFiles(paths, true, true), -1);
    std::string expected;
    for (int i = 1; i <= 6; ++i) expected += Checked(i, 6);
    expected += PackageLines("items.csv") + Sent(1, 6);
    expected += "Transferring raw.bin\n" + Sent(2, 6);
    expected += PackageLines("label.rpk") + Sent(3, 6);
    expected += TemplateLines("form.tq3") + Sent(4, 6);
    expected += TemplateLines("set.tqz  ---  one") + Sent(5, 6);
    expected += "Transferring font.ttf\nVerifying font.ttf\n" + Sent(6, 6);
    EXPECT_EQ(Console(), expected);

    ASSERT_EQ(storing.storedTitles.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(storing.storedTitles.begin() + 1, storing.storedTitles.end()),
              (std::vector<std::string>{"LABEL", "FORM", "ONE"}));
    EXPECT_NE(std::find(firmwarePort.writes.begin(), firmwarePort.writes.end(), ToBytes(raw)),
              firmwarePort.writes.end());
    // The font under the first free index, named after its file.
    ASSERT_EQ(printer.lists.back().size(), 1u);
    EXPECT_EQ(printer.lists.back()[0].Index(), 0);
    EXPECT_EQ(printer.lists.back()[0].Name(), "font.ttf");
    EXPECT_EQ(printer.lists.back()[0].Checksum(), kTinyFontSum);
    EXPECT_TRUE(Logged("End - SendFiles (lResult = -1)"));
}

// Between two files the printer is asked every 3 s until it answers, for a minute
// at most; then the next file goes anyway.
TEST_F(SendFilesTest, PrinterIsGivenAMinuteToAnswerBetweenTwoFiles)
{
    const struct {
        uint64_t busyMs;
        int waitLines;
    } cases[] = {{0, 0}, {10000, 4}, {61000, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.busyMs);
        // Well past any silence left from the case before.
        clock.Advance(100000);
        storing.busyAfterListingMs = c.busyMs;
        storing.storedTitles.clear();
        wire.events.clear();
        ClearLog();
        const std::vector<std::string> paths = {WriteFile("a.rpk", PackageOf(Record("A"))),
                                                WriteFile("b.rpk", PackageOf(Record("B")))};

        EXPECT_EQ(ops.SendFiles(paths, true, false), -1);

        EXPECT_EQ(storing.storedTitles, (std::vector<std::string>{"A", "B"}));
        // Nothing is waited for before the first file.
        const auto firstWrite = std::find(wire.events.begin(), wire.events.end(), "port.Write");
        EXPECT_EQ(std::find(wire.events.begin(), firstWrite, "status.QueryTrStatus"), firstWrite);
        EXPECT_EQ(LogLinesStarting("Not responded. Try again after 3 sec.").size(), static_cast<size_t>(c.waitLines));
    }
}

TEST_F(SendFilesTest, FileDeletedBeforeItsTurnIsSkippedAndNotCounted)
{
    const std::vector<std::string> paths = {WriteFile("a.rpk", PackageOf(Record("A"))),
                                            WriteFile("b.rpk", PackageOf(Record("B"))),
                                            WriteFile("c.rpk", PackageOf(Record("C")))};
    storing.afterListing = [&] { std::filesystem::remove(paths[1]); };

    CaptureConsole();
    EXPECT_EQ(ops.SendFiles(paths, true, false), -1);
    EXPECT_EQ(Console(), Checked(1, 3) + Checked(2, 3) + Checked(3, 3) + PackageLines("a.rpk") + Sent(1, 3) +
                             PackageLines("c.rpk") + Sent(2, 3));
    EXPECT_EQ(storing.storedTitles, (std::vector<std::string>{"A", "C"}));
}

// A console that runs an action once it has printed a given line: the one moment
// between the check pass and the send pass.
class ActingConsole : public CConsoleWriter {
public:
    std::string line;
    std::function<void()> action;

    void PrintResult(ResultCode code, const std::string& text) const override
    {
        CConsoleWriter::PrintResult(code, text);
        if (text == line && action) action();
    }
};

struct VanishedFiles {
    const char* name;
    std::vector<size_t> gone; // indexes into the list a.rpk, b.rpk
    ResultCode expected;
    std::string sendLines;
    std::vector<std::string> stored;
};

void PrintTo(const VanishedFiles& v, std::ostream* os) { *os << v.name; }

class SendFilesVanishedTest : public SendFilesTest, public ::testing::WithParamInterface<VanishedFiles> {};

// Files deleted after the checks are skipped; a list of which none was left sent
// nothing and must not report success.
TEST_P(SendFilesVanishedTest, FilesGoneAfterTheChecks)
{
    const VanishedFiles& v = GetParam();
    const std::vector<std::string> paths = {WriteFile("a.rpk", PackageOf(Record("A"))),
                                            WriteFile("b.rpk", PackageOf(Record("B")))};
    ActingConsole acting;
    acting.line = "--- CheckFile    2/2    Succeeded";
    acting.action = [&] {
        for (const size_t i : v.gone) std::filesystem::remove(paths[i]);
    };
    ops.SetPortInstances(&dataPort, &firmwarePort, &printer, &vireon, &acting);

    CaptureConsole();
    EXPECT_EQ(ops.SendFiles(paths, true, false), v.expected);
    EXPECT_EQ(Console(), Checked(1, 2) + Checked(2, 2) + v.sendLines);

    EXPECT_EQ(storing.storedTitles, v.stored);
    EXPECT_EQ(firmwarePort.writes.empty(), v.stored.empty());
    EXPECT_EQ(printer.clears > 0, v.expected != kResultSuccess);
    EXPECT_TRUE(LoggedExactly("End - SendFiles (lResult = " + std::to_string(v.expected) + ")"));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SendFilesVanishedTest,
    ::testing::Values(VanishedFiles{"first gone", {0}, -1, PackageLines("b.rpk") + Sent(1, 2), {"B"}},
                      VanishedFiles{"last gone", {1}, -1, PackageLines("a.rpk") + Sent(1, 2), {"A"}},
                      VanishedFiles{"all gone", {0, 1}, 108, "", {}}),
    [](const auto& info) { return std::to_string(info.index); });

TEST_F(SendFilesTest, FirstFailureEndsTheList)
{
    const std::vector<std::string> paths = {WriteFile("a.rpk", PackageOf(Record("A"))),
                                            WriteFile("b.rpk", PackageOf(Record("B", 'F'))),
                                            WriteFile("c.rpk", PackageOf(Record("C")))};

    CaptureConsole();
    EXPECT_EQ(ops.SendFiles(paths, true, false), 111);
    EXPECT_EQ(Console(), Checked(1, 3) + Checked(2, 3) + Checked(3, 3) + PackageLines("a.rpk") + Sent(1, 3) +
                             "--- End - SendFile    2/3    lResult = 111\n");
    EXPECT_EQ(storing.storedTitles, (std::vector<std::string>{"A"}));
    EXPECT_TRUE(Logged("End - SendFiles (lResult = 111)"));
}

TEST_F(SendFilesTest, NotConnectedIs200)
{
    ops.SetPortInstances(nullptr, nullptr, nullptr, nullptr, &console);
    EXPECT_EQ(ops.SendFiles({WriteFile("a.rpk", PackageOf(Record("A")))}, true, true), 200);
    EXPECT_TRUE(Logged("*ERR - SetPortInstances is not called."));
    EXPECT_TRUE(Logged("End - SendFiles (lResult = 200)"));
    EXPECT_TRUE(wire.events.empty());
}

} // namespace

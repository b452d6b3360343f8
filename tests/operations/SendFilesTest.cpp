// Several files of mixed kinds: all checked before the first is sent, then sent one
// after another with the operation of their kind, the printer given up to a minute
// to answer between two files, and the first failure ending the list.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "MultiSendFixture.h"

namespace {

using unziptest::ZipMember;

HeaderSpec Record(const std::string& title, char model = 'E')
{
    HeaderSpec h;
    h.title = title;
    h.model = model;
    h.dataSize = 8;
    return h;
}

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

// Building the font file (createFontBinaryFile) and saving it beside the program
// (SaveBin): the bytes on disk, where the file lands and that nothing is left
// behind in the temporary folder.
//
// The font operations that talk to the printer: SendFont, GetFonts, RemoveFont and
// the font-support check, on the transfer tests' fakes. What reached the printer
// is read off the wire; the bytes are written out by hand from the commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "FontsFixture.h"
#include "common/FileUtils.h"
#include "platform/files/TempFile.h"

namespace {

// Runs createFontBinaryFile straight on the operations object. It checks the built file on disk,
// the folder made for it in the temporary folder, and the index and checksum handed back. Only a
// missing index makes the build ask the printer for its font list.
class FontFileBuildTest : public FontsTest {
protected:
    // SaveBin's file must not land here; the working folder is where it goes.
    std::string ProgramFolder() { return Root().Path() + "/program/"; }

    // createFontBinaryFile with every output, which it fills on success.
    ResultCode Build(const std::string& fontPath, int index, const std::string& name)
    {
        // The outputs are set to values no build produces before each call. A refused build must
        // leave them as they are, which is how the refusal tests tell untouched outputs from
        // written ones.
        builtPath = "";
        indexUsed = -7;
        checksum = 0x7777;
        // A result of -1 is the success value, as the "lResult = -1" log lines show.
        return ops.createFontBinaryFile(&builtPath, fontPath, index, name, &indexUsed, &checksum);
    }

    std::string builtPath;
    // Same sentinels as Build sets, so a test that reads the outputs before any Build sees them
    // too.
    int indexUsed = -7;
    int16_t checksum = 0x7777;
};

TEST_F(FontFileBuildTest, FontFileIsTheHeadAndTheFontUnchangedUnderTheBaseName)
{
    const std::string font = WriteFile("Sample.ttf", TinyFont());
    // Index 7 is given, so the build needs no printer and the wire must stay silent.
    ASSERT_EQ(Build(font, 7, "MyFont"), -1);

    // Its own folder in the temporary folder, closed to others, the font's base name.
    const std::string temp = Root().TempDir() + "/";
    // The built path must start with the temporary folder followed by a slash.
    ASSERT_EQ(builtPath.compare(0, temp.size(), temp), 0) << builtPath;
    const std::string inTemp = builtPath.substr(temp.size());
    // Exactly one '/' after that prefix means one folder of the build's own, then the file, as in
    // "x/Sample.bin".
    EXPECT_EQ(std::count(inTemp.begin(), inTemp.end(), '/'), 1) << builtPath;
    // 11 is the length of "/Sample.bin": one slash, six letters of the base name and ".bin". The
    // font's extension is replaced, not kept.
    EXPECT_EQ(builtPath.substr(builtPath.size() - 11), "/Sample.bin");
    struct stat folder {};
    ASSERT_EQ(stat(GetFileFolder(builtPath).c_str(), &folder), 0);
    // None of the group or other permission bits (0077) may be set on that folder.
    EXPECT_EQ(folder.st_mode & 0077, 0u);

    // The expected bytes come from the fixture's FontFileBytes with the same index, name and
    // checksum, followed by the font's own bytes unchanged.
    EXPECT_EQ(Root().ReadFile(builtPath), FontFileBytes(7, "MyFont", kTinyFontSum, TinyFont()));
    EXPECT_EQ(indexUsed, 7);
    // The checksum is handed back as int16_t, so it is compared as unsigned to match the
    // kTinyFontSum constant.
    EXPECT_EQ(static_cast<uint16_t>(checksum), kTinyFontSum);
    EXPECT_TRUE(wire.events.empty()) << "a given index needs no printer";
    EXPECT_TRUE(Logged("Start - createFontBinaryFile."));
    EXPECT_TRUE(Logged("End - createFontBinaryFile (lResult = -1)"));
}

// Each row builds under index 200. The file must be the 45-byte head plus the font's bytes. For
// "AB" the checksum is 0x41 + 0x42 = 0x83, and the extension's case ("OTF") does not matter.
TEST_F(FontFileBuildTest, ContentShapesTheHead)
{
    // 300 bytes of 0xFF sum to 76500: the checksum keeps 0x2AD4. A name of 20
    // characters keeps its first 15. An empty font is the head alone.
    const struct {
        const char* file;
        std::string data;
        std::string name;
        uint16_t sum;
    } cases[] = {
        {"Wide.otf", std::string(300, '\xFF'), "ABCDEFGHIJKLMNOPQRST", 0x2AD4},
        {"Empty.ttf", "", "", 0},
        {"Caps.OTF", "AB", "x", 0x0083},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(Build(WriteFile(c.file, c.data), 200, c.name), -1);
        const std::string bytes = Root().ReadFile(builtPath);
        EXPECT_EQ(bytes, FontFileBytes(200, c.name, c.sum, c.data));
        // 45 is the head's fixed size. The 300-byte case gives 345 and the empty one 45.
        EXPECT_EQ(bytes.size(), 45 + c.data.size());
        EXPECT_EQ(static_cast<uint16_t>(checksum), c.sum);
    }
}

TEST_F(FontFileBuildTest, RefusedFontsLeaveNothingBehind)
{
    const std::string good = WriteFile("Good.ttf", TinyFont());
    const std::string folderNamedLikeAFont = FilesFolder() + "Folder.ttf";
    // A folder and a symlink to /dev/null carry a font's extension. They pass the name check and
    // fail only when opened, giving 109.
    harness::MakeDirectories(folderNamedLikeAFont);
    const std::string deviceNamedLikeAFont = FilesFolder() + "Null.ttf";
    ASSERT_EQ(symlink("/dev/null", deviceNamedLikeAFont.c_str()), 0);
    const struct {
        const char* what;
        std::string path;
        std::string name;
        ResultCode result;
        const char* line;
    } cases[] = {
        {"missing", FilesFolder() + "None.ttf", "a", 108, nullptr},
        {"collection", WriteFile("Many.ttc", TinyFont()), "a", 106, nullptr},
        {"no extension", WriteFile("Plain", TinyFont()), "a", 106, nullptr},
        {"a folder", folderNamedLikeAFont, "a", 109, "*ERR - Failed to open the file."},
        {"a device", deviceNamedLikeAFont, "a", 109, "*ERR - Failed to open the file."},
        {"question mark", good, "a?b", 205, "*ERR - Font name contain invalid character."},
        {"tab", good, "a\tb", 205, "*ERR - Font name contain invalid character."},
        {"UTF-8", good, "caf\xC3\xA9", 205, "*ERR - Font name contain invalid character."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture's clears counter is taken per row, so each refusal must raise it on its own.
        const int clearsBefore = fonts.clears;
        // Index 1 is given, so none of these rows query the printer. The results are 108 for a
        // missing file, 106 for a refused extension, 109 for an open failure and 205 for a bad
        // name.
        EXPECT_EQ(Build(c.path, 1, c.name), c.result);
        if (c.line != nullptr) {
            EXPECT_TRUE(Logged(c.line)) << Log();
        }
        EXPECT_EQ(indexUsed, -7);
        EXPECT_EQ(checksum, 0x7777);
        // A refused build leaves no folder in the temporary folder, including the ones refused
        // after the source was opened.
        EXPECT_TRUE(TempEntries().empty());
        EXPECT_GT(fonts.clears, clearsBefore);
        EXPECT_TRUE(Logged("End - createFontBinaryFile (lResult = " + std::to_string(c.result) + ")"));
    }
    // The collection's refusal line names the full path of Many.ttc.
    EXPECT_TRUE(Logged("*ERR - Failed to verify the FONT extension (" + FilesFolder() + "Many.ttc). 6a"));
}

// With index -1 the build reads the printer's list and takes the smallest index not in it. The
// order in which the printer lists entries does not matter: with 2 and 0 listed, it takes 1.
TEST_F(FontFileBuildTest, NoIndexTakesTheFirstOneThePrinterHasFree)
{
    const std::string font = WriteFile("Sample.ttf", TinyFont());
    std::vector<UserFontEntry> full;
    // Every index from 0 to 255 is taken, so no free one is left. The result is 205, with the
    // index output left at -7.
    for (int i = 0; i < 256; ++i) full.push_back(FontEntry(static_cast<uint8_t>(i), "F"));
    const struct {
        const char* what;
        std::vector<UserFontEntry> printer;
        ResultCode result;
        int index;
    } cases[] = {
        {"0 1 2", FontsAt({0, 1, 2}), -1, 3},
        {"1 2", FontsAt({1, 2}), -1, 0},
        {"2 0 as the printer lists them", FontsAt({2, 0}), -1, 1},
        {"none", {}, -1, 0},
        {"full", full, 205, -7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One list per row: the single list query each build makes.
        fonts.lists = {c.printer};
        wire.events.clear();
        EXPECT_EQ(Build(font, -1, "N"), c.result);
        EXPECT_EQ(indexUsed, c.index);
        EXPECT_TRUE(wire.Has("status.QueryFontList"));
        if (c.result == -1) {
            EXPECT_EQ(Root().ReadFile(builtPath),
                      FontFileBytes(static_cast<uint8_t>(c.index), "N", kTinyFontSum, TinyFont()));
            // The built folder is removed after each success so later rows start with an empty
            // temporary folder.
            platform::RemoveTree(GetFileFolder(builtPath));
        }
    }
    EXPECT_TRUE(Logged("*ERR - Font list size >= 256."));

    // The printer's list cannot be read: that is the result, and nothing is built.
    fonts.listResult = 300;
    EXPECT_EQ(Build(font, -1, "N"), 300);
    EXPECT_TRUE(TempEntries().empty());
}

TEST_F(FontFileBuildTest, SaveBinPutsTheFontFileInTheWorkingFolderWithoutAPrinter)
{
    // No ports or status object are given, only the console. SaveBin must still succeed, which
    // shows it never talks to a printer.
    ops.SetPortInstances(nullptr, nullptr, nullptr, nullptr, &console);
    const std::string font = WriteFile("Sample.ttf", TinyFont());
    // An older file of the same name must be overwritten, not kept or renamed.
    Root().WriteFile(WorkingFolder() + "Sample.bin", "an older font file");

    EXPECT_EQ(ops.SaveBin(font, 12, "Mine"), -1);
    EXPECT_EQ(Root().ReadFile(WorkingFolder() + "Sample.bin"), FontFileBytes(12, "Mine", kTinyFontSum, TinyFont()));
    // SavedFilePath reports where the file went; the refusals below leave it empty.
    EXPECT_EQ(ops.SavedFilePath(), WorkingFolder() + "Sample.bin");
    EXPECT_FALSE(Root().Exists(ProgramFolder() + "Sample.bin"));
    // The font file built in the temporary folder on the way is removed after the copy.
    EXPECT_TRUE(TempEntries().empty());
    EXPECT_TRUE(Logged("Start - SaveBin."));
    EXPECT_TRUE(Logged("End - SaveBin (lResult = -1)"));
    EXPECT_TRUE(wire.events.empty());
}

TEST_F(FontFileBuildTest, SaveBinFailuresLeaveNoTemporaryFile)
{
    const std::string font = WriteFile("Sample.ttf", TinyFont());
    // SaveBin accepts 0 to 255 only: 256 is refused with 118 before anything is built. Its message
    // says "<0", unlike SendFont, which also takes -1.
    EXPECT_EQ(ops.SaveBin(font, 256, "Mine"), 118);
    EXPECT_TRUE(Logged("*ERR - The font index 256 >255 or <0."));
    EXPECT_FALSE(Root().Exists(WorkingFolder() + "Sample.bin"));
    EXPECT_TRUE(ops.SavedFilePath().empty());

    // The same refusal codes as createFontBinaryFile: 108 for a missing font and 205 for '|' in
    // the name.
    EXPECT_EQ(ops.SaveBin(FilesFolder() + "Other.ttf", 0, "Mine"), 108);
    EXPECT_EQ(ops.SaveBin(font, 0, "a|b"), 205);

    // A folder in the way of the copy: the copy fails (0) and the font file built
    // for it is gone too.
    harness::MakeDirectories(WorkingFolder() + "Sample.bin/inside");
    // The copy onto a non-empty folder fails, and SaveBin reports 0 rather than a specific code.
    EXPECT_EQ(ops.SaveBin(font, 0, "Mine"), 0);
    EXPECT_TRUE(ops.SavedFilePath().empty());
    EXPECT_TRUE(Logged("End - SaveBin (lResult = 0)"));
    EXPECT_TRUE(TempEntries().empty());
    EXPECT_TRUE(wire.events.empty());
}

} // namespace

namespace {

// The full removal commands expected on the firmware port for "*" and for "7". Both are 11 bytes
// long, a size the failed-write log line below repeats.
const Bytes kRemoveAll = {0x1B, 0x69, 0x61, 0x01, 0x1B, 0x69, 0x46, 0x66, 0x03, 0x00, 0x00};
const Bytes kRemoveSeven = {0x1B, 0x69, 0x61, 0x01, 0x1B, 0x69, 0x46, 0x66, 0x02, 0x00, 0x07};

// Each printer operation starts with this status pair. kListQuery adds the font-support query and
// then the list query, the order a GetFonts call makes them in.
const std::vector<std::string> kDeviceCheck = {"status.QueryStatus", "status.QuerySeriesAndModelCode"};
const std::vector<std::string> kListQuery = {"status.QueryStatus", "status.QuerySeriesAndModelCode",
                                             "status.QueryFontSupportStatus", "status.QueryFontList"};

// Concatenates the parts in order, so an expected event sequence can be built from the shared
// prefixes.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Byte-for-byte copy, for comparing a built font file with what the firmware port received.
Bytes AsBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// ---- SendFont ------------------------------------------------------------------

class SendFontTest : public FontsTest {
protected:
    void SetUp() override
    {
        FontsTest::SetUp();
        // Each SendFont test starts with the same tiny font in the files folder.
        font = WriteFile("Sample.ttf", TinyFont());
    }
    std::string font;
};

TEST_F(SendFontTest, SendsTheFontFileAndFindsItInThePrintersList)
{
    // The list read after the upload holds index 5 with the tiny font's checksum. Verification
    // needs both to match, as the next tests show.
    fonts.lists = {{FontEntry(4, "Other", 0x1111, 10), FontEntry(5, "MyFont", kTinyFontSum, 34)}};
    // Reply byte 0 is the printer accepting the upload; byte 1 is refused further down.
    Reply(0);
    CaptureConsole();
    EXPECT_EQ(ops.SendFont(font, 5, "MyFont"), -1);
    EXPECT_EQ(Console(), "Transferring Sample.ttf\nVerifying Sample.ttf\n");

    // Device check and font-support query first. Then one open, write and read for the upload, and
    // finally a full list query to verify the font arrived.
    EXPECT_EQ(
        wire.events,
        Join({kDeviceCheck, {"status.QueryFontSupportStatus", "port.Open", "port.Write", "port.Read"}, kListQuery}));
    // The font file goes out in one write, and no raster-mode commands surround it, unlike
    // RemoveFont.
    ASSERT_EQ(firmwarePort.writes.size(), 1u);
    EXPECT_EQ(firmwarePort.writes[0], AsBytes(FontFileBytes(5, "MyFont", kTinyFontSum, TinyFont())));
    EXPECT_EQ(firmwarePort.timeouts, std::vector<uint32_t>{600000});
    // The font file built for the upload is gone once SendFont returns.
    EXPECT_TRUE(TempEntries().empty());
    EXPECT_EQ(fonts.clears, 0);
    EXPECT_TRUE(Logged("Start - SendFont."));
    EXPECT_TRUE(Logged("End - SendFont (lResult = -1)"));
}

TEST_F(SendFontTest, WithoutAnIndexTheFontGoesToTheFirstFreeOne)
{
    // The first list is read to pick the index: 0, 1 and 3 are taken, so 2 is used. The second
    // list is read to verify, and it shows "N" at 2 with the matching checksum.
    fonts.lists = {FontsAt({0, 1, 3}),
                   {FontEntry(0, "A"), FontEntry(1, "B"), FontEntry(2, "N", kTinyFontSum), FontEntry(3, "C")}};
    Reply(0);
    EXPECT_EQ(ops.SendFont(font, -1, "N"), -1);
    ASSERT_EQ(firmwarePort.writes.size(), 1u);
    EXPECT_EQ(firmwarePort.writes[0], AsBytes(FontFileBytes(2, "N", kTinyFontSum, TinyFont())));
    // Two list queries in total: one to choose the index and one to verify.
    EXPECT_EQ(wire.Count("status.QueryFontList"), 2);
}

// Every row ends in 304. A list with the right index but another checksum, or the right checksum
// at another index, counts as not found.
TEST_F(SendFontTest, AFontTheListDoesNotShowAfterwardsFails)
{
    const struct {
        const char* what;
        std::vector<UserFontEntry> after;
        int32_t listResult;
        const char* line;
    } cases[] = {
        {"empty list", {}, -1, "*ERR - Failed to Verify font, font list is empty."},
        {"right index, other checksum",
         {FontEntry(5, "MyFont", kTinyFontSum + 1, 34)},
         -1,
         "*ERR - Failed to Verify font, font MyFont not found."},
        {"right checksum, other index",
         {FontEntry(6, "MyFont", kTinyFontSum, 34)},
         -1,
         "*ERR - Failed to Verify font, font MyFont not found."},
        {"list not readable", {}, 300, "*ERR - Failed to GetFonts. 300"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearLog();
        fonts.lists = {c.after};
        fonts.listResult = c.listResult;
        // Reset per row, so each failure must raise the counter by itself.
        fonts.clears = 0;
        Reply(0);
        EXPECT_EQ(ops.SendFont(font, 5, "MyFont"), 304);
        EXPECT_TRUE(Logged(c.line)) << Log();
        EXPECT_TRUE(Logged("End - SendFont (lResult = 304)"));
        EXPECT_TRUE(TempEntries().empty());
        EXPECT_GT(fonts.clears, 0);
    }
}

TEST_F(SendFontTest, APrinterThatRefusesTheUploadIsNotAskedForItsList)
{
    // A nonzero reply byte fails the upload with 304. Verification is then skipped, so the list is
    // never queried.
    Reply(1);
    CaptureConsole();
    EXPECT_EQ(ops.SendFont(font, 5, "MyFont"), 304);
    EXPECT_EQ(Console(), "Transferring Sample.ttf\n");
    EXPECT_FALSE(wire.Has("status.QueryFontList"));
    EXPECT_TRUE(Logged("*ERR - Reply error byte 01"));
    EXPECT_TRUE(Logged("*ERR - Failed to SendFileCommon. 304"));
    EXPECT_TRUE(TempEntries().empty());
}

TEST_F(SendFontTest, RefusalsComeBeforeTheFontReachesThePrinter)
{
    const struct {
        const char* what;
        std::function<void()> setUp;
        int index;
        ResultCode result;
        const char* line;
        // False only for the address target: that refusal comes before any status query.
        bool statusAsked; // the device check ran
    } cases[] = {
        {"index 256", [] {}, 256, 118, "*ERR - The font index 256 >255 or <-1.", true},
        {"index -2", [] {}, -2, 118, "*ERR - The font index -2 >255 or <-1.", true},
        {"target by address", [&] { dataPort.lan = true; }, 5, 107, "*ERR - Not support SendFont by LAN.", false},
        {"printer without user fonts", [&] { fonts.supportByte = 0x02; }, 5, 117,
         "*ERR - The printer don't support functions for user setting fonts.", true},
        {"font support not readable", [&] { fonts.supportResult = 300; }, 5, 300, nullptr, true},
        // A print queue on a TCP/IP port whose SNMP library is missing gets past the
        // readiness of SendFont, but not past the font-support check.
        {"no SNMP library", [&] { fonts.ready = 114; }, 5, 114, nullptr, true},
        {"busy printer", [&] { fonts.state = 0x3001; }, 5, 0, "   Printer status is not Idle. 3001", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearLog();
        // Each row starts from a printer that would accept the font, then changes one thing.
        dataPort.lan = false;
        fonts.supportByte = 0x01;
        fonts.supportResult = -1;
        fonts.ready = -1;
        fonts.state = 0;
        c.setUp();
        wire.events.clear();
        // A busy printer gives 0, not a specific code, and logs its state in hex.
        EXPECT_EQ(ops.SendFont(font, c.index, "MyFont"), c.result);
        if (c.line != nullptr) {
            EXPECT_TRUE(Logged(c.line)) << Log();
        }
        // Whatever the refusal, no port is opened or written.
        EXPECT_FALSE(wire.Any("port.")) << "nothing may be sent";
        EXPECT_EQ(wire.Has("status.QueryStatus"), c.statusAsked);
        EXPECT_TRUE(TempEntries().empty());
    }
    EXPECT_TRUE(firmwarePort.writes.empty());
}

// ---- GetFonts and the font-support check -----------------------------------------

TEST_F(FontsTest, GetFontsListsThePrintersFontsByIndex)
{
    // The printer lists the entries out of order. GetFonts must return them sorted by index: 0, 2,
    // 9, 200.
    fonts.lists = {{FontEntry(9, "Nine"), FontEntry(2, "Two"), FontEntry(200, "Big"), FontEntry(0, "Zero")}};
    std::vector<UserFontEntry> list = {FontEntry(77, "stale")};
    // The stale entry already in the vector must be gone afterwards, not appended to.
    EXPECT_EQ(ops.GetFonts(&list), -1);
    std::vector<std::string> names;
    for (const auto& e : list) names.push_back(e.Name());
    EXPECT_EQ(names, (std::vector<std::string>{"Zero", "Two", "Nine", "Big"}));
    EXPECT_EQ(wire.events, kListQuery);
    EXPECT_EQ(fonts.clears, 0);
    EXPECT_TRUE(Logged("Start - GetFonts."));
    EXPECT_TRUE(Logged("End - GetFonts (lResult = -1)"));
    EXPECT_TRUE(Logged("Start - checkIfFontSupported."));
    EXPECT_TRUE(Logged("End - checkIfFontSupported (lResult = -1)"));
}

TEST_F(FontsTest, GetFontsFailures)
{
    const struct {
        const char* what;
        std::function<void()> setUp;
        // True passes nullptr for the list, which is refused with 0 before any status query.
        bool nullList;
        ResultCode result;
        const char* line;
        bool listAsked;
    } cases[] = {
        {"no list", [] {}, true, 0, "*ERR: Invalid arguments.", false},
        {"target by address", [&] { dataPort.lan = true; }, false, 107, "*ERR - Not support GetFonts by LAN.", false},
        {"printer without user fonts", [&] { fonts.supportByte = 0xFE; }, false, 117,
         "*ERR - The printer don't support functions for user setting fonts.", false},
        {"font support not readable", [&] { fonts.supportResult = 301; }, false, 301,
         "End - checkIfFontSupported (lResult = 301)", false},
        {"no SNMP library", [&] { fonts.ready = 114; }, false, 114, "End - checkIfFontSupported (lResult = 114)",
         false},
        {"list not readable", [&] { fonts.listResult = 300; }, false, 300, nullptr, true},
        {"unsupported model", [&] { fonts.live.bytes[4] = 'B'; }, false, 105, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearLog();
        dataPort.lan = false;
        fonts.ready = -1;
        fonts.supportByte = 0x01;
        fonts.supportResult = -1;
        fonts.listResult = -1;
        // A fresh status reply and an invalid cache per row, so each GetFonts asks the printer
        // again.
        fonts.live = StatusReply().HeaderCheck(1);
        fonts.cacheValid = false;
        fonts.clears = 0;
        c.setUp();
        wire.events.clear();
        std::vector<UserFontEntry> list;
        EXPECT_EQ(ops.GetFonts(c.nullList ? nullptr : &list), c.result);
        if (c.line != nullptr) {
            EXPECT_TRUE(Logged(c.line)) << Log();
        }
        // Only the unreadable-list row gets as far as the list query; every other failure stops
        // before it.
        EXPECT_EQ(wire.Has("status.QueryFontList"), c.listAsked);
        // Every failure path raises the counter at least once.
        EXPECT_GT(fonts.clears, 0);
        EXPECT_TRUE(Logged("End - GetFonts (lResult = " + std::to_string(c.result) + ")"));
    }

    // Without connection objects the list pointer is not even looked at.
    ops.SetPortInstances(nullptr, nullptr, nullptr, nullptr, &console);
    EXPECT_EQ(ops.GetFonts(nullptr), 200);
}

TEST_F(FontsTest, FontSupportCheckTakesOnlyAReadyStatusObject)
{
    // GetFonts goes on with a status object whose SNMP library is missing; its
    // font-support check does not, and asks the printer nothing.
    std::vector<UserFontEntry> list;
    // With a ready status object, one font-support query is made.
    EXPECT_EQ(ops.GetFonts(&list), -1);
    EXPECT_EQ(wire.Count("status.QueryFontSupportStatus"), 1);
    // With ready set to 114 the device check still runs. The font-support query is not sent, and
    // its 114 becomes GetFonts' result.
    fonts.ready = 114;
    wire.events.clear();
    ClearLog();
    EXPECT_EQ(ops.GetFonts(&list), 114);
    EXPECT_TRUE(Logged("End - checkIfFontSupported (lResult = 114)")) << Log();
    EXPECT_EQ(wire.events, kDeviceCheck);
}

// ---- RemoveFont ------------------------------------------------------------------

TEST_F(FontsTest, RemoveFontSendsTheRemovalInRasterModeAndLeavesIt)
{
    // "*" and a single index both go out as one command, followed by the command that leaves
    // raster mode.
    const struct {
        const char* index;
        Bytes command;
    } cases[] = {{"*", kRemoveAll}, {"7", kRemoveSeven}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        wire.events.clear();
        firmwarePort.writes.clear();
        firmwarePort.timeouts.clear();
        Reply(0);
        EXPECT_EQ(ops.RemoveFont(c.index), -1);
        ASSERT_EQ(firmwarePort.writes.size(), 2u);
        EXPECT_EQ(firmwarePort.writes[0], c.command);
        EXPECT_EQ(firmwarePort.writes[1], kLeaveRasterMode);
        // Both writes carry the same timeout.
        EXPECT_EQ(firmwarePort.timeouts, (std::vector<uint32_t>{600000, 600000}));
        // The removal is opened, written and answered. The port is then opened again for the leave
        // command, which expects no reply.
        EXPECT_EQ(wire.events, Join({kDeviceCheck,
                                     {"status.QueryFontSupportStatus", "port.Open", "port.Write", "port.Read",
                                      "port.Open", "port.Write"}}));
    }
    EXPECT_EQ(fonts.clears, 0);
    EXPECT_TRUE(Logged("Start - RemoveFont."));
    EXPECT_TRUE(Logged("Start - removeFonts."));
    EXPECT_TRUE(Logged("Start to send Revert Command Mode Command."));
    EXPECT_TRUE(Logged("End - removeFonts (lResult = -1)"));
    EXPECT_TRUE(Logged("End - RemoveFont (lResult = -1)"));
}

TEST_F(FontsTest, RemoveFontRefusesABadIndexTextWithoutSendingAnything)
{
    // Sixty characters: the log line quotes only the first 50.
    const std::string sixty(60, '9');
    for (const std::string& index :
         {std::string("256"), std::string("-1"), std::string("ZERO"), std::string("1a"), std::string(" 1"), sixty}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(ops.RemoveFont(index), 118);
        EXPECT_FALSE(wire.Any("port."));
    }
    EXPECT_TRUE(Logged("*ERR - Invalid font index 1a"));
    EXPECT_TRUE(Logged("*ERR - Invalid font index " + std::string(50, '9')));
    EXPECT_GT(fonts.clears, 0);
}

// Only the fifth byte of the reply is read. 0x01 gives 307 and any other value succeeds. A reply
// split over reads, including an empty one, is put back together first, and bytes after the fifth
// are ignored.
TEST_F(FontsTest, RemoveFontReadsTheOutcomeFromTheFifthReplyByte)
{
    const struct {
        const char* what;
        std::vector<Bytes> chunks;
        ResultCode result;
    } cases[] = {
        {"failure", {{0x46, 0x66, 0x02, 0x00, 0x01}}, 307},
        {"another value", {{0x46, 0x66, 0x02, 0x00, 0x02}}, -1},
        {"in pieces", {{0x46, 0x66}, {}, {0x02, 0x00, 0x01}}, 307},
        {"too long", {{0x46, 0x66, 0x02, 0x00, 0x00, 0x01}}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        firmwarePort.writes.clear();
        // Each chunk is what one read returns, in order.
        firmwarePort.readChunks.assign(c.chunks.begin(), c.chunks.end());
        EXPECT_EQ(ops.RemoveFont("3"), c.result);
        // The command that leaves raster mode goes out whatever the answer.
        ASSERT_EQ(firmwarePort.writes.size(), 2u);
        EXPECT_EQ(firmwarePort.writes[1], kLeaveRasterMode);
    }
    EXPECT_TRUE(Logged("End - RemoveFont (lResult = 307)"));
}

// Without its outcome byte the removal is not known to have happened.
TEST_F(FontsTest, RemoveFontWithoutAFullAnswerFailsAfterFiveMinutes)
{
    const struct {
        const char* what;
        std::vector<Bytes> chunks;
    } cases[] = {
        {"no answer", {}},
        {"four bytes of five", {{0x46, 0x66, 0x02, 0x00}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        firmwarePort.writes.clear();
        // The read counter is reset per row, so the polling count below is for this call alone.
        firmwarePort.reads = 0;
        firmwarePort.readChunks.assign(c.chunks.begin(), c.chunks.end());
        const int clears = fonts.clears;
        // Elapsed follows the fixture's clock, so the five-minute wait passes without real
        // sleeping.
        const uint64_t start = Elapsed();
        // Four of the five bytes is treated the same as no answer: 300 once the wait runs out.
        EXPECT_EQ(ops.RemoveFont("3"), 300);
        EXPECT_GE(Elapsed() - start, 300000u);
        // The wait must end within 200 of the 300000 mark, not run on after it.
        EXPECT_LT(Elapsed() - start, 300000u + 200u);
        // The port is read again and again during the wait, at least 2900 times.
        EXPECT_GE(firmwarePort.reads, 2900);
        // Raster mode is left all the same.
        ASSERT_EQ(firmwarePort.writes.size(), 2u);
        EXPECT_EQ(firmwarePort.writes[1], kLeaveRasterMode);
        EXPECT_GT(fonts.clears, clears);
    }
    EXPECT_TRUE(Logged("End - RemoveFont (lResult = 300)"));
}

TEST_F(FontsTest, RemoveFontPortFailures)
{
    // A failed write still leaves raster mode; a port that does not open gets nothing.
    firmwarePort.writeResults = {302};
    EXPECT_EQ(ops.RemoveFont("*"), 302);
    // Writted=0 and Expected=11: none of the 11-byte removal command got out.
    EXPECT_TRUE(Logged("*ERR - Failed to write all data. (Writted=0, Expected=11)"));
    ASSERT_EQ(firmwarePort.writes.size(), 2u);
    EXPECT_EQ(firmwarePort.writes[1], kLeaveRasterMode);
    EXPECT_FALSE(wire.Has("port.Read"));
    const int clearsAfterWrite = fonts.clears;
    EXPECT_GT(clearsAfterWrite, 0);

    firmwarePort.writes.clear();
    // A port that fails to open is reported as 200, with the same line as missing connection
    // objects, and nothing is written.
    firmwarePort.openResult = false;
    EXPECT_EQ(ops.RemoveFont("*"), 200);
    EXPECT_TRUE(firmwarePort.writes.empty());
    EXPECT_TRUE(Logged("*ERR - SetPortInstances is not called."));
    EXPECT_GT(fonts.clears, clearsAfterWrite);
}

TEST_F(FontsTest, RemoveFontRefusesAnAddressAndAPrinterWithoutUserFonts)
{
    // The address target is refused with 107 before any status query, so the wire stays empty.
    dataPort.lan = true;
    EXPECT_EQ(ops.RemoveFont("*"), 107);
    EXPECT_TRUE(Logged("*ERR - Not support RemoveFont by LAN."));
    EXPECT_TRUE(wire.events.empty());

    dataPort.lan = false;
    // A font-support byte of 0 is refused with 117 after the status queries but before any port is
    // opened.
    fonts.supportByte = 0;
    EXPECT_EQ(ops.RemoveFont("*"), 117);
    EXPECT_FALSE(wire.Any("port."));
}

} // namespace

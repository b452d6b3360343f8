// The exported interface: the answers of QueryInfo and GetKeyInfo, initialisation,
// the checks of the layout and message conversions, the layout packing's temporary
// file, and paths through the narrow forms.
#include "TestProfile.h"

#include "BmpFile.h"
#include "Bytes.h"
#include "CaptureStderr.h"
#include "Files.h"
#include "MessageCatcher.h"
#include "PackageBytes.h"
#include "PaperRecords.h"
#include "ScopedEnv.h"
#include "TempFolder.h"

#include "text/CnvChar.h"
#include "frame/ConversionFrame.h"
#include "core/ConverterState.h"
#include "text/FontInfo.h"
#include "layout/reader/PaperTbl.h"
#include "layout/reader/LayoutState.h"
#include "layout/reader/LyfFile.h"
#include "bitmap/Dib.h"
#include "core/MessageSink.h"

#include "converter/api/ConverterExports.h"
#include "platform/text/IFontList.h"

#include <array>
#include <cstring>
#include <functional>
#include <optional>

namespace {

using namespace cnvtest;

// Each test starts from reset converter state with a MessageCatcher installed as the message sink.
// The sink is destroyed before the final reset.
class ExportsTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        ResetConverterState();
        sink_.emplace();
    }
    void TearDown() override
    {
        sink_.reset();
        ResetConverterState();
    }
    std::optional<MessageCatcher> sink_;
};

TEST_F(ExportsTest, QueryInfoAnswers)
{
    struct Case {
        int32_t type, argument, answer;
    };
    // Type 1 accepts only 0x100, 0x200, 0x800, 0xA00 and 0xB00. Type 2 answers 10 for any
    // argument. Type 3 answers 15 for 0 and 2, 64 for 1, and 0 otherwise. Type 4 accepts only 1.
    // Types 5, 7 and 8 answer 1 for any argument. Types outside 1 to 8 answer 0. The third
    // argument does not change any answer.
    const Case cases[] = {
        {1, 0x100, 1}, {1, 0x200, 1}, {1, 0x800, 1},  {1, 0xA00, 1},   {1, 0xB00, 1}, {1, 0x900, 0}, {1, 0, 0},
        {1, 0x101, 0}, {2, 0, 10},    {2, 12345, 10}, {3, 0, 15},      {3, 2, 15},    {3, 1, 64},    {3, 3, 0},
        {3, -1, 0},    {4, 1, 1},     {4, 0, 0},      {4, 2, 0},       {5, 0, 1},     {7, 99, 1},    {8, -5, 1},
        {0, 0, 0},     {9, 1, 0},     {-1, 0, 0},     {100, 0x100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.type << "," << c.argument);
        EXPECT_EQ(c.answer, QueryInfo(c.type, c.argument, 777));
    }
}

TEST_F(ExportsTest, QueryInfoTypeSixSetsLanguageAndCodePage)
{
    struct Case {
        int32_t argument, mode;
    };
    // Only '1' and '2' give modes 1 and 2. 0x131, whose low byte is '1', gives 0, because the
    // whole argument is compared. Every call answers 1 and records a system code page that is not
    // zero.
    const Case cases[] = {{'1', 1}, {'2', 2}, {'0', 0}, {'x', 0}, {'1', 1}, {0, 0}, {0x131, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(1, QueryInfo(6, c.argument, 0));
        EXPECT_EQ(c.mode, CCnvChar::State().languageMode);
        EXPECT_NE(0, CCnvChar::State().systemCodePage);
    }
}

TEST_F(ExportsTest, KeyInfoLabelsAndLimits)
{
    struct Case {
        uint32_t index;
        int32_t kind;
        bool withBuffer;
        int32_t result;
        const char* label; // expected label when a buffer is given
        uint32_t maxIndex;
    };
    // k is bits 8 to 15 of the kind (0x10100 gives k 1, 0x801 gives k 8). The index is written in
    // decimal, and 0 is written as "-". Indexes above 255 are refused. k 9 has a maximum index of
    // 10 and is refused here. k 2 is refused when a buffer is given and accepted without one.
    const Case cases[] = {
        {5, 0x100, true, 1, "5", 255},      {0, 0, true, 1, "-", 255},          {255, 0, true, 1, "255", 255},
        {256, 0, true, 0, "-", 255},        {3, 0x200, true, 0, "-", 255},      {3, 0x800, true, 1, "3", 255},
        {3, 0x801, true, 1, "3", 255},                                       // k 8 passes whatever the low byte
        {3, 0x001, true, 0, "-", 255},                                       // k 0 with a low byte: refused
        {7, 0x100, true, 1, "7", 255},      {7, 0x10100, true, 1, "7", 255}, // bits above 15 are not part of k
        {3, 0x900, true, 0, "-", 10},       {11, 0x900, true, 0, "-", 10},      {3, 0x900, false, 0, nullptr, 10},
        {3, 0x100, false, 1, nullptr, 255}, {3, 0x200, false, 1, nullptr, 255}, {0xFFFFFFFFu, 0, true, 0, "-", 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.index << "," << std::hex << c.kind);
        // Filled with '?', so the test can see that a refused index still has "-" written into the
        // buffer.
        char label[4] = {'?', '?', '?', '?'};
        uint32_t maxIndex = 0;
        EXPECT_EQ(c.result, GetKeyInfo(c.index, c.kind, c.withBuffer ? label : nullptr, &maxIndex));
        EXPECT_EQ(c.maxIndex, maxIndex);
        if (c.withBuffer) {
            EXPECT_STREQ(c.label, label);
        }
    }
    // No maximum-index pointer: nothing is stored, the answer is the same.
    char label[4] = {};
    // The label is still written, and the missing maxIndex pointer is simply skipped.
    EXPECT_EQ(1, GetKeyInfo(9, 0x100, label, nullptr));
    EXPECT_STREQ("9", label);
}

TEST_F(ExportsTest, WideKeyInfoAlwaysDecidesAsWithABuffer)
{
    struct Case {
        uint32_t index;
        int32_t kind;
        bool withBuffer;
        int32_t result;
        std::u16string label;
    };
    // The wide form refuses k 2 even without a buffer, so its answer never depends on whether a
    // label is asked for.
    const Case cases[] = {
        {5, 0x100, true, 1, u"5"}, {200, 0x800, true, 1, u"200"}, {0, 0x100, true, 1, u"-"}, {300, 0, true, 0, u"-"},
        {3, 0x900, false, 0, u""}, {3, 0x200, false, 0, u""}, // the narrow form without a buffer answers 1 here
        {3, 0x100, false, 1, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.index << "," << std::hex << c.kind);
        char16_t label[4] = {u'?', u'?', u'?', u'?'};
        uint32_t maxIndex = 0;
        EXPECT_EQ(c.result, GetKeyInfoW(c.index, c.kind, c.withBuffer ? label : nullptr, &maxIndex));
        if (c.withBuffer) {
            EXPECT_EQ(c.label, std::u16string(label));
        }
    }
}

TEST_F(ExportsTest, FlagAndMessageExportHaveNoSideEffects)
{
    SetConverterLastError(11);
    // Reading the flag leaves the last error as it was.
    EXPECT_EQ(0xF00, GetLYFFlag());
    EXPECT_EQ(11, MvGetLastError());

    // The message conversion answers 1 for any paths, even a null source or text that is not valid
    // UTF-8. It sets the last error to 0 and creates no file.
    EXPECT_EQ(1, CnvTq3ToVmtW(WideFile("none.tq3").c_str(), WideFile("none.vmt").c_str()));
    EXPECT_EQ(0, MvGetLastError());
    SetConverterLastError(4);
    EXPECT_EQ(1, CnvTq3ToVmt(nullptr, "\xFF\xFE"));
    EXPECT_EQ(0, MvGetLastError());
    EXPECT_FALSE(PathExists(File("none.vmt")));
}

// Lists three faces and stops early if the callback returns false.
class FakeFonts : public platform::IFontList {
public:
    void Enumerate(const std::function<bool(const platform::FontFace&)>& onFace) override
    {
        for (const char16_t* name : {u"Sans", u"Serif", u"Mono"})
            if (!onFace({name, 0x20})) return;
    }
};

TEST_F(ExportsTest, InitializeResetsTheLanguageAndStartsTheFontListAfresh)
{
    FakeFonts fonts;
    FontInfo::SetSource(&fonts);
    ASSERT_EQ(1, QueryInfo(6, '1', 0));
    const uint16_t codePage = CCnvChar::State().systemCodePage;

    // InitializeW puts the language mode back to 0 but keeps the system code page that QueryInfo
    // recorded.
    EXPECT_EQ(1, InitializeW(u"4537"));
    EXPECT_EQ(0, CCnvChar::State().languageMode);
    EXPECT_EQ(codePage, CCnvChar::State().systemCodePage);
    EXPECT_EQ(3, FontInfo::Count());

    // A second Initialize rebuilds the list rather than appending to it: there are still three
    // faces, in the order they were listed.
    EXPECT_EQ(1, Initialize("4537"));
    EXPECT_EQ(3, FontInfo::Count());
    EXPECT_EQ(u"Mono", FontInfo::At(2).Name());
}

class OneFont : public platform::IFontList {
public:
    void Enumerate(const std::function<bool(const platform::FontFace&)>& onFace) override
    {
        onFace({u"Only Here Grotesk", 0x20});
    }
};

// Every part set the way the converter sets it, then one reset: each room reads its
// part as after loading, the borrowed sink and font source included.
TEST_F(ExportsTest, ResetPutsTheStateBackAsAfterLoading)
{
    OneFont fonts;
    FontInfo::SetSource(&fonts);
    ASSERT_EQ(1, InitializeW(u"4537"));
    ASSERT_EQ(1, QueryInfo(6, '2', 0));
    SetConverterLastError(17);
    ConverterState::Instance().objectSkipped = true;
    const bool family = ActiveProfile().IsSecondFamily();
    CCnvChar::SetSecondFamily(!family);
    // The paper table is given one record, so the reset must empty it.
    CPaperTbl::AddRecords(FileRecords({{.id = 1, .width = 576, .top = 20, .bottom = 40}}), 1);
    BmpFile bmp;
    bmp.width = 1;
    bmp.height = 1;
    // With palette entry 0 white, CDib reports a polarity of 1. The reset must bring this back to
    // 0.
    bmp.palette = {kWhite, kBlack}; // colour 0 white: a set bit prints
    bmp.pixels = Bytes(4, 0);
    WriteBytes(File("in.bmp"), bmp.Build());
    ASSERT_TRUE(CDib().Load(WideFile("in.bmp")));
    CLayoutState::SetPrintArea({1, 2, 3, 4});
    CLayoutState::AddImageLink(300);
    WriteText(File("in.lyf"), "[Template]\nTextNum=1\n[Text1]\nFont=Sans,1,2\n");
    // Opening a layout and reading its font fills the shared layout state and the font list from
    // the OneFont source.
    CLyfFile layout(WideFile("in.lyf"), WideFile("in.lyf"));
    layout.SetIndex(LyfObjectKind::Text, 1);
    ASSERT_EQ(u"Sans", layout.GetFont().face);
    ASSERT_EQ(1, FontInfo::Count());
    ASSERT_EQ(1, CDib::Polarity());

    ResetConverterState();

    EXPECT_EQ(0, MvGetLastError());
    EXPECT_FALSE(ConverterState::Instance().objectSkipped);
    EXPECT_EQ(0, CCnvChar::State().languageMode);
    EXPECT_EQ(0, CCnvChar::State().systemCodePage);
    EXPECT_EQ(family, CCnvChar::IsSecondFamily()) << "the family comes from the build again";
    EXPECT_EQ(0, FontInfo::Count());
    // After the reset, the borrowed OneFont source is gone. A fresh listing no longer finds its
    // face.
    FontInfo::StartAfresh();
    EXPECT_EQ(nullptr, FontInfo::Find(u"Only Here Grotesk")) << "the next listing reads the system's fonts";
    EXPECT_EQ(0, CPaperTbl::GetEntryCount());
    std::array<uint8_t, CPaperTbl::kRecordSize> record{};
    // Filled with 0xAA, so zeros can only come from CopyRecord on the emptied table.
    record.fill(0xAA);
    CPaperTbl(1).CopyRecord(record);
    EXPECT_EQ((std::array<uint8_t, CPaperTbl::kRecordSize>{}), record) << "no bytes of the old records";
    EXPECT_EQ(0, CDib::Polarity());
    EXPECT_EQ(LyfRect{}, CLayoutState::PrintArea());
    EXPECT_TRUE(CLayoutState::ImageLinks().empty());
    EXPECT_TRUE(CMyIniFile::ProfilePath().empty());
    EXPECT_TRUE(CMyIniFile::SourcePath().empty());
    EXPECT_TRUE(CLyfFile().GetTemplateString(u"TextNum").empty()) << "no layout is open";
    EXPECT_TRUE(ConverterState::Instance().layout.font.face.empty());
    // With no sink installed, ShowMessage writes the text and a line feed to stderr.
    const std::string said = CaptureStderr(File("stderr.txt"), [] { ShowMessage(u"after the reset"); });
    EXPECT_EQ("after the reset\n", said);
    EXPECT_TRUE(sink_->messages.empty()) << "the test's sink is no longer installed";
}

TEST_F(ExportsTest, LayoutAndMessageChecksComeBeforeTheTemplateFile)
{
    struct Case {
        const char* what;
        bool layout;         // else a message file
        const char* content; // nullptr: the source does not exist
        bool passes;
        int32_t lastError;  // when it does not pass
        bool papers = true; // the paper table holds a paper
        size_t profile = 0; // row of the build table (2: a second-family build)
    };
    // Layout order: a missing file, or a count of 0 or no count at all, gives 6. A missing or
    // foreign PrinterID gives 11. A Unit that is missing, not positive or not a number gives 6.
    // Without paper, the first family fails with 6 after the PrinterID check, so a foreign ID
    // still gives 11. The second family works out its paper but still needs a Unit. Messages need
    // only their own PrinterID: a missing message file gives 11, and paper is not needed.
    const Case cases[] = {
        {"no objects", true, "[Template]\r\nPrinterID=4537\r\nUnit=203\r\nTextNum=0\r\n", false, 6},
        {"no counts at all", true, "[Template]\r\nPrinterID=4537\r\nUnit=203\r\n", false, 6},
        {"no PrinterID", true, "[Template]\r\nUnit=203\r\nTextNum=1\r\n", false, 11},
        {"another build's PrinterID", true, "[Template]\r\nPrinterID=4536\r\nUnit=203\r\nBarcodeNum=2\r\n", false, 11},
        {"layout missing", true, nullptr, false, 6},
        {"own PrinterID", true, "[Template]\r\nPrinterID=4537\r\nUnit=203\r\nImageNum=1\r\n", true, 0},
        {"own PrinterID in a UTF-16 source", true, nullptr, true, 0},
        {"a count that is not a number", true, "[Template]\r\nPrinterID=4537\r\nUnit=203\r\nTextNum=abc\r\n", true, 0},
        {"no Unit", true, "[Template]\r\nPrinterID=4537\r\nTextNum=1\r\n", false, 6},
        {"Unit 0", true, "[Template]\r\nPrinterID=4537\r\nUnit=0\r\nTextNum=1\r\n", false, 6},
        {"negative Unit", true, "[Template]\r\nPrinterID=4537\r\nUnit=-203\r\nTextNum=1\r\n", false, 6},
        {"Unit that is not a number", true, "[Template]\r\nPrinterID=4537\r\nUnit=abc\r\nTextNum=1\r\n", false, 6},
        {"Unit 1", true, "[Template]\r\nPrinterID=4537\r\nUnit=1\r\nTextNum=1\r\n", true, 0},
        {"no paper to lay out on", true, "[Template]\r\nPrinterID=4537\r\nUnit=203\r\nTextNum=1\r\n", false, 6, false},
        {"another build's PrinterID without paper", true, "[Template]\r\nPrinterID=4637\r\nUnit=203\r\nTextNum=1\r\n",
         false, 11, false},
        {"second family computes its paper", true, "[Template]\r\nPrinterID=4336\r\nUnit=200\r\nTextNum=1\r\n", true, 0,
         false, 2},
        {"second family, no Unit", true, "[Template]\r\nPrinterID=4336\r\nTextNum=1\r\n", false, 6, false, 2},
        {"message, another PrinterID", false, "[Message]\r\nPrinterID=4637\r\n", false, 11},
        {"message missing", false, nullptr, false, 11},
        {"message, own PrinterID", false, "[Message]\r\nPrinterID=4537\r\n", true, 0},
        {"message without paper", false, "[Message]\r\nPrinterID=4537\r\n", true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Row 2 of the build table selects a second-family profile for this case. The guard puts
        // the profile back at the end of each iteration.
        const ScopedTestProfile profile(c.profile);
        // The paper table is cleared for each case, so only cases with papers set to true have a
        // paper.
        ConverterState::Instance().paperTable = {};
        if (c.papers) CPaperTbl::AddRecords(FileRecords({{.id = 1, .width = 576, .top = 20, .bottom = 40}}), 1);
        const std::string source = File(c.layout ? "in.lyf" : "in.vmt");
        const std::string target = File("out.tq3");
        ::unlink(source.c_str());
        ::unlink(target.c_str());
        if (c.content) {
            WriteText(source, c.content);
        } else if (c.passes) {
            WriteBytes(source, Utf16File(u"[Template]\r\nPrinterID=4537\r\nUnit=203\r\nTextNum=1\r\n"));
        }
        const int32_t result = c.layout ? CnvLyfToTq3W(Wide(source).c_str(), Wide(target).c_str())
                                        : CnvVmtToTq3W(Wide(source).c_str(), Wide(target).c_str());
        if (c.passes) {
            // Past the checks the template file exists, whatever the body converter did.
            EXPECT_TRUE(PathExists(target));
            // The body conversion may still fail for its own reasons. The only check is that it
            // did not fail on PrinterID.
            EXPECT_NE(11, MvGetLastError());
        } else {
            EXPECT_EQ(0, result);
            EXPECT_EQ(c.lastError, MvGetLastError());
            EXPECT_FALSE(PathExists(target));
        }
    }
}

TEST_F(ExportsTest, LayoutPackingLeavesEveryOtherFileAlone)
{
    // The template file is made and removed in a folder of its own, so files whose
    // names the package suggests stay as they were, and nothing is left behind.
    const std::string tmp = File("tmp");
    ASSERT_EQ(0, ::mkdir(tmp.c_str(), 0700));
    // The temporary template is made under TMPDIR, so an empty folder can show that nothing was
    // left behind.
    const ScopedEnv tmpdir("TMPDIR", tmp.c_str());
    ASSERT_EQ(0, ::mkdir(File("my.dir").c_str(), 0700));
    CPaperTbl::AddRecords(FileRecords({{.id = 1, .width = 576, .top = 20, .bottom = 40}}), 1);

    const std::string layout = "[Template]\r\nPrinterID=4537\r\nPaperID=1\r\nUnit=203\r\nSize=576,0\r\n";
    struct Case {
        const char* what;
        std::string lyf;
        int32_t result, lastError;
    };
    // One layout that packs, one that fails its checks before any template exists (11), and one
    // that fails with 14 after the template was written. The last shows that the temporary file is
    // removed on failure too.
    const Case layouts[] = {
        {"packed", layout + "TextNum=1\r\n[Text1]\r\nRect=10,10,200,100\r\nText=A\r\n", 1, 0},
        {"fails its checks", "[Template]\r\nUnit=203\r\nTextNum=1\r\n", 0, 11},
        {"fails once the template is written", layout + "BarcodeNum=1\r\n[Barcode1]\r\nProtocol=99\r\n", 0, 14},
    };
    struct Place {
        const char* package;
        const char* neighbour; // a file of the user's that the old temporary name would have taken
    };
    // The packages sit beside an .rpk name, inside a folder whose name has a dot, and under a name
    // with no extension. Each neighbour holds text that must survive.
    const Place places[] = {{"label.rpk", "label.TQ3"}, {"my.dir/label", "my.TQ3"}, {"noext", "noext.TQ3"}};
    for (const Case& c : layouts) {
        for (const Place& p : places) {
            SCOPED_TRACE(::testing::Message() << c.what << ", " << p.package);
            WriteText(File("in.lyf"), c.lyf.c_str());
            WriteText(File(p.neighbour), "the user's own template");
            ::unlink(File(p.package).c_str());

            EXPECT_EQ(c.result, CnvLyfToRpkW(WideFile("in.lyf").c_str(), WideFile(p.package).c_str()));
            EXPECT_EQ(c.lastError, MvGetLastError());
            // The package exists only when the conversion succeeded. A failure leaves no partial
            // package.
            EXPECT_EQ(c.result == 1, PathExists(File(p.package)));
            EXPECT_EQ(Ascii("the user's own template"), ReadBytes(File(p.neighbour)));
            EXPECT_TRUE(FolderEntries(tmp).empty());
        }
    }
}

TEST_F(ExportsTest, NarrowFormsTakeUtf8Paths)
{
    // "Übergröße" folder, "ラベル.tq3" and "パッケージ.rpk" inside it.
    const std::string folder = File(
        "\xC3\x9C"
        "bergr\xC3\xB6\xC3\x9F"
        "e");
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
    const std::string source = folder + "/\xE3\x83\xA9\xE3\x83\x99\xE3\x83\xAB.tq3";
    const std::string package = folder + "/\xE3\x83\x91\xE3\x83\x83\xE3\x82\xB1\xE3\x83\xBC\xE3\x82\xB8.rpk";
    WriteBytes(source, MakeTq3({0x10, 0x20}));

    EXPECT_EQ(1, CnvTq3ToRpk(source.c_str(), package.c_str()));
    const Bytes rpk = ReadBytes(package);
    // 52 bytes of first-family PackageStart, an 8-byte LeadIn, the 128-byte header, the length
    // dword and the 2 body bytes.
    ASSERT_EQ(52u + 8 + 128 + 4 + 2, rpk.size());
    EXPECT_EQ(Bytes({0x10, 0x20}), Bytes(rpk.end() - 2, rpk.end()));
    ::unlink(package.c_str());
    ::unlink(source.c_str());
    ::rmdir(folder.c_str());
}

TEST_F(ExportsTest, NarrowPathsThatCannotBeTakenAsTheyAreAreRefused)
{
    WriteBytes(File("in.tq3"), MakeTq3({1, 2}));
    const std::string in = File("in.tq3");
    // 259 units is the longest narrow path: the package name is padded to that.
    std::string longest = File("");
    // The name is padded with 'p' so that the path, with ".rpk", is exactly 259 bytes. All the
    // characters are ASCII, so bytes and units are the same count.
    longest += std::string(259 - longest.size() - 4, 'p') + ".rpk";
    ASSERT_EQ(259u, longest.size());
    struct Case {
        const char* what;
        std::string package;
        int32_t result;
    };
    // 260 bytes is one too many. Malformed UTF-8, an overlong NUL and an encoded surrogate are
    // each refused too, without writing a file.
    const Case cases[] = {
        {"259 units", longest, 1},
        {"260 units", longest.substr(0, longest.size() - 4) + "p.rpk", 0},
        {"invalid UTF-8", File("bad\xC3\x28.rpk"), 0},
        {"overlong NUL", File("bad\xC0\x80.rpk"), 0},
        {"encoded surrogate", File("bad\xED\xA0\x80.rpk"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetConverterLastError(0);
        EXPECT_EQ(c.result, CnvTq3ToRpk(in.c_str(), c.package.c_str()));
        // A refused path gives 0 with last error 6, and a successful packing gives 1 with 0. The
        // error is cleared beforehand so that each case sets it for itself.
        EXPECT_EQ(c.result == 1 ? 0 : 6, MvGetLastError());
        EXPECT_EQ(c.result == 1, PathExists(c.package));
        ::unlink(c.package.c_str());
    }
}

} // namespace

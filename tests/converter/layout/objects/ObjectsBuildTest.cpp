// One text layout converted through a loaded 203 dpi build, as the program uses
// one: the objects section of the template file holds the text's block and
// line/font records, its characters, the Num field's marks, a line break with the
// line/font record again and a date/time record; the format section flags the Num
// field.
#include "Bytes.h"
#include "CaptureStderr.h"
#include "ConverterBuild.h"
#include "Files.h"
#include "PaperRecords.h"
#include "SystemImageFolder.h"
#include "TempFolder.h"
#include "Utf16.h"

#include "converter/api/ConverterExports.h"

#include <optional>

namespace {

using namespace cnvtest;

class ObjectsBuildTest : public TempFolderTest {
protected:
    ObjectsBuildTest() : TempFolderTest("lyfobjbuild-") {}
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(TempFolderTest::SetUp());
        // A system image of its own: no machine settings, one paper in the model data.
        system_.emplace(Folder());
        ASSERT_NO_FATAL_FAILURE(system_->AddDriverFile("TQt4537a.bin", ModelFile({{.width = 576}})));
        ASSERT_TRUE(build_.Load("4537")) << build_.Error();
    }
    void TearDown() override
    {
        build_.Unload();
        system_.reset();
    }

    std::optional<SystemImageFolder> system_;
    ConverterBuild build_;
};

TEST_F(ObjectsBuildTest, TextLayoutBecomesItsRecords)
{
    auto initialize = build_.Require<PfnInitialize>("Initialize");
    auto queryInfo = build_.Require<PfnQueryInfo>("QueryInfo");
    auto convert = build_.Require<PfnConvert>("CnvLyfToTq3");
    auto lastError = build_.Require<PfnMvGetLastError>("MvGetLastError");
    ASSERT_TRUE(initialize && queryInfo && convert && lastError);

    // The start-up lines of the build go to a file, not the test's output.
    int initialized = 0;
    CaptureStderr(File("stderr.txt"), [&] { initialized = initialize("4537"); });
    ASSERT_EQ(1, initialized);
    ASSERT_EQ(1, queryInfo(6, '0', 0));

    WriteBytes(File("label.lyf"), Utf16CrLfFile("[Template]\nPrinterID=4537\nUnit=203\nTextNum=1\nSize=576,400\n"
                                                "[Text1]\nRect=10,20,300,80\nFont=Letter Gothic,0,0,0,0,0,24,0\n"
                                                "Alignment=2\nLineInterval=50\nTextControl2=5\n"
                                                "Text=Hi{{Num,1,1,7,x}}\\n{{Time,%H:%M,M-30}}\n"));
    ASSERT_EQ(1, convert(File("label.lyf").c_str(), File("label.tq3").c_str()));
    EXPECT_EQ(0, lastError());

    const Words lineFont = {0xF710, 24, 1, 0x0011, 0x0001, 24, 0, 0xF711};
    Words date = {0xF750, 0x0020, 1};
    date.insert(date.end(), 19, 0x1420);
    date.insert(date.end(), {0x1000, 0x1000, 0x1000, 0x1000, 0x1000, 30, 0xF751});
    const Words objects = Join({
        {0xF721, 0x0001, 0, 12, 0xF722},
        lineFont,
        {0x1448, 0x1469}, // "Hi"
        {0xF760, 0x06F1, 0x1000, 0xF762, 0x1431, 0xF763, 0x1437, 0xF761},
        {0xF70E},
        lineFont,
        date,
    });

    const Bytes tq3 = ReadBytes(File("label.tq3"));
    ASSERT_GE(tq3.size(), 148u);
    const uint32_t objectsSize = DwordAt(tq3, 128);
    ASSERT_EQ(objects.size() * 2, objectsSize);
    ASSERT_GE(tq3.size(), 148u + objectsSize + 12 + 72);
    const Words section = AsWords(Bytes(tq3.begin() + 148, tq3.begin() + 148 + objectsSize));
    EXPECT_EQ(objects, section);

    // The format section: one object, whose record flags its Num field.
    const size_t format = 148 + objectsSize;
    EXPECT_EQ(1, tq3[format + 6] | tq3[format + 7] << 8);
    EXPECT_EQ(1, tq3[format + 12 + 58] | tq3[format + 12 + 59] << 8);
}

} // namespace

// One layout converted end to end through a loaded build (QTRN4537), as the program
// loads one: the paper table loaded from the system image's driver folder, a layout
// holding one image, and every byte of the template file. While an object
// converter the layout needs is not part of the build yet, the conversion must say
// so and fail; the test then stops there.
#include "LayoutBodySupport.h"

#include "CaptureStderr.h"
#include "ConverterBuild.h"
#include "PackageBytes.h"
#include "SystemImageFolder.h"

#include "converter/api/ConverterExports.h"
#include "platform/files/FileTime.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using namespace lyfbody;

constexpr uint64_t kLayoutTimeUtc = 133444736000000000ULL; // 1700000000 s after 1970

class LayoutBuildTest : public LayoutTest {
protected:
    void SetUp() override
    {
        LayoutTest::SetUp();
        ASSERT_TRUE(build_.Load("4537")) << build_.Error();
    }
    void TearDown() override
    {
        build_.Unload();
        LayoutTest::TearDown();
    }

    ConverterBuild build_;
};

TEST_F(LayoutBuildTest, LayoutWithOneImageBecomesATemplateFile)
{
    // The machine: a model data file with paper 5 in the driver folder.
    const SystemImageFolder system(File("system"));
    const ScopedEnv locale("LC_ALL", "C.UTF-8"); // ANSI code page 1252
    const Paper paper{.id = 5, .offset = 0, .width = 576, .top = 20, .bottom = 40, .tag = 3};
    ASSERT_NO_FATAL_FAILURE(system.AddDriverFile("TQt4537a.bin", ModelFile({paper}, "", 0x00)));

    WriteBytes(File("logo.bmp"), BlackBmp(16, 8));
    const std::string lyf =
        "[Template]\r\nPrinterID=4537\r\nPaperID=5\r\nUnit=203\r\nSize=576,0\r\nTitle=Ab\r\n"
        "ImageNum=1\r\n[Image1]\r\nRect=10,10,26,18\r\nImageFile=logo.bmp\r\nAnchor=1\r\n";
    WriteText(File("label.lyf"), lyf);
    const struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, File("label.lyf").c_str(), times, 0));

    auto initialize = build_.Require<PfnInitialize>("Initialize");
    auto queryInfo = build_.Require<PfnQueryInfo>("QueryInfo");
    auto convert = build_.Require<PfnConvert>("CnvLyfToTq3");
    auto lastError = build_.Require<PfnMvGetLastError>("MvGetLastError");
    ASSERT_TRUE(initialize && queryInfo && convert && lastError);
    int32_t result = -1;
    const std::string log = CaptureStderr(File("stderr.txt"), [&] {
        initialize("4537");
        queryInfo(6, '0', 0);
        result = convert(File("label.lyf").c_str(), File("label.tq3").c_str());
    });
    ASSERT_EQ(1, result) << log;
    EXPECT_EQ(kCnvErrNone, lastError());

    const uint64_t local = platform::UtcToLocalFileTime(kLayoutTimeUtc);
    Bytes body = Concat({
        // sizes: objects, format, images, title; code page 1252; 0
        Dword(28),
        Dword(84),
        Dword(52),
        Dword(4),
        WordBytes({1252, 0}),
        // objects: the image placeholder's block and line/font records and F723
        WordBytes({0xF721, 1, 0, 0, 0xF722, 0xF710, 0, 0, 0x0011, 0, 0, 0, 0xF711, 0xF723}),
        // format: paper 5, length 17 (the image is 17 dots wide), one object
        WordBytes({5, 17, 0, 1, 0, 0}),
        // the image: x 10 not beyond the top margin 20, height 8, y 576 - 18, width 16;
        // no name, no field, anchor 1, its raster at 268, order 1
        WordBytes({0,    8,    558,  16,   0,    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,   0x20,
                   0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0xFFFF, 0x0100}),
        Dword(268),
        WordBytes({1, 0, 0, 0, 0, 0, 0, 0}),
        // title
        WordBytes({'A', 'b'}),
        // images: two 0 words, then 16 rows (one per image column) of 8 dots packed
        WordBytes({0, 0}),
    });
    for (int row = 0; row < 16; ++row) body.insert(body.end(), {0x01, 0xFF, 0x00});
    body = Concat({body, PaperRecord(paper), Dword(static_cast<uint32_t>(local)),
                   Dword(static_cast<uint32_t>(local >> 32)),
                   // trailer: the layout's title, no database, the layout itself
                   WordBytes({5, 'l', 'a', 'b', 'e', 'l', 0}), Dword(static_cast<uint32_t>(lyf.size())), Bytes(12, 0),
                   Ascii(lyf)});
    if (body.size() % 2 != 0) body.push_back(0);

    // Series 0x37, model 0x45, the layout type 0x100.
    const Bytes header = Tq3Header(0x37, 0x45, 0x0100, body, kLayoutTimeUtc, "label");
    ASSERT_EQ(128u, header.size());
    EXPECT_EQ(Concat({header, body}), ReadBytes(File("label.tq3")));
}

} // namespace

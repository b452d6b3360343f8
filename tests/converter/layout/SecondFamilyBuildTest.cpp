// One layout converted end to end through a loaded second-family build (QTRN4336,
// 200 dpi), as the program loads one: a layout of PaperID 61, which this family
// turns, holding one image, and every byte of the template file.
#include "ImagesTestSupport.h"

#include "ConverterBuild.h"
#include "PackageBytes.h"
#include "ScopedEnv.h"
#include "SystemImageFolder.h"

#include "converter/api/ConverterExports.h"
#include "platform/files/FileTime.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using namespace imgtest;

constexpr uint64_t kLayoutTimeUtc = 133444736000000000ULL; // 1700000000 s after 1970

class SecondFamilyBuildTest : public ImagesFixture {
protected:
    void SetUp() override
    {
        ImagesFixture::SetUp();
        ASSERT_TRUE(build_.Load("4336")) << build_.Error();
    }
    void TearDown() override
    {
        build_.Unload();
        ImagesFixture::TearDown();
    }

    ConverterBuild build_;
};

TEST_F(SecondFamilyBuildTest, ATurnedLayoutWithOneImageBecomesATemplateFile)
{
    const SystemImageFolder system(File("system"));
    const ScopedEnv locale("LC_ALL", "C.UTF-8"); // ANSI code page 1252
    ASSERT_NO_FATAL_FAILURE(system.AddDriverFolder());

    // 8 x 16 pixels, row y black at x = y mod 8 only.
    std::vector<std::string> rows;
    for (int y = 0; y < 16; ++y) {
        std::string row(8, '.');
        row[static_cast<size_t>(y % 8)] = 'X';
        rows.push_back(row);
    }
    WriteBytes(File("logo.bmp"), MonoBmp(rows));
    // PaperID 61 turns the layout: Size reads 1654 across, 2339 along, and the image
    // 100,20,108,36 reads 20,1546,36,1554 (20 + 16 pixels of height along).
    const std::string lyf =
        "[Template]\r\nPrinterID=4336\r\nPaperID=61\r\nUnit=200\r\nSize=2339,1654\r\n"
        "ImageNum=1\r\n[Image1]\r\nRect=100,20,108,36\r\nImageFile=logo.bmp\r\nAnchor=1\r\n";
    WriteBytes(File("label.lyf"), Ascii(lyf));
    const struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, File("label.lyf").c_str(), times, 0));

    auto initialize = build_.Require<PfnInitialize>("Initialize");
    auto queryInfo = build_.Require<PfnQueryInfo>("QueryInfo");
    auto convert = build_.Require<PfnConvert>("CnvLyfToTq3");
    auto lastError = build_.Require<PfnMvGetLastError>("MvGetLastError");
    ASSERT_TRUE(initialize && queryInfo && convert && lastError);
    ASSERT_EQ(1, initialize("4336"));
    queryInfo(6, '0', 0);
    ASSERT_EQ(1, convert(File("label.lyf").c_str(), File("label.tq3").c_str()));
    EXPECT_EQ(kCnvErrNone, lastError());

    // Paper 61 at 200 dpi: width 1600, margins 20 and 47. The print area runs across
    // from (1654 - 1600) / 2 = 27 to 27 + 1601 = 1628 and along to the image's 36.
    const uint64_t local = platform::UtcToLocalFileTime(kLayoutTimeUtc);
    Bytes body = Concat({
        // sizes: objects, format, images, title; code page 1252; 0
        Dword(28),
        Dword(84),
        Dword(52),
        Dword(0),
        WordBytes({1252, 0}),
        // objects: the image placeholder's block and line/font records and F723
        WordBytes({0xF721, 1, 0, 0, 0xF722, 0xF710, 0, 0, 0x0011, 0, 0, 0, 0xF711, 0xF723}),
        // format: paper 61, length 2339 - 20 - 47, one object, top to bottom
        WordBytes({61, 2272, 0, 1, 0, 0}),
        // the image: x 20 not beyond the top margin 20, height 8, y 1628 - 1554,
        // width 16; no name, no field, anchor 1, its raster at 264, order 1
        WordBytes({0,    8,    74,   16,   0,    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,   0x20,
                   0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0xFFFF, 0x0100}),
        Dword(264),
        WordBytes({1, 0, 0, 0, 0, 0, 0, 0}),
        // images: two 0 words, then the turned image's 16 columns of 8 dots, which
        // are the image's rows from the top: one dot each, at y mod 8
        WordBytes({0, 0}),
    });
    for (int row = 0; row < 16; ++row) body.insert(body.end(), {0x01, static_cast<uint8_t>(0x80u >> (row % 8)), 0x00});
    body =
        Concat({body, Bytes(126, 0xFF), Dword(static_cast<uint32_t>(local)), Dword(static_cast<uint32_t>(local >> 32)),
                // trailer: the layout's title, no database, the layout itself
                WordBytes({5, 'l', 'a', 'b', 'e', 'l', 0}), Dword(static_cast<uint32_t>(lyf.size())), Bytes(12, 0),
                Ascii(lyf)});
    if (body.size() % 2 != 0) body.push_back(0);

    // Series 0x36, model 0x43, the layout type 0x100.
    const Bytes header = Tq3Header(0x36, 0x43, 0x0100, body, kLayoutTimeUtc, "label");
    ASSERT_EQ(128u, header.size());
    EXPECT_EQ(Concat({header, body}), ReadBytes(File("label.tq3")));
}

TEST_F(SecondFamilyBuildTest, AMissingImageFailsTheConversionWithLastError2)
{
    const SystemImageFolder system(File("system"));
    ASSERT_NO_FATAL_FAILURE(system.AddDriverFolder());
    WriteBytes(File("label.lyf"), Ascii("[Template]\r\nPrinterID=4336\r\nUnit=200\r\nImageNum=1\r\n"
                                        "[Image1]\r\nRect=0,0,8,8\r\nImageFile=missing.bmp\r\n"));
    auto initialize = build_.Require<PfnInitialize>("Initialize");
    auto convert = build_.Require<PfnConvert>("CnvLyfToTq3");
    auto lastError = build_.Require<PfnMvGetLastError>("MvGetLastError");
    ASSERT_TRUE(initialize && convert && lastError);
    ASSERT_EQ(1, initialize("4336"));
    EXPECT_EQ(0, convert(File("label.lyf").c_str(), File("label.tq3").c_str()));
    EXPECT_EQ(kCnvErrBitmapFile, lastError());
}

} // namespace

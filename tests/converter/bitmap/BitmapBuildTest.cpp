// A bitmap converted end to end through a loaded build, as the program loads one:
// every byte of the template file, and the last error of a bitmap that is missing.
#include "BitmapTestSupport.h"

#include "ConverterBuild.h"

#include "converter/api/ConverterExports.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using namespace cnvtest;

// 2020-01-02 03:04:05.5 UTC, and the same moment in 100 ns units since 1601
// (132224078455000000 = 0x01D5C1194B104BC0).
constexpr struct timespec kSourceTime = {1577934245, 500000000};
const Bytes kSourceFileTime = {0xC0, 0x4B, 0x10, 0x4B, 0x19, 0xC1, 0xD5, 0x01};

class BitmapBuildTest : public BitmapTempTest {
protected:
    void SetUp() override
    {
        BitmapTempTest::SetUp();
        ASSERT_TRUE(build_.Load("4537")) << build_.Error();
    }
    void TearDown() override { build_.Unload(); }

    ConverterBuild build_;
};

TEST_F(BitmapBuildTest, BitmapBecomesATemplateFile)
{
    auto initialize = build_.Require<PfnInitialize>("Initialize");
    auto queryInfo = build_.Require<PfnQueryInfo>("QueryInfo");
    auto convert = build_.Require<PfnConvert>("CnvBmpToTq3");
    auto lastError = build_.Require<PfnMvGetLastError>("MvGetLastError");
    ASSERT_TRUE(initialize && queryInfo && convert && lastError);
    ASSERT_EQ(1, initialize("4537"));
    ASSERT_EQ(1, queryInfo(6, '0', 0));

    // 10 x 3, 1 bit, colour 0 black: "X.X.X.X.XX" / "XXXXX....." / ".........X".
    BmpFile f;
    f.width = 10;
    f.height = 3;
    f.palette = {kBlack, kWhite};
    f.pixels = {0xFF, 0x80, 0, 0, 0x07, 0xC0, 0, 0, 0x55, 0x00, 0, 0};
    WriteBytes(File("logo.bmp"), f.Build());
    const struct timespec times[2] = {kSourceTime, kSourceTime};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, File("logo.bmp").c_str(), times, 0));

    ASSERT_EQ(1, convert(File("logo.bmp").c_str(), File("logo.tq3").c_str()));
    EXPECT_EQ(0, lastError());

    Bytes header = {0x90, 0x80, 0x37, 0x45, 0x30, 0x00, 0x00, 0x08, // marks, codes, bitmap type
                    0,    0,    0,    0,    0,    0,    0xB2, 0x02, // checksum 690
                    0x12, 0x00, 0x00, 0x00};                        // body of 18 bytes
    header = Concat({header, kSourceFileTime, Bytes(4, 0), {'l', 'o', 'g', 'o'}, Bytes(12 + 16 + 64, 0)});
    ASSERT_EQ(128u, header.size());
    const Bytes body = {0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x03, 0x00,              // 0, 10, 0, 3
                        0x01, 0xAA, 0xC0, 0x01, 0xF8, 0x00, 0x01, 0x00, 0x40, 0x00}; // pad to an even length
    EXPECT_EQ(Concat({header, body}), ReadBytes(File("logo.tq3")));

    EXPECT_EQ(0, convert(File("none.bmp").c_str(), File("none.tq3").c_str()));
    EXPECT_EQ(2, lastError());
}

} // namespace
